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

// How libxml2 reads a start tag's attributes, enough to count them before it does:
// it checks each attribute against all earlier ones of the tag, so 10^5 attributes in
// one tag take half a minute. Comments and script/style text hold no tags for it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameStart(char c)
{
    return isAsciiLetter(c) || c == '_' || c == ':' || c == '.';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

const char *findText(const char *from, const char *end, const char *needle, bool ignoreCase)
{
    const size_t n = std::strlen(needle);
    for (const char *p = from; p + n <= end; ++p)
        if (ignoreCase ? qstrnicmp(p, needle, uint(n)) == 0 : std::memcmp(p, needle, n) == 0)
            return p;
    return end;
}

bool attributeCountsBounded(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = findText(p + 4, end, "-->", false);
            continue;
        }
        if (end - p < 2 || !isAsciiLetter(p[1])) {
            ++p;
            continue;
        }
        const char *name = ++p;
        while (p < end && isNameChar(*p))
            ++p;
        const QByteArray tag = QByteArray(name, int(p - name)).toLower();
        int attributes = 0;
        while (p < end) {
            while (p < end && isBlank(*p))
                ++p;
            if (p == end || *p == '>' || (*p == '/' && p + 1 < end && p[1] == '>'))
                break;
            if (!isNameStart(*p)) { // not a name: the parser skips to a blank or the tag's end
                while (p < end && !isBlank(*p) && *p != '>' && !(*p == '/' && p + 1 < end && p[1] == '>'))
                    ++p;
                continue;
            }
            if (++attributes > Limits::kMaxAttributesPerTag)
                return false;
            while (p < end && isNameChar(*p))
                ++p;
            while (p < end && isBlank(*p))
                ++p;
            if (p == end || *p != '=')
                continue;
            ++p;
            while (p < end && isBlank(*p))
                ++p;
            if (p < end && (*p == '"' || *p == '\'')) {
                const char quote = *p++;
                while (p < end && *p != quote)
                    ++p;
                if (p < end)
                    ++p;
            } else {
                while (p < end && !isBlank(*p) && *p != '>')
                    ++p;
            }
        }
        if (tag == "script" || tag == "style")
            p = findText(p, end, tag == "script" ? "</script" : "</style", true);
    }
    return true;
}

// The parser builds its tree through these: the element counts are checked as the
// tree grows (the parse stops at the cap, so the tree stays small), only a link's
// target is kept of all attributes, and comments, instructions and script text are
// never stored.
struct ParseState
{
    startElementSAXFunc buildElement = nullptr;
    int elements = 0, items = 0, cells = 0;
    bool overCap = false;
};

