#pragma once
// Release notes come from the update server as HTML of any shape. They are parsed by
// libxml2's HTML parser (no network, its own depth limit) and walked through an
// allow-list into a small document model within fixed budgets; nothing of the page
// reaches Qt as HTML. The parse needs only QtCore and libxml2, so it can run in a
// process of its own: the page's bytes go in, the model's bytes come out, and the
// model is read back with every count and length checked (the bytes are untrusted).
#include "platform/qvglobal.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace BRELLIK_NAMESPACE {

struct ReleaseNotesLimits
{
    // Counted in the parser's start-tag handler over the whole page; past it the
    // parse stops. libxml2 compares each attribute with all before it in its tag.
    static constexpr int kMaxAttributes = 20000;
    // Elements in the page; past it the parse stops and the notes are cut.
    static constexpr int kMaxElements = 20000;
    // What the window lays out at most; what exceeds one is cut with our line.
    static constexpr int kMaxTextChars = 64 * 1024; // UTF-16 units of text
    static constexpr int kMaxBlocks = 2000;         // paragraphs, headings, items, pre blocks and table cells
    // Rows x columns of every table, summed over the page, and cells of one row: the
    // layout of the largest document stays within the window's gap. Tables in
    // tables, and what passes these, are text.
    static constexpr int kMaxTableCells = 500;
    static constexpr int kMaxTableColumns = 64;
    static constexpr int kMaxPreLines = 2000;       // lines of one block (pre or broken by br), after breaking long ones
    static constexpr int kWordBreakChars = 80;      // a word is broken after this many characters
    static constexpr int kPreLineChars = 200;       // a pre line is broken after this many characters
    // Both count code points; a break waits up to this many more for a grapheme
    // cluster (an emoji sequence, a letter and its marks) to end.
    static constexpr int kClusterSlackChars = 16;
    static constexpr int kMaxListLevel = 8;
    static constexpr int kMaxSpans = 16384;
    static constexpr int kMaxHrefChars = 2048;
    static constexpr int kMaxHrefTotalChars = 128 * 1024; // over all spans: one long link on many spans

    static constexpr int kMaxModelBytes = 1024 * 1024; // serialized model (a full one is under 512 KiB)
};

// A piece of text with one style; a link when href (an https URL) is set.
struct ReleaseNotesSpan
{
    enum Style : quint8 { Bold = 1, Italic = 2, Underline = 4, Code = 8 };
    QString text; // '\n' is a line break; no other control character
    quint8 style = 0;
    QString href;
    bool operator==(const ReleaseNotesSpan &o) const
    {
        return text == o.text && style == o.style && href == o.href;
    }
};

struct ReleaseNotesBlock
{
    enum Kind : quint8 { Paragraph, Heading, ListItem, Pre, TableCell };
    Kind kind = Paragraph;
    quint8 level = 0;     // heading 1..6; list item 1..kMaxListLevel
    bool ordered = false; // list item of an ordered list
    bool header = false;  // table cell: th
    quint16 table = 0;    // table cell: the table it belongs to (cells of one table are consecutive)
    quint16 row = 0;      // table cell: its row in the table
    QVector<ReleaseNotesSpan> spans;
    bool operator==(const ReleaseNotesBlock &o) const
    {
        return kind == o.kind && level == o.level && ordered == o.ordered && header == o.header &&
               table == o.table && row == o.row && spans == o.spans;
    }
};

struct ReleaseNotesModel
{
    QVector<ReleaseNotesBlock> blocks;
    bool truncated = false; // a budget was reached: the notes end with our line
};

// The page parsed and walked into the model; false when the page gives no document
// at all (empty, only comments).
bool brelParseReleaseNotes(const QByteArray &page, ReleaseNotesModel &out);

// The model's bytes for a page (brelParseReleaseNotes, then serialized); empty when
// the page gives no document.
QByteArray brelReleaseNotesModelBytes(const QByteArray &page);
QByteArray brelReleaseNotesModelToBytes(const ReleaseNotesModel &model);

// Reads model bytes that may come from anywhere: false, and `out` left empty, unless
// every count, length, kind, text and link is within the limits above.
bool brelReadReleaseNotesModel(const QByteArray &bytes, ReleaseNotesModel &out);

// The in-process parse in the shape of the update window's seam.
bool brelParseReleaseNotesInProcess(const QByteArray &page, QByteArray &modelBytes);

// "The release notes couldn't be shown."
QString releaseNotesUnavailableText();
// "(The rest of the release notes is not shown.)"
QString releaseNotesCutText();

} // namespace BRELLIK_NAMESPACE
