// Release notes from a hostile server: the bounded subset the browser is given, and
// the window showing pages that name files, devices, FIFOs and resources or nest
// without end.
#include "update/brelcheckforupdate.h"
#include "update/brelreleasenotes.h"
#include "update/brelreleasenotesdocument.h"

#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"
#include "notespages.h"
#include "testsupport.h"
#include "updatetestutil.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Q_INIT_RESOURCE declares a function at the place where it is used, so it can't stand inside a
// namespace. That is why this wrapper sits at file level, ahead of the unnamed namespace.
static void initUpdateResources()
{
    Q_INIT_RESOURCE(update);
}

using namespace BRELLIK_NAMESPACE;

namespace {

// The whole length is reserved first, so 100 000 pieces are appended without the string being
// moved and grown again and again.
QString repeated(const char *piece, int times)
{
    const QString one = QString::fromUtf8(piece);
    QString s;
    s.reserve(one.size() * times);
    for (int i = 0; i < times; ++i)
        s += one;
    return s;
}

// " a0 a1 ..." : n distinct attribute names.
QString attributes(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral(" a%1").arg(i);
    return s;
}

// Returns the number behind the first line that starts with key, or -1 when there is none. The key
// includes its colon; atol() skips the blanks after it and stops at the unit.
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + strlen(key));
    return -1;
}

// Writing 5 to clear_refs makes Linux set this process's VmHWM back to its present resident size,
// so a later reading gives the peak since this call and not since the program began.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Watches a FIFO while a page is shown: a reader that opens it blocks until a
// writer comes, so every 20 ms a non-blocking writer tries; when it gets in, a
// reader was waiting (recorded), and closing it lets that reader go on, so the
// test fails instead of hanging.
class FifoWatch
{
public:
    explicit FifoWatch(const QString &path) : m_path(QFile::encodeName(path).toStdString())
    {
        // The thread is started in the body and not in the initialiser list: m_stop and m_opened
        // are declared after m_thread, and the thread reads them at once.
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // A std::thread destroyed while still joinable ends the program, so the destructor joins it
    // even when a failed ASSERT left the test early.
    ~FifoWatch() { stop(); }
    // Stops watching; true when nobody ever had the FIFO open for reading.
    bool stop()
    {
        // After the first call the thread is no longer joinable, so a second call, such as the
        // destructor's, only gives the result again. The join waits at most about one 20 ms nap.
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return !m_opened;
    }
    // Nobody has it open now: a non-blocking writer's open fails with ENXIO.
    bool unopened() const
    {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        // Saved before close(), which may change errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return fd < 0 && error == ENXIO;
    }

private:
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
};

// The pictures in the document and the largest of their cached resources.
struct DocumentImages
{
    int count = 0;
    QSize largest;
};

// Goes through the fragments of each block and asks the document for each picture by its name, so
// the sizes are those of the cached answers and not of files on disk. Width and height are
// maximised separately: 10 by 40 and 30 by 5 give 30 by 40.
DocumentImages imagesIn(QTextDocument *document)
{
    DocumentImages images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            ++images.count;
            const QImage image = document->resource(QTextDocument::ImageResource,
                                                    QUrl(format.toImageFormat().name()))
                                     .value<QImage>();
            images.largest = images.largest.expandedTo(image.size());
        }
    return images;
}

// Looks at the first fragment of the first block only. An empty block gives an invalid colour,
// which compares unequal to red.
QColor firstTextColour(QTextDocument *document)
{
    const QTextBlock block = document->begin();
    return block.begin().atEnd() ? QColor() : block.begin().fragment().charFormat().foreground().color();
}

// A resource answer that stops Qt from loading the resource itself: for pictures
// one blank pixel, for everything else empty bytes; never a null value.
bool answeredEmpty(QTextBrowser *browser, int type, const QUrl &url)
{
    // Asks the browser directly, as its document would while laying out a page. The null check
    // comes first, because pixel() below needs a real image and a null variant would hold none.
    const QVariant answer = browser->loadResource(type, url);
    if (answer.isNull())
        return false;
    if (type == QTextDocument::ImageResource) {
        const QImage image = answer.value<QImage>();
        return !image.isNull() && image.width() <= 1 && image.height() <= 1 && qAlpha(image.pixel(0, 0)) == 0;
    }
    return answer.type() == QVariant::ByteArray && answer.toByteArray().isEmpty();
}

// One page of the shared list. The URLs are also put to the browser directly, because the parser
// drops the markup naming them and the page itself no longer makes Qt ask.
struct Page
{
    const char *name;
    QString html;
    QStringList urls; // resources it names
    bool shown;       // the notes are shown, else our line
};

// Puts bait files into a temporary folder, serves an update whose notes each test chooses, and
// swaps the window's static hooks for quiet ones. The hooks belong to the class and not to one
// window, so TearDown has to undo them.
struct NotesFixture : ::testing::Test
{
    qvtest::HttpsServer server;
    QString dir;
    QString fifo, png, css;
    QStringList boxes;

    void SetUp() override
    {
        initUpdateResources();
        UPDATETEST_START_SERVER(server);
        dir = qvtest::makeTempDir(QStringLiteral("notes"));
        fifo = dir + "/pipe";
        // Opening a FIFO for reading blocks until a writer comes, so code that opened this one
        // would hang; FifoWatch reports that and frees it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        png = dir + "/big.png";
        // Red and 200 by 100, so a loaded picture is easily told from the single blank pixel that
        // is expected.
        QImage big(200, 100, QImage::Format_RGB32);
        big.fill(Qt::red);
        ASSERT_TRUE(big.save(png));
        // A style sheet that took effect would show twice: in the colour of the heading and in the
        // height of the page.
        css = qvtest::writeFile(dir + "/red.css", "h1 { color: #ff0000; font-size: 80pt; }");
        ASSERT_TRUE(QFile::exists(":/res/images/okay_icon.png"));

        // As the program's main: the service is the GUI thread's child, so it outlives
        // the threads that call it.
        TVX::zelFileService::instance().start();
        BrelCheckForUpdate::checkDelayMs = 10;
        // A modal box would stop the test for good. Its text is recorded instead and Ok returned,
        // so a test can check that no box came up.
        BrelCheckForUpdate::execMessageBox = [this](QMessageBox &box) {
            boxes.append(box.text());
            return int(QMessageBox::Ok);
        };
        BrelCheckForUpdate::openUrl = [](const QUrl &) { return true; };
        // Settings outlast the process, so both keys are brought to a known state. With the check
        // at start-up off, building a window starts nothing by itself.
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
    }

    void TearDown() override
    {
        // The box hook captures this fixture, so it must not outlive it.
        BrelCheckForUpdate::execMessageBox = nullptr;
        BrelCheckForUpdate::openUrl = nullptr;
        BrelCheckForUpdate::parseReleaseNotes = nullptr;
        BrelCheckForUpdate::checkDelayMs = 1000;
    }

    // Serves two documents: the update description, which offers version 99.0 and names
    // /notes.html, and the notes themselves. Version 99.0 is there to be newer than the running
    // program, since the notes are fetched for an update on offer. The route object is reused with
    // a new body for the second path.
    void serve(const QByteArray &notes)
    {
        const QByteArray updater = "<?xml version=\"1.0\"?>\n<Application>\n"
                                   "  <Program_Name>Quorvane Viewer</Program_Name>\n"
                                   "  <Program_Version>99.0</Program_Version>\n"
                                   "  <Changelog_File_URL>" +
                                   server.url("/notes.html").toString().toHtmlEscaped().toUtf8() +
                                   "</Changelog_File_URL>\n</Application>\n";
        qvtest::HttpsRoute r;
        r.body = updater;
        server.setRoute("/updater.xml", r);
        r.body = notes;
        server.setRoute("/notes.html", r);
    }