void startElement(void *context, const xmlChar *name, const xmlChar **attributes)
{
    auto *parser = static_cast<htmlParserCtxtPtr>(context);
    auto *state = static_cast<ParseState *>(parser->_private);
    if (xmlStrEqual(name, BAD_CAST "li"))
        ++state->items;
    else if (xmlStrEqual(name, BAD_CAST "td") || xmlStrEqual(name, BAD_CAST "th"))
        ++state->cells;
    if (++state->elements > Limits::kMaxElements || state->items > Limits::kMaxListItems ||
        state->cells > Limits::kMaxTableCells) {
        state->overCap = true;
        xmlStopParser(parser);
        return;
    }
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

XmlDoc parseBounded(const QByteArray &bytes)
{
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
    parser->_private = &state;
    // Never HTML_PARSE_HUGE: the parser's own depth limit (256 levels) is part of the bound.
    XmlDoc doc(htmlCtxtReadMemory(parser, bytes.constData(), bytes.size(), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    htmlFreeParserCtxt(parser);
    if (state.overCap)
        return nullptr;
    return doc;
}

enum class Kind { Transparent, Skip, Keep, Void };

struct Rule
{
    const char *name;
    Kind kind;
    int room; // levels the element needs below the limit to be written with its parts
};

const Rule kRules[] = {
    {"h1", Kind::Keep, 1},    {"h2", Kind::Keep, 1},     {"h3", Kind::Keep, 1},    {"h4", Kind::Keep, 1},
    {"h5", Kind::Keep, 1},    {"h6", Kind::Keep, 1},     {"p", Kind::Keep, 1},     {"ul", Kind::Keep, 2},
    {"ol", Kind::Keep, 2},    {"li", Kind::Keep, 1},     {"b", Kind::Keep, 1},     {"strong", Kind::Keep, 1},
    {"i", Kind::Keep, 1},     {"em", Kind::Keep, 1},     {"u", Kind::Keep, 1},     {"pre", Kind::Keep, 1},
    {"code", Kind::Keep, 1},  {"table", Kind::Keep, 3},  {"tr", Kind::Keep, 2},    {"td", Kind::Keep, 1},
    {"th", Kind::Keep, 1},    {"a", Kind::Keep, 1},      {"br", Kind::Void, 0},    {"head", Kind::Skip, 0},
    {"title", Kind::Skip, 0}, {"script", Kind::Skip, 0}, {"style", Kind::Skip, 0}, {"template", Kind::Skip, 0},
};

const Rule *ruleFor(const xmlChar *name)
{
    for (const Rule &rule : kRules)
        if (xmlStrEqual(name, BAD_CAST rule.name))
            return &rule;
    return nullptr;
}

bool is(const char *tag, const char *name)
{
    return tag && std::strcmp(tag, name) == 0;
}

// Tables and lists are written only whole: a row only in a written table, a cell
// only in a written row, an item only in a written list.
bool fitsParent(const char *tag, const char *parent)
{
    if (is(tag, "tr"))
        return is(parent, "table");
    if (is(tag, "td") || is(tag, "th"))
        return is(parent, "tr");
    if (is(tag, "li"))
        return is(parent, "ul") || is(parent, "ol");
    return !is(parent, "table") && !is(parent, "tr");
}

QString httpsTarget(const xmlNode *element)
{
    for (const xmlAttr *attribute = element->properties; attribute; attribute = attribute->next) {
        if (!xmlStrEqual(attribute->name, BAD_CAST "href") || !attribute->children ||
            !attribute->children->content)
            continue;
        const QUrl url(QString::fromUtf8(reinterpret_cast<const char *>(attribute->children->content)).trimmed(),
                       QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
            url.userInfo().isEmpty())
            return url.toString(QUrl::FullyEncoded);
    }
    return QString();
}

void appendEscaped(QByteArray &out, const char *text)
{
    for (const char *c = text; *c; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *c;
        }
    }
}

// Writes the allow-listed subset of the tree, without recursion: libxml2 keeps up to
// 256 levels, of which at most kMaxDepth reach the output.
bool writeAllowed(xmlNode *root, QByteArray &out)
{
    qsizetype textBytes = 0;
    struct Open
    {
        const char *tag; // null: not written (dropped or flattened)
    };
    std::vector<Open> open;
    std::vector<const char *> written;
    auto parentTag = [&written] { return written.empty() ? nullptr : written.back(); };
    auto close = [&] {
        if (const char *tag = open.back().tag) {
            out += "</";
            out += tag;
            out += '>';
            written.pop_back();
        }
        open.pop_back();
    };

    xmlNode *node = root;
    for (;;) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            const Rule *rule = ruleFor(node->name);
            const Kind kind = rule ? rule->kind : Kind::Transparent;
            if (kind == Kind::Void) {
                if (!is(parentTag(), "table") && !is(parentTag(), "tr"))
                    out += "<br>";
            } else if (kind != Kind::Skip) {
                const char *tag = nullptr;
                if (kind == Kind::Keep && int(written.size()) + rule->room <= Limits::kMaxDepth &&
                    fitsParent(rule->name, parentTag())) {
                    QString href;
                    if (is(rule->name, "a"))
                        href = httpsTarget(node);
                    if (!is(rule->name, "a") || !href.isEmpty()) {
                        tag = rule->name;
                        out += '<';
                        out += tag;
                        if (!href.isEmpty()) {
                            out += " href=\"";
                            appendEscaped(out, href.toUtf8().constData());
                            out += '"';
                        }
                        out += '>';
                        written.push_back(tag);
                    }
                }
                open.push_back({tag});
                descend = node->children != nullptr;
                if (!descend)
                    close();
            }
        } else if (node->type == XML_TEXT_NODE && node->content) {
            if (!is(parentTag(), "table") && !is(parentTag(), "tr")) {
                const char *text = reinterpret_cast<const char *>(node->content);
                textBytes += qsizetype(std::strlen(text));
                if (textBytes > Limits::kMaxTextBytes)
                    return false;
                appendEscaped(out, text);
            }
        }

        if (descend) {
            node = node->children;
            continue;
        }
        for (;;) {
            if (node == root)
                return true;
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            close();
        }
    }
}

} // namespace

QString boundedReleaseNotes(const QByteArray &bytes, bool *ok)
{
    if (ok)
        *ok = false;
    if (!attributeCountsBounded(bytes))
        return QString();
    const XmlDoc doc = parseBounded(bytes);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    QByteArray html;
    if (!root || !writeAllowed(root, html))
        return QString();
    if (ok)
        *ok = true;
    return QString::fromUtf8(html);
}

QString releaseNotesUnavailableText()
{
    return QCoreApplication::translate("BrelReleaseNotes", "The release notes couldn't be shown.");
}

QString releaseNotesHtml(const QByteArray &bytes)
{
    bool ok = false;
    const QString html = boundedReleaseNotes(bytes, &ok);
    return ok ? html : QStringLiteral("<p>") + releaseNotesUnavailableText().toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace BRELLIK_NAMESPACE
