#include "update/brelreleasenotesdocument.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <optional>
#include <vector>

namespace BRELLIK_NAMESPACE {

namespace {

using Limits = ReleaseNotesLimits;

constexpr QChar kLineSeparator(0x2028);
// Qt lays a document out a block at a time, the first screen at once and the rest
// in later turns of the event loop, but each block whole, and a table whole: long
// text goes on in a new block at a break after this many characters, and the
// tables' text (over all of them) has a budget of its own.
constexpr int kBlockSplitChars = 4096;
constexpr int kMaxTableChars = 16384;

class Builder
{
public:
    explicit Builder(QTextDocument &document) : m_cursor(&document)
    {
        m_fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
        if (m_fixed.isEmpty())
            m_fixed = QStringList{QStringLiteral("monospace")};
    }

    void build(const ReleaseNotesModel &model)
    {
        const QVector<ReleaseNotesBlock> &blocks = model.blocks;
        bool cut = false;
        for (int i = 0; i < blocks.size() && !cut;) {
            if (blocks[i].kind == ReleaseNotesBlock::TableCell) {
                int end = i;
                while (end < blocks.size() && blocks[end].kind == ReleaseNotesBlock::TableCell &&
                       blocks[end].table == blocks[i].table)
                    ++end;
                cut = !addTable(blocks, i, end);
                i = end;
            } else {
                cut = !addBlock(blocks[i]);
                ++i;
            }
        }
        if (cut || model.truncated) {
            m_lists.clear();
            newBlock(QTextBlockFormat());
            m_cursor.insertText(releaseNotesCutText(), QTextCharFormat());
        }
    }

    void line(const QString &text)
    {
        m_cursor.insertText(text, QTextCharFormat());
    }

private:
    // Starts a block for the next content: the document's first block is used as it is.
    bool newBlock(const QTextBlockFormat &format)
    {
        if (m_first) {
            m_first = false;
            m_cursor.setBlockFormat(format);
        } else {
            m_cursor.insertBlock(format, QTextCharFormat());
        }
        return true;
    }

    bool roomForBlocks(int n)
    {
        if (m_blocks + n > Limits::kMaxBlocks - 1) // one left for our line
            return false;
        m_blocks += n;
        return true;
    }

    bool addBlock(const ReleaseNotesBlock &block)
    {
        if (!roomForBlocks(1))
            return false;
        QTextBlockFormat format;
        format.setBottomMargin(6);
        if (block.kind == ReleaseNotesBlock::Heading) {
            format.setHeadingLevel(block.level);
            format.setTopMargin(block.level <= 2 ? 12 : 8);
        }
        if (block.kind == ReleaseNotesBlock::Pre)
            format.setNonBreakableLines(true);
        if (block.kind != ReleaseNotesBlock::ListItem)
            m_lists.clear();
        newBlock(format);
        if (block.kind == ReleaseNotesBlock::ListItem)
            addToList(block);
        QTextCharFormat base;
        if (block.kind == ReleaseNotesBlock::Heading) {
            base.setFontWeight(QFont::Bold);
            // As Qt's own headings: h1 largest, h4 the body size, h5 and h6 smaller.
            base.setProperty(QTextFormat::FontSizeAdjustment, 4 - int(block.level));
        }
        if (block.kind == ReleaseNotesBlock::Pre)
            base.setFontFamilies(m_fixed);
        m_lines = 1;
        return addSpans(block, base, block.kind == ReleaseNotesBlock::Pre, false);
    }

    // Goes on in a new block like the current one (outside any list).
    bool continueBlock()
    {
        if (!roomForBlocks(1))
            return false;
        QTextBlockFormat format = m_cursor.blockFormat();
        if (QTextList *list = m_cursor.block().textList())
            format.setIndent(list->format().indent());
        format.setObjectIndex(-1);
        format.setTopMargin(0);
        m_cursor.insertBlock(format, m_cursor.charFormat());
        m_blockChars = 0;
        return true;
    }

    // Consecutive items of the same level and kind share a list; a deeper item opens
    // a list inside, a shallower one continues the list at its level.
    void addToList(const ReleaseNotesBlock &block)
    {
        const int level = block.level;
        while (int(m_lists.size()) > level)
            m_lists.pop_back();
        if (int(m_lists.size()) == level && m_lists.back().ordered != block.ordered)
            m_lists.pop_back();
        while (int(m_lists.size()) < level) {
            const int depth = int(m_lists.size()) + 1;
            m_lists.push_back({nullptr, depth == level ? block.ordered : false});
        }
        OpenList &open = m_lists.back();
        if (open.list) {
            open.list->add(m_cursor.block());
            return;
        }
        QTextListFormat format;
        static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                         QTextListFormat::ListSquare};
        format.setStyle(block.ordered ? QTextListFormat::ListDecimal : bullets[(level - 1) % 3]);
        format.setIndent(level);
        open.list = m_cursor.createList(format);
    }

    QTextCharFormat spanFormat(const ReleaseNotesSpan &span, const QTextCharFormat &base) const
    {
        QTextCharFormat format = base;
        if (span.style & ReleaseNotesSpan::Bold)
            format.setFontWeight(QFont::Bold);
        if (span.style & ReleaseNotesSpan::Italic)
            format.setFontItalic(true);
        if (span.style & ReleaseNotesSpan::Underline)
            format.setFontUnderline(true);
        if (span.style & ReleaseNotesSpan::Code)
            format.setFontFamilies(m_fixed);
        if (!span.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(span.href);
            format.setFontUnderline(true);
            format.setForeground(QGuiApplication::palette().link());
        }
        return format;
    }