    // Every page starts with the heading "Changes", which the tests look for to see that the notes
    // came through. The start-up test marks rows 5 to 8 as cut by their index, so a page inserted
    // ahead of them shifts those marks.
    QList<Page> hostilePages() const
    {
        const QString head = QStringLiteral("<h1>Changes</h1>");
        return {
            {"image of /dev/zero", head + "<img src=\"file:///dev/zero\"><img src=\"/dev/zero\">",
             {"file:///dev/zero", "/dev/zero"}, true},
            {"image of a FIFO", head + "<img src=\"" + fifo + "\"><img src=\"file://" + fifo + "\">",
             {fifo, "file://" + fifo}, true},
            {"local PNG", head + "<img src=\"" + png + "\"><p><img src=\"big.png\" width=50>", {png, "big.png"}, true},
            {"resource icon", head + "<img src=\":/res/images/okay_icon.png\"><img src=\"qrc:/res/images/okay_icon.png\">",
             {":/res/images/okay_icon.png", "qrc:/res/images/okay_icon.png"}, true},
            {"style sheet", "<link rel=\"stylesheet\" href=\"file://" + css + "\"><style>@import url(" + css +
                                ");</style>" + head + "<p style=\"background-image: url(" + png + ")\">x",
             {"file://" + css, css, "https://127.0.0.1:1/x.css"}, true},
            {"10 000 nested tables", head + repeated("<table><tr><td>", 10000) + "x", {}, true},
            {"100 000 unclosed b", head + repeated("<b>", 100000) + "x", {}, true},
            {"10 000 nested lists", head + repeated("<ul><li>", 10000) + "x", {}, true},
            {"100 000-cell row", head + "<table><tr>" + repeated("<td>x", 100000), {}, true},
        };
    }
};

} // namespace

