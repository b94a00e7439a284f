/*
 * Turns an HTML page of release notes into a small model of blocks and styled spans, and carries
 * that model as bytes. parsePage() lets libxml2 build a reduced tree under element and attribute
 * budgets, and Walker copies the allowed structure into the model under further budgets. Writer
 * serializes the model; brelReadReleaseNotesModel() reads it back through Reader and checks the
 * limits and the form again instead of relying on the sender. Reaching a budget while parsing is
 * no failure: what was gathered is kept and marked truncated. When reading bytes, a breach rejects
 * the whole model.
 */
#include "update/brelreleasenotes.h"

#include <QCoreApplication>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>

#include <cstring>
#include <memory>
#include <vector>

namespace BRELLIK_NAMESPACE {

namespace {

using Limits = ReleaseNotesLimits;

// The parser builds its tree through these: elements and attributes are counted
// over the whole page as it is read (the parse stops at a budget, so the tree stays
// small and the parser's per-tag attribute comparison cannot add up over many
// tags), only a link's target is kept of all attributes, and comments, instructions
// and script text are never stored.
struct ParseState
{
    // libxml2's own tree-building handler, saved before ours replaces it and called for the
    // elements that are let through.
    startElementSAXFunc buildElement = nullptr;
    int elements = 0;
    qint64 attributes = 0;
    bool stopped = false;
};

// libxml2 passes the parser itself as context. The attribute array alternates names and values and
// ends with a null name; a value may be null, so the count looks at names only.
void startElement(void *context, const xmlChar *name, const xmlChar **attributes)
{
    auto *parser = static_cast<htmlParserCtxtPtr>(context);
    auto *state = static_cast<ParseState *>(parser->_private);
    int pairs = 0;
    if (attributes)
        while (attributes[2 * pairs])
            ++pairs;
    state->attributes += pairs;
    // The element that exceeds a budget is not built, so the tree holds at most kMaxElements
    // elements.
    if (++state->elements > Limits::kMaxElements || state->attributes > Limits::kMaxAttributes) {
        state->stopped = true;
        xmlStopParser(parser);
        return;
    }
    // Name, value and the closing null: the same layout as the array received. The first href that
    // has a value is taken.
    const xmlChar *kept[3] = {nullptr, nullptr, nullptr};
    if (attributes && xmlStrEqual(name, BAD_CAST "a"))
        for (int i = 0; attributes[i]; i += 2)
            if (xmlStrEqual(attributes[i], BAD_CAST "href") && attributes[i + 1]) {
                kept[0] = attributes[i];
                kept[1] = attributes[i + 1];
                break;
            }
    state->buildElement(context, name, kept[0] ? kept : nullptr);
}

void ignoreText(void *, const xmlChar *, int) {}

struct XmlDocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Null when the parser can't be created or yields no document. `stopped` tells that reading ended
// early, in which case the document holds only the part read so far.
XmlDoc parsePage(const QByteArray &bytes, bool &stopped)
{
    stopped = false;
    xmlInitParser();
    htmlParserCtxtPtr parser = htmlNewParserCtxt();
    if (!parser)
        return nullptr;
    ParseState state;
    state.buildElement = parser->sax->startElement;
    parser->sax->startElement = startElement;
    parser->sax->comment = nullptr;
    parser->sax->processingInstruction = nullptr;
    parser->sax->cdataBlock = ignoreText; // script and style text; a null handler would pass it on as text
    // The state lives on this stack frame, which is enough because the handlers run only during
    // the read below.
    parser->_private = &state;
    // Never HTML_PARSE_HUGE: the parser's own depth limit (256 levels) is part of the bound.
    XmlDoc doc(htmlCtxtReadMemory(parser, bytes.constData(), bytes.size(), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    // libxml2 halts at its depth limit (and when out of memory) and keeps what it had.
    stopped = state.stopped || parser->errNo == XML_ERR_INTERNAL_ERROR || parser->errNo == XML_ERR_NO_MEMORY;
    // Only after errNo has been read. The document is no longer the parser's and lives on in doc.
    htmlFreeParserCtxt(parser);
    return doc;
}

// The comparison is case-sensitive, which suffices because libxml2's HTML parser lowercases the
// tag names it knows.
bool is(const xmlChar *name, const char *tag)
{
    return xmlStrEqual(name, BAD_CAST tag);
}

// Accepts only strict, absolute https URLs with a host and without user information. The length is
// tested again after encoding, because percent-encoding lengthens the text: one "é" becomes the
// six characters "%C3%A9". `normalised` is written only on success.
bool isHttpsLink(const QString &text, QString *normalised = nullptr)
{
    if (text.size() > Limits::kMaxHrefChars)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (encoded.size() > Limits::kMaxHrefChars)
        return false;
    if (normalised)
        *normalised = encoded;
    return true;
}

// An empty result means no acceptable target; the link's text is then kept without a link.
QString httpsTarget(const xmlNode *element)
{
    for (const xmlAttr *attribute = element->properties; attribute; attribute = attribute->next) {
        if (!xmlStrEqual(attribute->name, BAD_CAST "href") || !attribute->children ||
            !attribute->children->content)
            continue;
        QString target;
        if (isHttpsLink(QString::fromUtf8(reinterpret_cast<const char *>(attribute->children->content)).trimmed(),
                        &target))
            return target;
    }
    return QString();
}

// Characters Qt's text cursor would turn into blocks, frames or objects, and
// controls: never in the model's text.
bool isForbidden(ushort c)
{
    return (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
           c == 0xfffc || (c >= 0xfdd0 && c <= 0xfdef) || c == 0xfffe || c == 0xffff;
}

// The no-break space is not in this set, so it is not collapsed with ordinary blanks.
bool isBlank(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Walks libxml2's tree (up to 256 levels) without recursion into the model,
// keeping the allow-listed structure and stopping at the first budget reached.
class Walker
{
public:
    explicit Walker(ReleaseNotesModel &model) : m_model(model) {}

    // Depth-first by the tree's own pointers. m_frames holds one frame for each element entered
    // and not yet left; a dropped element has none, so leave() must run exactly once for an
    // enter() that returned true. Climbing to a parent is the moment that parent is left.
    void walk(xmlNode *root)
    {
        xmlNode *node = root;
        for (;;) {
            bool descend = false;
            if (node->type == XML_ELEMENT_NODE) {
                if (enter(node)) {
                    descend = node->children != nullptr;
                    // An element without children is never climbed back to, so it is left here.
                    if (!descend)
                        leave();
                }
            } else if (node->type == XML_TEXT_NODE && node->content) {
                addText(QString::fromUtf8(reinterpret_cast<const char *>(node->content)));
            }
            if (m_stop)
                break;
            if (descend) {
                node = node->children;
                continue;
            }
            for (;;) {
                // Tested before the next sibling, so the walk never leaves the root's subtree.
                if (node == root) {
                    closeBlock();
                    return;
                }
                if (node->next) {
                    node = node->next;
                    break;
                }
                node = node->parent;
                leave();
                // leave() can append a blank and so reach the text budget.
                if (m_stop)
                    break;
            }
            if (m_stop)
                break;
        }
        // Reached only when a budget stopped the walk; a complete walk returns from inside the
        // loop.
        closeBlock();
        m_model.truncated = true;
    }

private:
    // What enter() did for an element, as bits for leave() to undo. Recording it is necessary
    // because the conditions tested on entry may have changed by the time the element ends.
    enum Action : quint16 {
        CloseBlock = 1,
        PopList = 2,
        EndTable = 4,
        EndPre = 8,
        EndCell = 16,
        EndStyle = 32,
        PopHref = 64,
        Separate = 128,
    };
    struct Frame
    {
        quint16 actions = 0;
        quint8 style = 0;
    };

    // False: the element and all it holds are dropped.
    bool enter(const xmlNode *node)
    {
        const xmlChar *name = node->name;
        for (const char *skipped : {"head", "title", "script", "style", "template"})
            if (is(name, skipped))
                return false;
        if (is(name, "br")) {
            // Without an open block a line break has nothing to break and is ignored. The "\n" is
            // passed with keepBlanks, though only ' ' is ever collapsed.
            if (m_current >= 0)
                append(QStringLiteral("\n"), true);
            return false;
        }
        Frame frame;
        const bool inCell = m_cellOpen;
        // Inside a table but in none of its cells nothing makes a block of its own.
        const bool betweenCells = m_tableDepth > 0 && !inCell;
        // Block elements in a cell only separate words, since a cell is one block itself: a cell
        // holding the paragraphs "a" and "b" yields "a b". Elsewhere CloseBlock is recorded only
        // if a block was really opened.
        auto blockOrBlank = [&](ReleaseNotesBlock::Kind kind, quint8 level, bool ordered) {
            if (inCell)
                separate(frame);
            else if (!betweenCells && openBlock(kind, level, ordered))
                frame.actions |= CloseBlock;
        };
        if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && name[2] == 0) {
            blockOrBlank(ReleaseNotesBlock::Heading, quint8(name[1] - '0'), false);
        } else if (is(name, "p")) {
            blockOrBlank(ReleaseNotesBlock::Paragraph, 0, false);
        } else if (is(name, "ul") || is(name, "ol")) {
            // A list in a cell is not pushed to m_lists, so its items too become words separated
            // by blanks.
            if (inCell) {
                separate(frame);
            } else if (!betweenCells) {
                // A nested list ends the text of the item around it. Item "a" holding a list with
                // "b" gives "a" at level 1 and "b" at level 2; text after the inner list starts a
                // paragraph.
                closeBlock();
                m_lists.push_back(is(name, "ol"));
                frame.actions |= PopList;
            }
        } else if (is(name, "li")) {
            // An item outside any list makes no block; its text joins the open block or starts a
            // paragraph. The level is the number of open lists, capped, and the numbering follows
            // the innermost one.
            if (inCell || !m_lists.empty())
                blockOrBlank(ReleaseNotesBlock::ListItem,
                             quint8(std::min<int>(int(m_lists.size()), Limits::kMaxListLevel)),
                             !m_lists.empty() && m_lists.back());
        } else if (is(name, "pre")) {
            if (inCell) {
                frame.style = ReleaseNotesSpan::Code;
            } else if (!betweenCells && openBlock(ReleaseNotesBlock::Pre)) {
                frame.actions |= CloseBlock | EndPre;
                ++m_pre;
            }
        } else if (is(name, "table")) {
            if (m_tableDepth == 0) {
                closeBlock();
                ++m_tableId;
                // Adds the previous table's grid to the total before the counters restart; for the
                // first table that is (-1 + 1) * 0 = 0. Only outermost tables get a number, and
                // one without cells uses up its number too.
                m_doneCells += (m_row + 1) * m_columns;
                m_tableAsText = false;
                m_row = -1;
                m_columns = 0;
                m_rowCells = 0;
                m_rowOpen = false;
                m_rowStarted = false;
            } else {
                separate(frame);
            }
            ++m_tableDepth;
            frame.actions |= EndTable;
        } else if (is(name, "tr")) {
            // Rows of a nested table, or inside a cell, only separate words.
            if (m_tableDepth == 1 && !inCell) {
                m_rowOpen = true; // counted when it gets a cell
                m_rowStarted = true;
                if (m_tableAsText)
                    closeBlock(); // a row of text: a paragraph of its own
            } else {
                separate(frame);
            }
        } else if (is(name, "td") || is(name, "th")) {
            if (m_tableDepth == 1 && !inCell && m_rowOpen) {
                // A false result has two meanings: with m_stop set the model is full and the walk
                // ends, otherwise only the tables' budget is spent and the text can still be kept.
                if (!m_tableAsText && !openCell(is(name, "th"))) {
                    if (m_stop)
                        return false;
                    // Past the tables' budget: the rest of this table is text, as a
                    // table inside a cell is, and the notes end with our line.
                    m_tableAsText = true;
                    m_model.truncated = true;
                }
                if (m_tableAsText) {
                    // No block is opened here: the first text starts a paragraph, and the row's
                    // further cells join it, separated by blanks, until the next row or the
                    // table's end closes it.
                    separate(frame);
                    m_cellOpen = true;
                    frame.actions |= EndCell;
                } else {
                    frame.actions |= CloseBlock | EndCell;
                }
            } else {
                separate(frame);
            }
        } else if (is(name, "b") || is(name, "strong")) {
            frame.style = ReleaseNotesSpan::Bold;
        } else if (is(name, "i") || is(name, "em")) {
            frame.style = ReleaseNotesSpan::Italic;
        } else if (is(name, "u")) {
            frame.style = ReleaseNotesSpan::Underline;
        } else if (is(name, "code")) {
            frame.style = ReleaseNotesSpan::Code;
        } else if (is(name, "a")) {
            // Pushed even when empty, to keep the stack in step with PopHref; append() skips empty
            // targets.
            m_hrefs.push_back(httpsTarget(node));
            frame.actions |= PopHref;
        }
        if (frame.style) {
            frame.actions |= EndStyle;
            // Counters rather than flags: after an inner bold element ends inside an outer one,
            // the text that follows must stay bold.
            for (int bit = 0; bit < 4; ++bit)
                if (frame.style & (1 << bit))
                    ++m_styleCounts[bit];
        }
        m_frames.push_back(frame);
        return true;
    }

    void leave()
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        if (frame.actions & EndStyle)
            for (int bit = 0; bit < 4; ++bit)
                if (frame.style & (1 << bit))
                    --m_styleCounts[bit];
        if (frame.actions & PopHref)
            m_hrefs.pop_back();
        if (frame.actions & Separate)
            separateNow();
        if (frame.actions & CloseBlock)
            closeBlock();
        if (frame.actions & EndPre)
            --m_pre;
        if (frame.actions & EndCell)
            m_cellOpen = false;
        if (frame.actions & PopList)
            m_lists.pop_back();
        // The depth is lowered only for table frames, as the decrement is behind the flag test. A
        // table turned to text may still have its last row open, which would otherwise run into
        // the text after the table.
        if ((frame.actions & EndTable) && --m_tableDepth == 0 && m_tableAsText)
            closeBlock();
    }

    // Block boundaries inside a table cell are blanks between words.
    void separate(Frame &frame)
    {
        // A blank is added on entry and again on leaving; append() collapses neighbouring ones,
        // and closeBlock() removes the last.
        separateNow();
        frame.actions |= Separate;
    }

    void separateNow()
    {
        if (m_current >= 0)
            append(QStringLiteral(" "), false);
    }

    // One block stays free for our line.
    bool roomForBlock()
    {
        if (m_model.blocks.size() < Limits::kMaxBlocks - 1)
            return true;
        m_stop = true;
        return false;
    }

    bool openBlock(ReleaseNotesBlock::Kind kind, quint8 level = 0, bool ordered = false)
    {
        // Closing comes before the room check because it may remove an empty block and so free a
        // place.
        closeBlock();
        if (!roomForBlock())
            return false;
        ReleaseNotesBlock block;
        block.kind = kind;
        block.level = level;
        block.ordered = ordered;
        m_model.blocks.append(block);
        // An index, not a pointer, since appending blocks can move them in memory.
        m_current = m_model.blocks.size() - 1;
        m_lines = 1;
        return true;
    }

    // A cell only while the tables' grids (rows x widest row, over all tables) stay
    // within the budget and its row within the columns' one; false otherwise, and
    // with m_stop set when the model has no room left.
    bool openCell(bool header)
    {
        // The new values are worked out in locals and stored only after the block exists, so a
        // refusal leaves the counters unchanged. Rows without cells are not counted: several may
        // begin, but the next cell adds just one row.
        const bool newRow = m_row < 0 || m_rowStarted;
        const int row = newRow ? m_row + 1 : m_row;
        const int rowCells = newRow ? 0 : m_rowCells;
        const int columns = std::max(m_columns, rowCells + 1);
        // The whole rectangle counts, not the cells present: rows of 2, 2 and 3 cells cost 3 * 3 =
        // 9.
        if (m_doneCells + (row + 1) * columns > Limits::kMaxTableCells || columns > Limits::kMaxTableColumns)
            return false;
        // Table and row are stored in 16 bits, so larger numbers would wrap and merge unrelated
        // tables or rows.
        if (m_tableId > 0xffff || row > 0xffff) {
            m_stop = true;
            return false;
        }
        if (!openBlock(ReleaseNotesBlock::TableCell))
            return false;
        ReleaseNotesBlock &cell = m_model.blocks.last();
        cell.header = header;
        cell.table = quint16(m_tableId);
        cell.row = quint16(row);
        m_row = row;
        m_rowCells = rowCells + 1;
        m_rowStarted = false;
        m_columns = columns;
        m_cellOpen = true;
        return true;
    }

    // Ends the open block: trailing blanks go; an empty block goes too, except a
    // table cell, which keeps its place in the grid.
    void closeBlock()
    {
        // Calling this with no block open is harmless, and several callers count on that.
        if (m_current < 0)
            return;
        ReleaseNotesBlock &block = m_model.blocks[m_current];
        if (block.kind != ReleaseNotesBlock::Pre) {
            // Walks back over spans because the trailing blanks may be spread over several: "a "
            // followed by a bold " " loses the bold span and then the blank after "a". m_textChars
            // is not lowered, so trimmed blanks still count against the text budget.
            while (!block.spans.isEmpty()) {
                QString &text = block.spans.last().text;
                while (!text.isEmpty() && text.endsWith(QLatin1Char(' ')))
                    text.chop(1);
                if (!text.isEmpty())
                    break;
                block.spans.removeLast();
                --m_spanCount;
            }
        }
        // removeLast() is the right call because the open block is always the last one.
        if (block.spans.isEmpty() && block.kind != ReleaseNotesBlock::TableCell)
            m_model.blocks.removeLast();
        m_current = -1;
    }

    void addText(const QString &raw)
    {
        if (m_tableDepth > 0 && !m_cellOpen)
            return; // text between a table's rows and cells
        QString text;
        text.reserve(raw.size());
        const bool pre = m_pre > 0;
        for (int i = 0; i < raw.size(); ++i) {
            ushort c = raw.at(i).unicode();
            // In preformatted text "\r\n" becomes one line break, by dropping the "\r", and a lone
            // "\r" becomes one too.
            if (pre && c == '\r') {
                if (i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char('\n'))
                    continue;
                c = '\n';
            }
            if (pre && (c == 0x2028 || c == 0x2029))
                c = '\n';
            if (!pre && (isBlank(c) || c == 0x2028 || c == 0x2029))
                c = ' ';
            if (isForbidden(c))
                continue;
            text += QChar(c);
        }
        // Keeps the white space between block elements from opening paragraphs. trimmed() also
        // strips no-break spaces, so text made only of those is dropped here as well.
        if (!pre && text.trimmed().isEmpty() && m_current < 0)
            return;
        if (m_current < 0 && !openBlock(ReleaseNotesBlock::Paragraph))
            return;
        append(text, pre);
    }

    // Needs an open block. A line break counts as blank, so blanks after it are dropped.
    bool lastIsBlank() const
    {
        const ReleaseNotesBlock &block = m_model.blocks[m_current];
        if (block.spans.isEmpty())
            return true; // the start of a block takes no blank
        const QString &last = block.spans.last().text;
        return last.isEmpty() || last.endsWith(QLatin1Char(' ')) || last.endsWith(QLatin1Char('\n'));
    }

    // Appends to the open block, blanks collapsed outside pre, within the budgets.
    void append(const QString &text, bool keepBlanks)
    {
        QString piece;
        piece.reserve(text.size());
        for (const QChar c : text) {
            // The last stored character decides for the start of the piece, and the piece's own
            // end for the rest: "a " followed by " b" gives "a b" even across two text nodes.
            if (c == QLatin1Char(' ') && !keepBlanks &&
                ((piece.isEmpty() && lastIsBlank()) || piece.endsWith(QLatin1Char(' ')) ||
                 piece.endsWith(QLatin1Char('\n'))))
                continue;
            // m_lines starts at 1, so exactly kMaxPreLines lines fit, and breaks outside
            // preformatted text count too. On a stop, the piece gathered so far is still handed on
            // below.
            if (c == QLatin1Char('\n') && ++m_lines > Limits::kMaxPreLines) {
                m_stop = true;
                break;
            }
            // A pair of surrogates fits whole or not at all.
            if (m_textChars + piece.size() + (c.isHighSurrogate() ? 2 : 1) > Limits::kMaxTextChars) {
                m_stop = true;
                break;
            }
            piece += c;
        }
        m_textChars += piece.size();
        if (!piece.isEmpty()) {
            ReleaseNotesBlock &block = m_model.blocks[m_current];
            quint8 style = 0;
            for (int bit = 0; bit < 4; ++bit)
                if (m_styleCounts[bit] > 0)
                    style |= quint8(1 << bit);
            QString href;
            // The innermost link with an accepted target wins, so a rejected one inside it does
            // not break the outer link.
            for (auto it = m_hrefs.rbegin(); it != m_hrefs.rend(); ++it)
                if (!it->isEmpty()) {
                    href = *it;
                    break;
                }
            // Extending a span of equal style and link uses up neither the span nor the link
            // budget. A new span pays for its whole target again: a 30-character link around
            // plain, bold and plain text costs 90.
            if (!block.spans.isEmpty() && block.spans.last().style == style && block.spans.last().href == href) {
                block.spans.last().text += piece;
            } else if (m_spanCount < Limits::kMaxSpans &&
                       (m_hrefChars += href.size()) <= Limits::kMaxHrefTotalChars) {
                block.spans.append({piece, style, href});
                ++m_spanCount;
            } else {
                m_stop = true;
            }
        }
    }

    ReleaseNotesModel &m_model;
    std::vector<Frame> m_frames;
    std::vector<bool> m_lists; // open lists, ordered or not
    std::vector<QString> m_hrefs;
    // Open elements per style, indexed by the style's bit position.
    int m_styleCounts[4] = {0, 0, 0, 0};
    int m_current = -1; // the open block
    // Running totals for the whole model, not for one block.
    int m_textChars = 0, m_spanCount = 0, m_hrefChars = 0;
    int m_pre = 0, m_lines = 0; // m_lines: of the open block
    // m_tableId and m_row hold the last number used, with -1 for none yet. m_columns is the widest
    // row so far, m_rowCells the cells in the current row.
    int m_tableDepth = 0, m_tableId = -1, m_row = -1, m_columns = 0, m_rowCells = 0;
    int m_doneCells = 0;        // the grids of the tables before this one
    bool m_tableAsText = false; // this table passed the budget: its rest is text
    bool m_cellOpen = false;
    bool m_rowOpen = false;    // a row of the table has begun
    bool m_rowStarted = false; // a row has begun since the last cell: the next cell starts a row
    bool m_stop = false;
};

// The serialized model: a magic and version, then counted records; integers little-endian.
const char kMagic[4] = {'Q', 'V', 'R', 'N'};
// The reader accepts this value alone, so a change to the record layout needs a new one.
constexpr quint8 kVersion = 1;

// Integers are split by shifts, which makes the bytes independent of the machine's byte order.
class Writer
{
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        // The length prefix counts UTF-8 bytes, not characters.
        u32(quint32(utf8.size()));
        bytes += utf8;
    }
};

// Failure is sticky: after one bad read the integer reads return 0 and text() an empty string, so
// callers can read several fields and test ok() once.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_p(bytes.constData()), m_end(m_p + bytes.size()) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }
    quint8 u8()
    {
        if (!m_ok || m_p >= m_end) {
            m_ok = false;
            return 0;
        }
        return quint8(*m_p++);
    }
    quint16 u16()
    {
        // The low byte is read in its own statement, since within one expression the order of the
        // two reads would be unspecified. The bytes 34 12 give 0x1234.
        const quint16 lo = u8();
        return quint16(lo | (quint16(u8()) << 8));
    }
    quint32 u32()
    {
        const quint32 lo = u16();
        return lo | (quint32(u16()) << 16);
    }
    // UTF-8 of at most maxBytes bytes, valid, round-tripping exactly.
    QString text(quint32 maxBytes)
    {
        const quint32 size = u32();
        // The size is compared with the bytes really left before it is cast or used, so a made-up
        // length can neither read past the end nor cause a huge allocation.
        if (!m_ok || size > maxBytes || size > quint32(m_end - m_p)) {
            m_ok = false;
            return QString();
        }
        const QByteArray utf8(m_p, int(size));
        m_p += size;
        const QString s = QString::fromUtf8(utf8);
        // Malformed bytes decode to replacement characters, which encode differently, and the
        // comparison exposes them.
        if (s.toUtf8() != utf8)
            m_ok = false;
        return s;
    }
    void fail() { m_ok = false; }

private:
    const char *m_p;
    const char *m_end;
    bool m_ok = true;
};

} // namespace

// False only if the page gives no root element. A page cut short by a budget still returns true,
// with `truncated` set by the walker or from `stopped`.
bool brelParseReleaseNotes(const QByteArray &page, ReleaseNotesModel &out)
{
    out = ReleaseNotesModel();
    bool stopped = false;
    const XmlDoc doc = parsePage(page, stopped);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return false;
    Walker(out).walk(root);
    out.truncated = out.truncated || stopped;
    return true;
}

// The header takes 4 + 1 + 1 + 4 = 10 bytes, the minimum the reader demands, and each block adds
// 11 bytes before its spans. The field order must match brelReadReleaseNotesModel().
QByteArray brelReleaseNotesModelToBytes(const ReleaseNotesModel &model)
{
    Writer w;
    w.bytes.append(kMagic, 4);
    w.u8(kVersion);
    w.u8(model.truncated ? 1 : 0);
    w.u32(quint32(model.blocks.size()));
    for (const ReleaseNotesBlock &block : model.blocks) {
        w.u8(block.kind);
        w.u8(block.level);
        w.u8(quint8((block.ordered ? 1 : 0) | (block.header ? 2 : 0)));
        w.u16(block.table);
        w.u16(block.row);
        w.u32(quint32(block.spans.size()));
        for (const ReleaseNotesSpan &span : block.spans) {
            w.u8(span.style);
            w.text(span.text);
            w.text(span.href);
        }
    }
    return w.bytes;
}

QByteArray brelReleaseNotesModelBytes(const QByteArray &page)
{
    ReleaseNotesModel model;
    if (!brelParseReleaseNotes(page, model))
        return QByteArray();
    return brelReleaseNotesModelToBytes(model);
}

bool brelParseReleaseNotesInProcess(const QByteArray &page, QByteArray &modelBytes)
{
    modelBytes = brelReleaseNotesModelBytes(page);
    // Empty can only mean failure, as even a model without blocks has its ten header bytes.
    return !modelBytes.isEmpty();
}

// Builds into a local model and assigns `out` only at the very end, so a rejected input leaves it
// empty.
bool brelReadReleaseNotesModel(const QByteArray &bytes, ReleaseNotesModel &out)
{
    out = ReleaseNotesModel();
    // The size test comes first, so memcmp() never looks past a short input.
    if (bytes.size() < 10 || bytes.size() > Limits::kMaxModelBytes || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return false;
    const QByteArray body = bytes.mid(4);
    Reader r(body);
    ReleaseNotesModel model;
    const quint8 version = r.u8(), flags = r.u8();
    const quint32 blockCount = r.u32();
    // The count is bounded before it is used to reserve memory.
    if (!r.ok() || version != kVersion || flags > 1 || blockCount > quint32(Limits::kMaxBlocks - 1))
        return false;
    model.truncated = flags & 1;
    qint64 textChars = 0, spanCount = 0, hrefChars = 0;
    // The walker's grid counters, rebuilt from the cells as they arrive; -1 again means none yet.
    int lastTable = -1, columns = 0, rowCells = 0, lastRow = -1, doneCells = 0;
    model.blocks.reserve(int(blockCount));
    for (quint32 b = 0; b < blockCount && r.ok(); ++b) {
        ReleaseNotesBlock block;
        const quint8 kind = r.u8(), level = r.u8(), blockFlags = r.u8();
        block.table = r.u16();
        block.row = r.u16();
        const quint32 spans = r.u32();
        // spanCount is 64-bit, so adding an unchecked 32-bit count cannot wrap below the limit.
        if (!r.ok() || kind > ReleaseNotesBlock::TableCell || blockFlags > 3 ||
            spanCount + spans > quint32(Limits::kMaxSpans))
            return false;
        block.kind = ReleaseNotesBlock::Kind(kind);
        block.level = level;
        block.ordered = blockFlags & 1;
        block.header = blockFlags & 2;
        // Fields that a kind does not use must be zero.
        switch (block.kind) {
        case ReleaseNotesBlock::Heading:
            if (level < 1 || level > 6 || blockFlags || block.table || block.row)
                return false;
            break;
        case ReleaseNotesBlock::ListItem:
            if (level < 1 || level > Limits::kMaxListLevel || block.header || block.table || block.row)
                return false;
            break;
        case ReleaseNotesBlock::Paragraph:
        case ReleaseNotesBlock::Pre:
            if (level || blockFlags || block.table || block.row)
                return false;
            break;
        case ReleaseNotesBlock::TableCell: {
            if (level || block.ordered)
                return false;
            // Cells of a table are consecutive, tables numbered upwards, rows
            // within a table in order, and the grid within the budget.
            const ReleaseNotesBlock *previous = model.blocks.isEmpty() ? nullptr : &model.blocks.last();
            const bool sameTable = previous && previous->kind == ReleaseNotesBlock::TableCell &&
                                   previous->table == block.table;
            if (!sameTable) {
                // Numbers may skip, since a table without cells leaves no trace in the model, but
                // they may not repeat or fall. A table's first cell must be in row 0.
                if (int(block.table) <= lastTable || block.row != 0)
                    return false;
                lastTable = block.table;
                doneCells += (lastRow + 1) * columns;
                columns = 0;
                rowCells = 0;
                lastRow = 0;
            } else if (block.row == lastRow + 1) {
                // A row may only continue or be followed by the next one; gaps and steps back are
                // refused.
                lastRow = block.row;
                rowCells = 0;
            } else if (block.row != lastRow) {
                return false;
            }
            columns = std::max(columns, ++rowCells);
            // After a table of 3 rows by 2 columns doneCells is 6, so the first cell of the next
            // one is tested as 6 + 1 * 1 = 7.
            if (doneCells + (lastRow + 1) * columns > Limits::kMaxTableCells || columns > Limits::kMaxTableColumns)
                return false;
            break;
        }
        }
        block.spans.reserve(int(spans));
        int preLines = 1;
        for (quint32 s = 0; s < spans && r.ok(); ++s) {
            ReleaseNotesSpan span;
            span.style = r.u8();
            // Three bytes per UTF-16 unit is the most UTF-8 needs: a surrogate pair takes four
            // bytes for two units. The exact limit in units is tested below.
            span.text = r.text(quint32(Limits::kMaxTextChars) * 3);
            span.href = r.text(quint32(Limits::kMaxHrefChars));
            if (!r.ok() || span.style > 15 || span.text.isEmpty())
                return false;
            textChars += span.text.size();
            if (textChars > Limits::kMaxTextChars)
                return false;
            for (const QChar c : span.text) {
                if (isForbidden(c.unicode()))
                    return false;
                // Counted over all spans of the block, as the walker does.
                if (c == QLatin1Char('\n') && ++preLines > Limits::kMaxPreLines)
                    return false;
            }
            QString normalised;
            hrefChars += span.href.size();
            // Besides being acceptable, a link must already be in its encoded form, which is what
            // the walker stores; another spelling of the same URL is refused.
            if (hrefChars > Limits::kMaxHrefTotalChars ||
                (!span.href.isEmpty() && (!isHttpsLink(span.href, &normalised) || normalised != span.href)))
                return false;
            block.spans.append(span);
        }
        spanCount += spans;
        model.blocks.append(block);
    }
    // Bytes after the last block are an error too.
    if (!r.ok() || !r.atEnd())
        return false;
    out = model;
    return true;
}

QString releaseNotesUnavailableText()
{
    // Translated on each call, so the text follows the translator installed at that moment.
    return QCoreApplication::translate("BrelReleaseNotes", "The release notes couldn't be shown.");
}

QString releaseNotesCutText()
{
    return QCoreApplication::translate("BrelReleaseNotes", "(The rest of the release notes is not shown.)");
}

} // namespace BRELLIK_NAMESPACE