    // Inserts the block's text at the cursor: '\n' as a line break, and a line break
    // after kWordBreakChars characters without a blank (kPreLineChars in pre): Qt
    // lays a long unbreakable run out in quadratic time, and an invisible break
    // opportunity (U+200B) in it costs it twice what a line break does; false when
    // a budget is passed. Runs count code points, and a break falls only between
    // whole characters: at the end of a grapheme cluster, or, in a cluster longer
    // than kClusterSlackChars, between two of its code points.
    bool addSpans(const ReleaseNotesBlock &block, const QTextCharFormat &base, bool pre, bool inTable)
    {
        m_blockChars = 0;
        const int runLimit = pre ? Limits::kPreLineChars : Limits::kWordBreakChars;
        for (const ReleaseNotesSpan &span : block.spans) {
            const QTextCharFormat format = spanFormat(span, base);
            const QString &source = span.text;
            std::optional<QTextBoundaryFinder> clusters; // made when a run first fills
            QString text;
            text.reserve(source.size() + source.size() / 64);
            bool over = false;
            for (int i = 0; i < source.size();) {
                const QChar c = source.at(i);
                const int units =
                    c.isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate() ? 2 : 1;
                if (m_chars + units > Limits::kMaxTextChars ||
                    (inTable && m_tableChars + units > kMaxTableChars)) {
                    over = true;
                    break;
                }
                // The run is full and a break may come before this character.
                bool full = false;
                if (m_run >= runLimit) {
                    if (!clusters)
                        clusters.emplace(QTextBoundaryFinder::Grapheme, source);
                    clusters->setPosition(i);
                    full = m_run >= runLimit + Limits::kClusterSlackChars || clusters->isAtBoundary();
                }
                const QStringRef character = source.midRef(i, units);
                i += units;
                m_chars += units;
                m_tableChars += inTable ? units : 0;
                // A break after kBlockSplitChars starts the next block instead.
                const bool blank = c == QLatin1Char('\n') || c == QLatin1Char(' ');
                const bool breaks = blank || full;
                if (!inTable && breaks && m_blockChars >= kBlockSplitChars) {
                    m_cursor.insertText(text, format);
                    text.clear();
                    // The new block ends the line; the pre budget counts it as one.
                    if ((c != QLatin1Char(' ') && ++m_lines > Limits::kMaxPreLines) || !continueBlock()) {
                        over = true;
                        break;
                    }
                    m_run = 0;
                    if (blank)
                        continue;
                }
                m_blockChars += units;
                if (c == QLatin1Char('\n')) {
                    if (++m_lines > Limits::kMaxPreLines) {
                        over = true;
                        break;
                    }
                    text += kLineSeparator;
                    m_run = 0;
                    continue;
                }
                if (c == QLatin1Char(' ') || (!pre && c == QLatin1Char('\t'))) {
                    text += c;
                    m_run = 0;
                    continue;
                }
                if (full) {
                    if (++m_lines > Limits::kMaxPreLines) {
                        over = true;
                        break;
                    }
                    text += kLineSeparator;
                    m_run = 0;
                }
                text += character;
                ++m_run;
            }
            if (!text.isEmpty())
                m_cursor.insertText(text, format);
            if (over)
                return false;
        }
        m_run = 0;
        return true;
    }

    // One table: a grid of its rows by its widest row, cells filled in order.
    bool addTable(const QVector<ReleaseNotesBlock> &blocks, int begin, int end)
    {
        m_lists.clear();
        int rows = 0, columns = 0, inRow = 0, row = -1;
        for (int i = begin; i < end; ++i) {
            if (blocks[i].row != row) {
                row = blocks[i].row;
                ++rows;
                inRow = 0;
            }
            columns = std::max(columns, ++inRow);
        }
        if (m_tableCells + rows * columns > Limits::kMaxTableCells || columns > Limits::kMaxTableColumns ||
            !roomForBlocks(rows * columns + 1))
            return false;
        m_tableCells += rows * columns;
        newBlock(QTextBlockFormat());
        QTextTableFormat format;
        format.setCellPadding(2);
        format.setCellSpacing(0);
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        QTextTable *table = m_cursor.insertTable(rows, columns, format);
        int r = -1, column = 0;
        row = -1;
        bool fits = true;
        for (int i = begin; i < end && fits; ++i) {
            if (blocks[i].row != row) {
                row = blocks[i].row;
                ++r;
                column = 0;
            }
            m_cursor = table->cellAt(r, column++).firstCursorPosition();
            QTextCharFormat base;
            if (blocks[i].header)
                base.setFontWeight(QFont::Bold);
            m_lines = 1;
            fits = addSpans(blocks[i], base, false, true);
        }
        m_cursor = table->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_first = true; // the block after the table is there already
        return fits;
    }

    struct OpenList
    {
        QTextList *list;
        bool ordered;
    };

    QTextCursor m_cursor;
    QStringList m_fixed;
    std::vector<OpenList> m_lists;
    bool m_first = true;
    int m_blocks = 0, m_chars = 0, m_lines = 1, m_run = 0, m_blockChars = 0, m_tableChars = 0, m_tableCells = 0;
};

void prepare(QTextDocument &document)
{
    document.setUndoRedoEnabled(false);
    document.clear();
}

} // namespace

void buildReleaseNotesDocument(const ReleaseNotesModel &model, QTextDocument &document)
{
    prepare(document);
    // One edit: without it Qt lays a block out again after every insert into it,
    // and a block of many spans costs the square of their number.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    Builder(document).build(model);
    edit.endEditBlock();
}

void buildReleaseNotesLine(const QString &line, QTextDocument &document)
{
    prepare(document);
    Builder(document).line(line);
}

} // namespace BRELLIK_NAMESPACE