namespace {

// One line per model: blocks joined by " | ", each its kind ("h2", "p", "ul1",
// "ol2", "pre", "td0.1" for table 0 row 1, "th...") and its text with *bold*,
// /italic/, _underline_, `code` and [text](href); " | (cut)" when truncated.
std::string describe(const ReleaseNotesModel &model)
{
    QStringList blocks;
    for (const ReleaseNotesBlock &b : model.blocks) {
        QString kind;
        switch (b.kind) {
        case ReleaseNotesBlock::Paragraph: kind = "p"; break;
        case ReleaseNotesBlock::Heading: kind = QString("h%1").arg(b.level); break;
        case ReleaseNotesBlock::ListItem: kind = QString(b.ordered ? "ol%1" : "ul%1").arg(b.level); break;
        case ReleaseNotesBlock::Pre: kind = "pre"; break;
        case ReleaseNotesBlock::TableCell: kind = QString(b.header ? "th%1.%2" : "td%1.%2").arg(b.table).arg(b.row); break;
        }
        QString text;
        for (const ReleaseNotesSpan &span : b.spans) {
            QString t = span.text;
            if (span.style & ReleaseNotesSpan::Code) t = "`" + t + "`";
            if (span.style & ReleaseNotesSpan::Underline) t = "_" + t + "_";
            if (span.style & ReleaseNotesSpan::Italic) t = "/" + t + "/";
            if (span.style & ReleaseNotesSpan::Bold) t = "*" + t + "*";
            if (!span.href.isEmpty()) t = "[" + t + "](" + span.href + ")";
            text += t;
        }
        blocks << kind + " " + text;
    }
    if (model.truncated)
        blocks << "(cut)";
    return blocks.join(" | ").toStdString();
}

// The parser's result is passed on only when the caller gives ok; the others look at the model
// alone.
ReleaseNotesModel parsed(const QString &page, bool *ok = nullptr)
{
    ReleaseNotesModel model;
    const bool parsedOk = brelParseReleaseNotes(page.toUtf8(), model);
    if (ok)
        *ok = parsedOk;
    return model;
}

// Counts UTF-16 units, so a character outside the basic plane counts as two.
int textChars(const ReleaseNotesModel &model)
{
    int n = 0;
    for (const ReleaseNotesBlock &b : model.blocks)
        for (const ReleaseNotesSpan &s : b.spans)
            n += s.text.size();
    return n;
}

ReleaseNotesBlock block(ReleaseNotesBlock::Kind kind, const QString &text, quint8 level = 0)
{
    ReleaseNotesBlock b;
    b.kind = kind;
    b.level = level;
    // Empty text adds no span at all, since the reader refuses a span without text but accepts a
    // block without spans.
    if (!text.isEmpty())
        b.spans.append({text, 0, QString()});
    return b;
}

// The level stays 0. Table and row numbers say where a cell goes; its column follows from the
// order of the cells.
ReleaseNotesBlock cell(quint16 table, quint16 row, const QString &text)
{
    ReleaseNotesBlock b = block(ReleaseNotesBlock::TableCell, text);
    b.table = table;
    b.row = row;
    return b;
}

// The longest run of characters without a blank or break opportunity, and the
// longest line (between line separators), in a block's text.
struct Runs
{
    int word = 0, line = 0;
};

// In code points, as the breaks count them.
Runs runsOf(const QString &text)
{
    Runs r;
    int word = 0, line = 0;
    for (const QChar c : text) {
        if (c == QChar(0x2028)) {
            line = word = 0;
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        ++line;
        word = (c == ' ' || c == QChar(0x200b)) ? 0 : word + 1;
        r.word = std::max(r.word, word);
        r.line = std::max(r.line, line);
    }
    return r;
}

// Where a character is split: a line (between line separators) or a block that
// begins with the second half of a surrogate pair, a joiner or a combining mark,
// or ends with the first half or a joiner; empty when none.
QString splitIn(const QString &blockText)
{
    // Gives back the start of the first bad line, so the failure message shows where the split is.
    // Empty lines are passed over because front() and back() need at least one character.
    for (const QString &line : blockText.split(QChar(0x2028))) {
        if (line.isEmpty())
            continue;
        const QChar first = line.front(), last = line.back();
        if (first.isLowSurrogate() || first.unicode() == 0x200d || first.category() == QChar::Mark_NonSpacing ||
            last.isHighSurrogate() || last.unicode() == 0x200d)
            return line.left(8);
    }
    return QString();
}

QString lastBlockText(const QTextDocument &document)
{
    return document.lastBlock().text();
}

// Counts the tables below frame at any depth. depth counts the frames passed on the way, so a
// table directly in the root frame sets deepest to 1 and a table within its cell to 2. deepest is
// only ever raised, so the caller starts it at 0.
int tablesIn(QTextFrame *frame, int depth, int *deepest)
{
    int n = 0;
    for (QTextFrame *child : frame->childFrames()) {
        if (qobject_cast<QTextTable *>(child)) {
            ++n;
            *deepest = std::max(*deepest, depth + 1);
        }
        n += tablesIn(child, depth + 1, deepest);
    }
    return n;
}

} // namespace

TEST(ReleaseNotesModel, AllowListedStructureKeptEverythingElseDropped)
{
    // Each page goes through the parser and then describe(), so one string covers kinds, levels,
    // styles, links and order. Row numbers follow the cells: in "<tr><tr><td>a" the first tr gets
    // no cell and no number, so a stands in row 0.
    struct Row
    {
        const char *name, *page, *model;
    } rows[] = {
        {"headings", "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>",
         "h1 1 | h2 2 | h3 3 | h4 4 | h5 5 | h6 6"},
        {"emphasis and code",
         "<p>a <b>b</b> <strong>s</strong> <i>i</i> <em>e</em> <u>u</u> <code>c</code><br>z <b><i>bi</i></b></p>",
         "p a *b* *s* /i/ /e/ _u_ `c`\nz */bi/*"},
        {"lists", "<ul><li>1<li>2</ul><ol><li>3<ul><li>4</ul></ol>", "ul1 1 | ul1 2 | ol1 3 | ul2 4"},
        {"pre keeps its blanks", "<pre>  x\r\n  y\rz</pre>", "pre   x\n  y\nz"},
        {"blanks collapse elsewhere", "<p>  a \n\t b  </p><p>c\xe2\x80\xa8" "d</p>", "p a b | p c d"},
        {"controls and frame characters dropped", "<p>a\x01\x7f\xc2\x85\xef\xbf\xbc\xef\xb7\x90" "b</p>", "p ab"},
        {"simple table", "<table border=1><tr><th>h<td>d<tr><td>e</table>", "th0.0 h | td0.0 d | td0.1 e"},
        {"table parts flattened, stray text dropped",
         "<table>t<tbody><tr>r<td>d</td></tr></tbody><caption>c</caption></table>", "td0.0 d"},
        {"a table in a table is text of its cell", "<table><tr><td>a<table><tr><td>b<td>c</table></table><p>x",
         "td0.0 a b c | p x"},
        {"two tables", "<table><tr><td>a</table><table><tr><td>b</table>", "td0.0 a | td1.0 b"},
        {"rows counted when they get a cell", "<table><tr><tr><td>a<tr><td>b<td>c</table>", "td0.0 a | td0.1 b | td0.1 c"},
        {"blocks between cells are dropped", "<table><tr><p>x</p><h1>y</h1><td>a<ul><li>i</ul>b</table>",
         "td0.0 a i b"},
        {"orphan rows, cells and items are text", "<tr><td>a</td></tr><li>b", "p a b"},
        {"attributes dropped",
         "<h1 class=x id=y style=\"color:red\" onclick=\"alert(1)\">T</h1><p dir=rtl align=center>p</p>",
         "h1 T | p p"},
        {"https link kept with its target",
         "<a href=\" https://example.org/a?b=1&amp;c=\" title=t target=_self name=n>ok</a>",
         "p [ok](https://example.org/a?b=1&c=)"},
        {"other links are text",
         "<p><a href=\"http://e.org\">http</a> <a href=\"file:///etc/passwd\">file</a> "
         "<a href=\"javascript:alert(1)\">js</a> <a href=\"/relative\">rel</a> <a href=\"https://u:p@e.org\">user</a> "
         "<a name=\"top\">anchor</a> <a href=\"https://\">empty</a>",
         "p http file js rel user anchor empty"},
        {"unknown and dangerous elements",
         "<head><title>T</title><style>p{}</style><script>alert(1)</script></head><body><div><span>s</span></div>"
         "<img src=\"file:///dev/zero\"><iframe src=x></iframe><object data=x></object>"
         "<link rel=stylesheet href=x.css><!-- c --><?pi x?><script>x()</script><template><b>t</b></template>",
         "p s"},
        {"markup in text stays text", "<p>&lt;img src=&quot;x&quot;&gt; &amp;amp; &#x3C;b&#x3E;</p>",
         "p <img src=\"x\"> &amp; <b>"},
        {"plain text", "just text", "p just text"},
    };
    for (const Row &row : rows) {
        // Starts false, so the check below fails unless the parser really reported success.
        // Dropping elements is no failure: the page full of scripts and frames still yields "p s".
        bool ok = false;
        EXPECT_EQ(describe(parsed(QString::fromUtf8(row.page), &ok)), row.model) << row.name;
        EXPECT_TRUE(ok) << row.name;
    }
}

TEST(ReleaseNotesModel, BudgetsCutThePage)
{
    // One block fewer than kMaxBlocks is the most a page may give: 1 999 paragraphs pass whole and
    // the 2 000th is cut.
    const int chars = ReleaseNotesLimits::kMaxTextChars, blocks = ReleaseNotesLimits::kMaxBlocks - 1;
    const int cells = ReleaseNotesLimits::kMaxTableCells, lines = ReleaseNotesLimits::kMaxPreLines;
    const int attrs = ReleaseNotesLimits::kMaxAttributes, elements = ReleaseNotesLimits::kMaxElements;
    const int columns = ReleaseNotesLimits::kMaxTableColumns;
    // Five rows of 50 are 250 cells, so two such tables use up exactly the 500 cells that a page
    // has for its tables together.
    const QString grid250 = "<table>" + repeated(qPrintable("<tr>" + repeated("<td>x", 50)), 5) + "</table>";
    // Most rows come in pairs, one exactly at a limit and one just past it. For 26 rows of 20, the
    // first 25 rows fill the 500 cells; the last becomes one paragraph of 20 letters with 19
    // blanks between them, so there are 501 blocks and 500 + 39 = 539 characters. A row of 50
    // after ten single cells is cut because a table counts as rows times columns, 11 * 50 = 550.
    // The html, body and p tags count as elements too, hence elements - 3.
    struct Row
    {
        const char *name;
        QString page;
        bool cut;
        int blocks; // -1: any
        int chars;  // -1: any
    } rows[] = {
        {"64 KiB of text", "<p>" + QString(chars, 'w'), false, 1, chars},
        {"64 KiB and one", "<p>" + QString(chars / 2, 'w') + "<p>" + QString(chars / 2 + 1, 'w'), true, 2, chars},
        {"1 999 paragraphs", repeated("<p>x", blocks), false, blocks, blocks},
        {"2 000 paragraphs", repeated("<p>x", blocks + 1), true, blocks, blocks},
        // Past the tables' budgets the rest of the table is text, a paragraph a row.
        {"64 cells in a row", "<table><tr>" + repeated("<td>x", columns), false, columns, columns},
        {"65 cells in a row", "<table><tr>" + repeated("<td>x", columns + 1), true, columns + 1, columns + 1},
        {"25 rows of 20", "<table>" + repeated(qPrintable("<tr>" + repeated("<td>x", 20)), 25), false, 500, 500},
        {"26 rows of 20", "<table>" + repeated(qPrintable("<tr>" + repeated("<td>x", 20)), 26), true, 501, 539},
        {"two tables of 250 cells", repeated(qPrintable(grid250), 2), false, cells, cells},
        {"two tables of 250 cells and a third", repeated(qPrintable(grid250), 2) + "<table><tr><td>z</table>", true,
         cells + 1, cells + 1},
        {"a wide row after narrow ones", "<table>" + repeated("<tr><td>x", 10) + "<tr>" + repeated("<td>y", 50), true,
         -1, -1},
        {"2 000 pre lines", "<pre>" + repeated("x\n", lines - 1) + "x", false, 1, 2 * lines - 1},
        {"2 001 pre lines", "<pre>" + repeated("x\n", lines) + "x", true, 1, -1},
        {"2 001 lines of br", "<p>" + repeated("x<br>", lines) + "x", true, 1, -1},
        {"20 000 attributes", "<p" + attributes(attrs) + ">x", false, 1, 1},
        {"20 001 attributes over many tags", "<p>x" + repeated("<b a b c d>y</b>", attrs / 4) + "<i z>z", true, 1,
         -1},
        {"20 001 attributes after a comment ended by --!>", "<!-- c --!><p" + attributes(attrs + 1) + ">x", true, 0, 0},
        {"20 000 elements", "<html><body><p>" + repeated("<b>x</b>", elements - 3), false, 1, elements - 3},
        {"one long link on many spans", "<p><a href=\"https://e.org/" + QString(2000, 'l') + "\">" +
                                            repeated("<b>x</b>y", 5000), true, 1, -1},
        {"20 001 elements", "<html><body><p>" + repeated("<b>x</b>", elements - 2), true, 1, -1},
    };
    for (const Row &row : rows) {
        bool ok = false;
        // Going over a budget is no error: the call still succeeds, and truncated tells that
        // something was left out.
        const ReleaseNotesModel model = parsed(row.page, &ok);
        EXPECT_TRUE(ok) << row.name;
        EXPECT_EQ(model.truncated, row.cut) << row.name;
        if (row.blocks >= 0) {
            EXPECT_EQ(model.blocks.size(), row.blocks) << row.name;
        }
        if (row.chars >= 0) {
            EXPECT_EQ(textChars(model), row.chars) << row.name;
        }
        // Whatever the page, the model reads back.
        ReleaseNotesModel back;
        // Writer and reader must agree on the limits; otherwise a page cut exactly at a budget
        // would be parsed well and then refused on the way back.
        EXPECT_TRUE(brelReadReleaseNotesModel(brelReleaseNotesModelToBytes(model), back)) << row.name;
    }
    // The text of a table past the budget: its rows as paragraphs, cells apart by
    // blanks, what they hold (a table too) as text in a cell; the rest follows.
    EXPECT_EQ(describe(parsed("<table><tr>" + repeated("<td>x", columns - 1) +
                              "<td>w<td>y<td><p>z</p><tr><td>u<td><b>v</b><table><tr><td>n</table></table><p>after")),
              (repeated("td0.0 x | ", columns - 1) + "td0.0 w | p y z | p u *v* n | p after | (cut)").toStdString());
    // A page without any content is the one kind that fails here: parsing gives false, and the
    // byte form is empty rather than a valid model with no blocks.
    for (const char *empty : {"", "<!---->"}) {
        bool ok = true;
        parsed(QString::fromLatin1(empty), &ok);
        EXPECT_FALSE(ok) << empty;
        EXPECT_TRUE(brelReleaseNotesModelBytes(empty).isEmpty());
    }
}

TEST(ReleaseNotesModel, BytesRoundTrip)
{
    const QByteArray page = "<h2>New</h2><p>a <b>b</b> <a href=\"https://example.org/x\">link</a><ol><li>one<li><i>two"
                            "</i></ol><pre>p  q\nr</pre><table><tr><th>h<td>d<tr><td>e</table>";
    ReleaseNotesModel model;
    // The page is parsed twice, once into a model and once into bytes, so the comparison also
    // shows that both ways lead to the same result.
    ASSERT_TRUE(brelParseReleaseNotes(page, model));
    const QByteArray bytes = brelReleaseNotesModelBytes(page);
    ASSERT_FALSE(bytes.isEmpty());
    ReleaseNotesModel back;
    ASSERT_TRUE(brelReadReleaseNotesModel(bytes, back));
    EXPECT_TRUE(back.blocks == model.blocks);
    EXPECT_EQ(back.truncated, model.truncated);
    // Every cut of the bytes, and any byte more, is refused and leaves the model empty.
    for (int n = 0; n < bytes.size(); ++n) {
        // Starts as a full model, so finding it empty proves that the reader cleared it and did
        // not merely leave it alone.
        ReleaseNotesModel out = model;
        EXPECT_FALSE(brelReadReleaseNotesModel(bytes.left(n), out)) << n;
        EXPECT_TRUE(out.blocks.isEmpty()) << n;
    }
    // The reader wants the bytes to end exactly where the model does, so one trailing zero is
    // enough for a refusal.
    EXPECT_FALSE(brelReadReleaseNotesModel(bytes + '\0', back));
}

TEST(ReleaseNotesModel, UntrustedBytesAreRefused)
{
    // Turns hand-made blocks into bytes without the page parser, so they can hold values that no
    // page would give.
    auto bytesOf = [](const QVector<ReleaseNotesBlock> &blocks) {
        ReleaseNotesModel m;
        m.blocks = blocks;
        return brelReleaseNotesModelToBytes(m);
    };
    auto withSpan = [](ReleaseNotesBlock b, const QString &text, quint8 style, const QString &href) {
        b.spans.append({text, style, href});
        return b;
    };
    const ReleaseNotesBlock p = block(ReleaseNotesBlock::Paragraph, "x");
    // The smallest valid message, one paragraph "x", and the base of the damaged copies: four
    // magic bytes, version at offset 4, flags at 5, a four-byte block count from 6, then the
    // block. A change to the layout has to be followed in the offsets below.
    QByteArray good = bytesOf({p});
    QByteArray badMagic = good, badVersion = good, badFlags = good, hugeCount = good, hugeText = good;
    badMagic[0] = 'X';
    badVersion[4] = 2;
    badFlags[5] = 2;
    // Sets two of the four count bytes, so the message announces far more blocks than its few
    // bytes could hold.
    hugeCount[6] = char(0xff), hugeCount[7] = char(0xff);
    // The span's text length (after magic, version, flags, count, the block's 11 bytes and the style).
    for (int i = 0; i < 4; ++i)
        hugeText[4 + 2 + 4 + 11 + 1 + i] = char(0xff);
    QByteArray badUtf8 = good;
    // Four bytes follow the text, which puts its single byte fifth from the end. ff can't occur in
    // UTF-8.
    badUtf8[badUtf8.size() - 5] = char(0xff); // the text "x"
    QVector<ReleaseNotesBlock> tooMany(ReleaseNotesLimits::kMaxBlocks, p);
    // Five quarters of the limit: no block is too long alone, only their sum is.
    QVector<ReleaseNotesBlock> tooMuchText;
    for (int i = 0; i < 5; ++i)
        tooMuchText.append(block(ReleaseNotesBlock::Paragraph, QString(ReleaseNotesLimits::kMaxTextChars / 4, 'w')));
    // One cell in row 0 and 251 in row 1 are just 252 cells, but the grid they span is 2 * 251 =
    // 502, over the 500 allowed.
    QVector<ReleaseNotesBlock> wideGrid = {cell(0, 0, "a")}, wideRow, gridsTogether;
    for (int i = 0; i < 251; ++i)
        wideGrid.append(cell(0, 1, "b"));
    // The loop includes its limit, so the row gets 65 cells.
    for (int i = 0; i <= ReleaseNotesLimits::kMaxTableColumns; ++i)
        wideRow.append(cell(0, 0, "c"));
    // 501 cells, 250 to a table in rows of 50. Index 500 opens table 2 with a single cell, and
    // that one takes the sum over the limit although each grid alone is small.
    for (int i = 0; i <= ReleaseNotesLimits::kMaxTableCells; ++i)
        gridsTogether.append(cell(quint16(i / 250), quint16(i % 250 / 50), "d"));
    ReleaseNotesBlock manyLinkSpans = block(ReleaseNotesBlock::Paragraph, "");
    // Each link has 14 + 2000 characters, and 70 of them make 140 980, past 128 KiB (131 072). The
    // style alternates so that neighbouring spans differ.
    for (int i = 0; i < 70; ++i)
        manyLinkSpans = withSpan(manyLinkSpans, "x", quint8(i % 2), "https://e.org/" + QString(2000, 'l'));
    const QVector<ReleaseNotesBlock> manyLinks = {manyLinkSpans};
    // Each of these is a valid block but for one field, so a refusal can be put down to that
    // field.
    ReleaseNotesBlock kind9 = p, style16 = p, heading0 = block(ReleaseNotesBlock::Heading, "x", 0),
                      heading7 = block(ReleaseNotesBlock::Heading, "x", 7),
                      list9 = block(ReleaseNotesBlock::ListItem, "x", 9), tableInPara = p;
    kind9.kind = ReleaseNotesBlock::Kind(9);
    style16.spans[0].style = 16;
    tableInPara.table = 1;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"empty", QByteArray()},
        {"magic", badMagic},
        {"version", badVersion},
        {"flags", badFlags},
        {"block count 65 535", hugeCount},
        {"text length past the bytes", hugeText},
        {"invalid UTF-8", badUtf8},
        {"2 000 blocks", bytesOf(tooMany)},
        {"over 64 KiB of text", bytesOf(tooMuchText)},
        {"kind 9", bytesOf({kind9})},
        {"style 16", bytesOf({style16})},
        {"heading level 0", bytesOf({heading0})},
        {"heading level 7", bytesOf({heading7})},
        {"list level 9", bytesOf({list9})},
        {"table number on a paragraph", bytesOf({tableInPara})},
        {"empty span", bytesOf({withSpan(block(ReleaseNotesBlock::Paragraph, ""), "", 0, "")})},
        {"paragraph separator", bytesOf({block(ReleaseNotesBlock::Paragraph, QString("a") + QChar(0x2029) + "b")})},
        {"carriage return", bytesOf({block(ReleaseNotesBlock::Paragraph, "a\rb")})},
        {"frame character", bytesOf({block(ReleaseNotesBlock::Paragraph, QString("a") + QChar(0xfdd0))})},
        {"object character", bytesOf({block(ReleaseNotesBlock::Paragraph, QString("a") + QChar(0xfffc))})},
        {"2 001 lines", bytesOf({block(ReleaseNotesBlock::Pre, repeated("x\n", ReleaseNotesLimits::kMaxPreLines))})},
        {"http link", bytesOf({withSpan(block(ReleaseNotesBlock::Paragraph, ""), "x", 0, "http://e.org/")})},
        {"link with user", bytesOf({withSpan(block(ReleaseNotesBlock::Paragraph, ""), "x", 0, "https://u@e.org/")})},
        {"link not normalised",
         bytesOf({withSpan(block(ReleaseNotesBlock::Paragraph, ""), "x", 0, "https://e.org/a b")})},
        {"long link", bytesOf({withSpan(block(ReleaseNotesBlock::Paragraph, ""), "x", 0,
                                        "https://e.org/" + QString(ReleaseNotesLimits::kMaxHrefChars, 'a'))})},
        {"cells skip a row", bytesOf({cell(0, 0, "a"), cell(0, 2, "b")})},
        {"table starts at row 1", bytesOf({cell(0, 1, "a")})},
        {"table numbers go down", bytesOf({cell(1, 0, "a"), p, cell(0, 0, "b")})},
        {"grid over 500 cells", bytesOf(wideGrid)},
        {"row over 64 cells", bytesOf(wideRow)},
        {"grids over 500 cells together", bytesOf(gridsTogether)},
        {"links over 128 KiB", bytesOf(manyLinks)},
    };
    ReleaseNotesModel out;
    EXPECT_TRUE(brelReadReleaseNotesModel(good, out));
    // What must be accepted, as a counterpart to the refusals: a cell may be empty, and table
    // numbers may jump from 0 to 3 as long as they rise. Row numbers may not skip, as a row
    // further up shows.
    EXPECT_TRUE(brelReadReleaseNotesModel(bytesOf({cell(0, 0, "a"), cell(0, 0, ""), cell(0, 1, "b"), p,
                                                   cell(3, 0, "c")}),
                                          out));
    for (const auto &row : rows) {
        // Filled before each call, so that an empty model afterwards is the reader's doing.
        out.blocks = {p};
        EXPECT_FALSE(brelReadReleaseNotesModel(row.bytes, out)) << row.name;
        EXPECT_TRUE(out.blocks.isEmpty()) << row.name;
    }
}

TEST(ReleaseNotesDocument, BuiltFromTheModelWithItsStructure)
{
    ReleaseNotesModel model;
    ASSERT_TRUE(brelParseReleaseNotes("<h2>New</h2><p>a <b>b</b> <a href=\"https://example.org/x\">link</a>"
                                      "<ol><li>one<li>two</ol><ul><li>u</ul><pre>p  q</pre>"
                                      "<table><tr><th>h<td>d<tr><td>e</table><p>end",
                                      model));
    QTextDocument document;
    buildReleaseNotesDocument(model, document);
    EXPECT_FALSE(document.isUndoRedoEnabled());
    QStringList texts;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        texts << b.text();
    // The first empty text is the block ahead of the table. The second is the fourth cell of the 2
    // by 2 grid, which the page never gave. "end" follows the table directly.
    EXPECT_EQ(texts, (QStringList{"New", "a b link", "one", "two", "u", "p  q", "", "h", "d", "e", "", "end"}));
    QTextBlock b = document.begin();
    EXPECT_EQ(b.blockFormat().headingLevel(), 2);
    b = b.next();
    bool bold = false, linked = false;
    // A change of format starts a new fragment, so "b" and "link" are fragments of their own and
    // the flags gather what is found across the paragraph.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        bold = bold || (it.fragment().text() == "b" && f.fontWeight() == QFont::Bold);
        linked = linked || (it.fragment().text() == "link" && f.isAnchor() && f.anchorHref() == "https://example.org/x");
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(linked);
    const QTextBlock one = b.next(), two = one.next(), u = two.next(), pre = u.next();
    ASSERT_TRUE(one.textList() && u.textList());
    // Qt hands out one QTextList object per list, so equal pointers mean that both items belong to
    // the same list and are numbered on, and the bullet item must have another.
    EXPECT_EQ(one.textList(), two.textList());
    EXPECT_NE(one.textList(), u.textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(u.textList()->format().style(), QTextListFormat::ListDisc);
    // Preformatted lines must not be wrapped by the layout, so their length has to be bounded when
    // the document is built.
    EXPECT_TRUE(pre.blockFormat().nonBreakableLines());
    int deepest = 0;
    EXPECT_EQ(tablesIn(document.rootFrame(), 0, &deepest), 1);
    const auto tables = document.rootFrame()->childFrames();
    ASSERT_EQ(tables.size(), 1);
    auto *table = qobject_cast<QTextTable *>(tables[0]);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // The header cell was in row 0 and "e" opens row 1, so this checks that the model's row
    // numbers arrive in the grid.
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), "e");
}

TEST(ReleaseNotesDocument, BudgetsBreakAndCut)
{
    const int lines = ReleaseNotesLimits::kMaxPreLines;
    // These three lie outside the basic plane, so each takes two QChars, and a break placed by
    // QChar count could fall inside one.
    const char *emoji = "\U0001F600", *cjk = "\U00020000", *math = "\U0001D400";
    // family is three emoji held together by two joiners: 8 QChars that show as one picture.
    // accented is a letter with two combining marks. Neither may be torn apart by a break.
    const char *family = "\U0001F468\u200D\U0001F469\u200D\U0001F467", *accented = "e\u0301\u0323";
    struct Row
    {
        const char *name;
        QVector<ReleaseNotesBlock> blocks;
        bool truncated;
        bool cut;
        // Both are compared for equality and not as upper bounds, so a break that comes too early
        // fails as well as one that comes too late.
        int word, line;    // longest run without a break, longest line; -1 any
        bool whole = true; // every break between grapheme clusters
    } rows[] = {
        {"a 60 000-character word", {block(ReleaseNotesBlock::Paragraph, QString(60000, 'w'))}, false, false,
         ReleaseNotesLimits::kWordBreakChars, -1},
        {"a pre line of 1 000 characters", {block(ReleaseNotesBlock::Pre, QString(1000, 'p'))}, false, false, -1,
         ReleaseNotesLimits::kPreLineChars},
        {"2 000 pre lines", {block(ReleaseNotesBlock::Pre, repeated("x\n", lines - 1) + "x")}, false, false, -1, 1},
        {"2 000 pre lines and a long one",
         {block(ReleaseNotesBlock::Pre, repeated("x\n", lines - 1) + QString(201, 'y'))}, false, true, -1, -1},
        {"a cut model", {block(ReleaseNotesBlock::Paragraph, "x")}, true, true, -1, -1},
        {"1 999 blocks", QVector<ReleaseNotesBlock>(ReleaseNotesLimits::kMaxBlocks - 1,
                                                    block(ReleaseNotesBlock::Paragraph, "x")),
         false, false, -1, -1},
        // Breaks count code points and fall between whole characters.
        {"a word of 1 000 emoji", {block(ReleaseNotesBlock::Paragraph, repeated(emoji, 1000))}, false, false,
         ReleaseNotesLimits::kWordBreakChars, -1},
        {"79 letters and astral ones", {block(ReleaseNotesBlock::Paragraph, QString(79, 'a') + repeated(cjk, 300))},
         false, false, ReleaseNotesLimits::kWordBreakChars, -1},
        {"a pre line of 1 000 astral letters", {block(ReleaseNotesBlock::Pre, "p" + repeated(math, 1000))}, false,
         false, -1, ReleaseNotesLimits::kPreLineChars},
        {"emoji joined by ZWJ after a letter", {block(ReleaseNotesBlock::Paragraph, "a" + repeated(family, 300))},
         false, false, -1, -1},
        {"letters with two marks each", {block(ReleaseNotesBlock::Paragraph, repeated(accented, 300))}, false, false,
         -1, -1},
        {"one cluster of 1 000 marks", {block(ReleaseNotesBlock::Paragraph, "e" + QString(1000, QChar(0x301)))}, false,
         false, ReleaseNotesLimits::kWordBreakChars + ReleaseNotesLimits::kClusterSlackChars, -1, false},
        {"astral letters past a block's length", {block(ReleaseNotesBlock::Paragraph, "a" + repeated(emoji, 9000))},
         false, false, -1, -1},
    };
    for (const Row &row : rows) {
        ReleaseNotesModel model;
        model.blocks = row.blocks;
        model.truncated = row.truncated;
        // The models are valid ones, as a worker could send them.
        ASSERT_TRUE(brelReadReleaseNotesModel(brelReleaseNotesModelToBytes(model), model)) << row.name;
        QTextDocument document;
        buildReleaseNotesDocument(model, document);
        EXPECT_LE(document.blockCount(), ReleaseNotesLimits::kMaxBlocks) << row.name;
        // Compared as two truths: the closing line must be present when a cut is expected and
        // absent when not.
        EXPECT_EQ(lastBlockText(document) == releaseNotesCutText(), row.cut) << row.name;
        Runs runs;
        int lineCount = 0;
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
            const Runs r = runsOf(b.text());
            runs.word = std::max(runs.word, r.word);
            runs.line = std::max(runs.line, r.line);
            // n separators divide n + 1 lines.
            lineCount = std::max(lineCount, int(b.text().count(QChar(0x2028))) + 1);
        }
        EXPECT_LE(lineCount, lines) << row.name;
        for (QTextBlock b = document.begin(); b.isValid() && row.whole; b = b.next())
            EXPECT_EQ(splitIn(b.text()), QString()) << row.name;
        if (row.word >= 0) {
            EXPECT_EQ(runs.word, row.word) << row.name;
        }
        if (row.line >= 0) {
            EXPECT_EQ(runs.line, row.line) << row.name;
        }
    }
    // Tables within the budgets together (cells over all of them, columns of a row);
    // a table past them is cut before it.
    const int cells = ReleaseNotesLimits::kMaxTableCells, columns = ReleaseNotesLimits::kMaxTableColumns;
    ReleaseNotesModel wide;
    wide.blocks = {block(ReleaseNotesBlock::Paragraph, "before")};
    // With 500 cells, i / 250 gives tables 0 and 1, and i % 250 / 50 gives rows 0 to 4, so two
    // grids of 5 by 50 meet the limit exactly.
    for (int i = 0; i < cells; ++i)
        wide.blocks.append(cell(quint16(i / (cells / 2)), quint16(i % (cells / 2) / 50), "c"));
    QTextDocument document;
    buildReleaseNotesDocument(wide, document);
    int deepest = 0;
    EXPECT_EQ(tablesIn(document.rootFrame(), 0, &deepest), 2);
    EXPECT_NE(lastBlockText(document), releaseNotesCutText());
    wide.blocks.append(block(ReleaseNotesBlock::Paragraph, "after"));
    wide.truncated = true;
    // The same document is used again: building replaces what was in it, so the counts below
    // belong to the latest model alone.
    buildReleaseNotesDocument(wide, document);
    EXPECT_EQ(lastBlockText(document), releaseNotesCutText());
    EXPECT_TRUE(document.toPlainText().contains("after"));
    ReleaseNotesModel past = wide;
    // Cleared so that the closing line can only come from the builder's own check of the tables
    // and not from the model's flag.
    past.truncated = false;
    past.blocks.append(cell(2, 0, "third"));
    ReleaseNotesModel row;
    for (int i = 0; i <= columns; ++i)
        row.blocks.append(cell(0, 0, "r"));
    for (const ReleaseNotesModel &model : {past, row}) {
        buildReleaseNotesDocument(model, document);
        // The size tells the two models apart: past has 503 blocks and keeps its first two tables,
        // while row has exactly 65, which is not more than columns + 1, and keeps none.
        EXPECT_EQ(tablesIn(document.rootFrame(), 0, &deepest), model.blocks.size() > columns + 1 ? 2 : 0);
        EXPECT_EQ(lastBlockText(document), releaseNotesCutText());
    }
}

TEST_F(NotesFixture, ResourcesAreAnsweredEmptyWhateverTheUrl)
{
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QTextBrowser *browser = window.releaseNotesBrowser();
    const QStringList urls = {"file:///dev/zero", "/dev/zero", fifo, "file://" + fifo, png, "big.png",
                              ":/res/images/okay_icon.png", "qrc:/res/images/okay_icon.png", "file://" + css, css,
                              "https://127.0.0.1:1/x.png", "data:image/png;base64,AAAA"};
    // Started before the first request, so an opening of the FIFO at any point of the test is
    // noticed.
    FifoWatch watch(fifo);
    for (const QString &url : urls)
        for (int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                         int(QTextDocument::StyleSheetResource), int(QTextDocument::UserResource)})
            EXPECT_TRUE(answeredEmpty(browser, type, QUrl(url))) << url.toStdString() << " type " << type;

    // The browser's own document, given the raw markup: Qt asks, gets the blank
    // answers and reads nothing itself.
    browser->resize(500, 400);
    // Raw markup is set here without the parser, so the browser's own answers are the only thing
    // between these tags and the files.
    browser->setHtml("<html><head><link rel=\"stylesheet\" href=\"" + css + "\"></head><body><h1>Red?</h1>"
                     "<img src=\"" + png + "\"><img src=\"file://" + png + "\"><img src=\"" + fifo + "\">"
                     "<img src=\":/res/images/okay_icon.png\"><img src=\"file:///dev/zero\"></body></html>");
    browser->show();
    // Asking for the size forces the whole layout now, and with it Qt's requests for the pictures.
    browser->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    const DocumentImages images = imagesIn(browser->document());
    // The image tags are still in the document; only what they load is blank.
    EXPECT_EQ(images.count, 5);
    EXPECT_LE(images.largest.width(), 1);
    EXPECT_LE(images.largest.height(), 1);
    EXPECT_NE(firstTextColour(browser->document()), QColor(Qt::red));
    // A heading at 80 points, or a picture 100 pixels high, would make the page taller than this.
    EXPECT_LT(browser->document()->documentLayout()->documentSize().height(), 100);
    EXPECT_TRUE(watch.stop()) << "the FIFO was opened";
    EXPECT_TRUE(watch.unopened());
}

TEST_F(NotesFixture, HostilePagesReachTheWindowBounded)
{
    // Fonts, TLS and the first window cost once; the rows measure what a page adds.
    serve("<h1>Warm-up</h1>");
    {
        // The scope ends this window before the first row, so its memory is not counted against a
        // page.
        BrelCheckForUpdate window(server.url("/updater.xml"));
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }));
    }
    for (const Page &page : hostilePages()) {
        SCOPED_TRACE(page.name);
        serve(page.html.toUtf8());
        FifoWatch watch(fifo);
        QCoreApplication::processEvents();
        // The base is read before the peak is reset. VmHWM then starts near it, and the difference
        // later is what this page needed at its worst moment, even if the memory has been freed by
        // then.
        const long rssBeforeKb = statusKb("VmRSS:");
        resetPeakRss();
        {
            BrelCheckForUpdate window(server.url("/updater.xml"));
            window.start();
            // Allows 30 s because this test is about memory and access to files; the time limit
            // has a test of its own.
            ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }, 30000));
            QTextBrowser *browser = window.releaseNotesBrowser();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.releaseNotesGroup()->isVisible());
            // Forces the layout before the memory is read, so its cost is part of the growth.
            EXPECT_GT(browser->document()->documentLayout()->documentSize().height(), 0);
            if (page.shown) {
                EXPECT_TRUE(browser->toPlainText().startsWith("Changes"));
            } else {
                EXPECT_EQ(browser->toPlainText(), "The release notes couldn't be shown.");
            }
            // The parser has removed the image tags themselves, unlike in the test with raw
            // markup, where five blank ones remain.
            EXPECT_EQ(imagesIn(browser->document()).count, 0);
            for (const QString &url : page.urls)
                for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::StyleSheetResource)})
                    EXPECT_TRUE(answeredEmpty(browser, type, QUrl(url))) << url.toStdString();
            EXPECT_NE(firstTextColour(browser->document()), QColor(Qt::red));
            const long growthKb = statusKb("VmHWM:") - rssBeforeKb;
            EXPECT_LT(growthKb, 16 * 1000) << "peak RSS growth " << growthKb << " KB";
        }
        // Checked after the window is gone, so an opening during its destruction counts too.
        EXPECT_TRUE(watch.stop()) << "the FIFO was opened";
        EXPECT_TRUE(watch.unopened());
    }
    // Whatever the page, the user must not be met by a message box about it.
    EXPECT_TRUE(boxes.isEmpty());
}

namespace {

// The largest gap between two turns of a 5 ms timer on this (the GUI) thread.
class GapWatch
{
public:
    GapWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // The clock starts ahead of the timer, so the time to the first turn is measured as well.
        m_since.start();
        m_timer.start();
    }
    qint64 largestMs()
    {
        // Counts the gap still open since the last turn. Without this, a long block just before
        // the call would be missed, because the timer had no chance to fire after it.
        tick();
        return m_largest;
    }

private:
    void tick()
    {
        m_largest = std::max(m_largest, m_since.elapsed());
        m_since.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

} // namespace

// Each page at start-up: the window (or our line) within 1 s of the check, the GUI
// thread never away for 200 ms, and every budget kept. The parse goes through the
// window's seam: in a worker of the file service, as the program parses, and in
// this process; a seam that takes too long shows our line in time.
TEST_F(NotesFixture, EveryPageReachesTheWindowInASecondAtStartUp)
{
    using Row = qvtest::NotesPage;
    QList<Row> rows;
    // The pages of the other test, taken over as rows that must be shown whole; the four largest
    // structures are then marked as cut.
    for (const Page &page : hostilePages())
        rows.append({page.name, page.html.toUtf8(), Row::Notes});
    rows[5].shown = Row::Cut; // 10 000 nested tables: past the element budget
    rows[6].shown = Row::Cut; // 100 000 unclosed b
    rows[7].shown = Row::Cut; // 10 000 nested lists
    rows[8].shown = Row::Cut; // 100 000-cell row
    rows += qvtest::notesLayoutPages();
    const Row endless = qvtest::notesEndlessAttributesPage();
    // Keeps the pages at or below 1 MiB, so the time measured comes from their structure and not
    // from sheer size.
    for (const Row &r : rows + QList<Row>{endless})
        EXPECT_LE(r.html.size(), 1 << 20) << r.name;

    // A seam gets the page, fills the model's bytes and must call started() when its parse really
    // begins, because the deadline runs from that call and not from the request.
    const BrelCheckForUpdate::ParseSeam inProcess = [](const QByteArray &page, QByteArray &model,
                                                       const std::function<void()> &started) {
        started();
        return brelParseReleaseNotesInProcess(page, model);
    };
    const BrelCheckForUpdate::ParseSeam inWorker = [](const QByteArray &page, QByteArray &model,
                                                      const std::function<void()> &started) {
        return TVX::zelFsParseReleaseNotes(page, BrelCheckForUpdate::notesParseDeadlineMs, model, started);
    };
    // A seam that answers late, as a worker that runs out its deadline would.
    auto slowSeam = [inProcess](const QByteArray &page, QByteArray &model, const std::function<void()> &started) {
        started();
        // Three seconds are well past the second allowed, so the window has to give up on the seam
        // and show its line while this thread still sleeps.
        QThread::msleep(3000);
        // started() has been called already, so the inner parse gets an empty function.
        return inProcess(page, model, [] {});
    };
    auto failingSeam = [](const QByteArray &, QByteArray &model, const std::function<void()> &started) {
        started();
        // The seam claims success with bytes that end too early, so the window has to check what
        // it receives and can't rely on the result alone.
        model = "QVRN\x01"; // what a worker killed mid-reply could leave
        return true;
    };

    serve("<h1>Warm-up</h1>");
    {
        BrelCheckForUpdate window(server.url("/updater.xml"));
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }));
    }
    struct Run
    {
        Row row;
        BrelCheckForUpdate::ParseSeam seam;
        const char *where;
    };
    QList<Run> runs;
    runs.append({{"a slow seam", "<h1>Changes</h1>", Row::Unavailable}, slowSeam, "seam"});
    runs.append({{"a seam giving broken bytes", "<h1>Changes</h1>", Row::Unavailable}, failingSeam, "seam"});
    for (const Row &r : rows)
        runs.append({r, inWorker, "worker"});
    // The same pages again without a worker, so that a failure in one half only points at the file
    // service or at the parser.
    for (const Row &r : rows)
        runs.append({r, inProcess, "in process"});
    // Last: in this process its parse runs on for a minute after our line.
    runs.append({endless, inWorker, "worker"});
    runs.append({endless, inProcess, "in process"});
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string(run.row.name) + ", " + run.where);
        serve(run.row.html);
        // Timed on a shared machine: a row that misses a target gets a second try; a
        // slow build or layout misses both.
        qint64 shownMs = 0, gapMs = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Hook and setting come before the window is built, since its constructor starts the
            // check and would otherwise run without them.
            BrelCheckForUpdate::parseReleaseNotes = run.seam;
            QSettings().setValue("CheckForUpdate/CheckOnStartup", true);
            // Created before the window, so the time its constructor holds the thread is part of
            // the largest gap.
            GapWatch gaps;
            QElapsedTimer clock;
            clock.start();
            BrelCheckForUpdate window(server.url("/updater.xml")); // the start-up check
            ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }, 10000));
            shownMs = clock.elapsed();
            QTextBrowser *browser = window.releaseNotesBrowser();
            // Layout, painting and pending events are forced here so that their cost falls into
            // the gap read below; left to later they would go unmeasured.
            browser->document()->documentLayout()->documentSize();
            window.repaint();
            QCoreApplication::processEvents();
            gapMs = gaps.largestMs();
            BrelCheckForUpdate::parseReleaseNotes = nullptr;
            QSettings().setValue("CheckForUpdate/CheckOnStartup", false);

            QTextDocument *document = browser->document();
            EXPECT_FALSE(document->isUndoRedoEnabled());
            const QString text = document->toPlainText();
            switch (run.row.shown) {
            case Row::Notes:
                EXPECT_TRUE(text.startsWith("Changes")) << text.left(80).toStdString();
                EXPECT_NE(lastBlockText(*document), releaseNotesCutText());
                break;
            case Row::Cut:
                EXPECT_TRUE(text.startsWith("Changes")) << text.left(80).toStdString();
                EXPECT_EQ(lastBlockText(*document), releaseNotesCutText());
                break;
            // This page may end either way: the parser reaches a budget in time and the notes are
            // cut, or the deadline comes first and our line is shown. Part of a page without the
            // closing line is accepted in neither case.
            case Row::CutOrLate:
                if (text != releaseNotesUnavailableText()) {
                    EXPECT_TRUE(text.startsWith("Changes")) << text.left(80).toStdString();
                    EXPECT_EQ(lastBlockText(*document), releaseNotesCutText());
                }
                break;
            case Row::Unavailable:
                EXPECT_EQ(text, releaseNotesUnavailableText());
                break;
            }
            EXPECT_LE(document->blockCount(), ReleaseNotesLimits::kMaxBlocks);
            // Twice the text budget leaves room for the separators and break characters that the
            // builder adds to the text.
            EXPECT_LE(document->characterCount(), 2 * ReleaseNotesLimits::kMaxTextChars);
            int deepest = 0;
            tablesIn(document->rootFrame(), 0, &deepest);
            EXPECT_LE(deepest, 1);
            for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
                const Runs r = runsOf(b.text());
                // A block isn't asked whether it is preformatted, so the larger of the two limits
                // applies, plus the slack for clusters that can't be broken sooner.
                EXPECT_LE(r.word, std::max(ReleaseNotesLimits::kWordBreakChars, ReleaseNotesLimits::kPreLineChars) +
                                      ReleaseNotesLimits::kClusterSlackChars);
                EXPECT_LE(int(b.text().count(QChar(0x2028))), ReleaseNotesLimits::kMaxPreLines - 1);
                EXPECT_EQ(splitIn(b.text()), QString()) << "a character split";
            }
            int cells = 0;
            for (QTextFrame *frame : document->rootFrame()->childFrames())
                if (QTextTable *table = qobject_cast<QTextTable *>(frame)) {
                    // Rows times columns counts empty places of the grid too, just as the budget
                    // does.
                    cells += table->rows() * table->columns();
                    EXPECT_LE(table->columns(), ReleaseNotesLimits::kMaxTableColumns);
                }
            EXPECT_LE(cells, ReleaseNotesLimits::kMaxTableCells);
            // The delay before the check, 10 ms here, is added to the second allowed. Only timing
            // earns another try: the checks of the content above have already been made for this
            // attempt.
            if (shownMs < 1000 + BrelCheckForUpdate::checkDelayMs && gapMs <= 200)
                break;
        }
        // Judges the last attempt, which is the first one when that met both targets.
        EXPECT_LT(shownMs, 1000 + BrelCheckForUpdate::checkDelayMs);
        EXPECT_LE(gapMs, 200);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// The file service takes one request at a time: a second check's parse waits for
// the first one's, and a parse for a running import. The parse's deadline counts
// from when it starts, so a good page waiting its turn is shown.
TEST_F(NotesFixture, AParseWaitingItsTurnShowsTheNotes)
{
    serve("<h1>Changes</h1><p>Faster imports.");
    const QString notes = "Changes\nFaster imports.";

    // Two checks 300 ms apart, each parse 600 ms of the 700 allowed, one at a time
    // (static: the parse threads are detached).
    static std::mutex oneAtATime;
    // The second parse is asked for at about 300 ms, gets the lock at 600 and ends at 1200.
    // Counted from the request that is 900 ms and too late; counted from started(), called only
    // once the lock is held, it is 600 and in time.
    BrelCheckForUpdate::parseReleaseNotes = [](const QByteArray &page, QByteArray &model,
                                               const std::function<void()> &started) {
        std::lock_guard<std::mutex> hold(oneAtATime);
        started();
        QThread::msleep(600);
        return brelParseReleaseNotesInProcess(page, model);
    };
    {
        BrelCheckForUpdate window(server.url("/updater.xml"));
        int offers = 0;
        QObject::connect(&window, &BrelCheckForUpdate::updateAvailable, [&offers] { ++offers; });
        window.start();
        // The window is given as context, so the call is dropped if the window is gone before the
        // 300 ms are over.
        QTimer::singleShot(300, &window, &BrelCheckForUpdate::start);
        ASSERT_TRUE(updatetest::waitFor([&] { return offers > 0; }, 10000));
        // Both parses are over by now; nothing else may follow.
        updatetest::waitFor([] { return false; }, 1500);
        EXPECT_EQ(window.releaseNotesBrowser()->toPlainText().toStdString(), notes.toStdString());
        // The two checks together may lead to one offer only, even though both parses run to their
        // end.
        EXPECT_EQ(offers, 1);
    }

    // An import holds the service for 1.5 s; the parse in its worker waits.
    BrelCheckForUpdate::parseReleaseNotes = [](const QByteArray &page, QByteArray &model,
                                               const std::function<void()> &started) {
        return TVX::zelFsParseReleaseNotes(page, BrelCheckForUpdate::notesParseDeadlineMs, model, started);
    };
    // Set on the import's thread and read on this one, hence atomic. It is declared before import,
    // so it still exists when that thread is joined.
    std::atomic<bool> holding{false};
    const std::string missing = qvtest::makeTempDir("import").toStdString() + "/missing.stl";
    // Joins when it goes out of scope. A failed ASSERT returns from the test at once, and a plain
    // std::thread still running would then end the program.
    struct Joined
    {
        std::thread thread;
        ~Joined() { thread.join(); }
    } import{std::thread([&holding, missing] {
        TVX::zelFsOutcome outcome;
        // The callback runs while the import has the service, so sleeping in it keeps the service
        // busy. The file doesn't exist, so the import itself adds no real work.
        TVX::zelFsReadMesh(missing, outcome, [&holding] {
            holding = true;
            QThread::msleep(1500);
        });
    })};
    // Waits until the import holds the service; without this the parse might get in first and have
    // nothing to wait for.
    ASSERT_TRUE(updatetest::waitFor([&] { return bool(holding); }, 20000));
    {
        BrelCheckForUpdate window(server.url("/updater.xml"));
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }, 10000));
        EXPECT_EQ(window.releaseNotesBrowser()->toPlainText().toStdString(), notes.toStdString());
    }
    EXPECT_TRUE(boxes.isEmpty());
}

// A parse thread lives no longer than the parse's deadline and a short slack, even
// when the service takes the request and never answers (the wait of a file's read
// would be a minute and more).
TEST(ReleaseNotesParse, AServiceThatNeverAnswersIsWaitedForOnlyPastTheDeadline)
{
    const QString silent = qvtest::writeFile(qvtest::makeTempDir("silent") + "/silent-service",
                                             "#!/bin/sh\nexec sleep 60\n");
    // The script is run as a program, so its owner needs the right to execute it.
    ASSERT_TRUE(QFile::setPermissions(silent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TVX::zelFileService &service = TVX::zelFileService::instance();
    service.setExecutable(silent.toStdString());
    QElapsedTimer clock;
    clock.start();
    QByteArray model;
    bool started = false;
    const bool ok = TVX::zelFsParseReleaseNotes("<p>x", 300, model, [&started] { started = true; });
    const qint64 waitedMs = clock.elapsed();
    // Cleared ahead of the checks, because the service is one object shared by the whole process
    // and later tests use it.
    service.setExecutable(std::string());
    EXPECT_FALSE(ok);
    // The request was taken up, so the wait measured is the one for an answer and not a failure to
    // start.
    EXPECT_TRUE(started);
    // At least the 300 ms deadline must pass, or the parse gave up early. The upper bound of 5300
    // ms stays far below the script's 60 s, so the end can't come from the script finishing.
    EXPECT_GE(waitedMs, 300);
    EXPECT_LT(waitedMs, 300 + 5000);
}
