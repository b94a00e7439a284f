// Release notes from a hostile server: the bounded subset the browser is given, and
// the window showing pages that name files, devices, FIFOs and resources or nest
// without end.
#include "update/brelcheckforupdate.h"
#include "update/brelreleasenotes.h"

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

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static void initUpdateResources()
{
    Q_INIT_RESOURCE(update);
}

using namespace BRELLIK_NAMESPACE;

namespace {

QString repeated(const char *piece, int times)
{
    QString s;
    s.reserve(int(strlen(piece)) * times);
    for (int i = 0; i < times; ++i)
        s += QLatin1String(piece);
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

// Deepest nesting of the elements in our own output (always well-formed, no void tag but br).
int depthOf(const QString &html)
{
    int depth = 0, deepest = 0;
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z0-9]+)"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2) == QLatin1String("br"))
            continue;
        depth += m.captured(1).isEmpty() ? 1 : -1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

QString bounded(const QString &page, bool *ok)
{
    return boundedReleaseNotes(page.toUtf8(), ok);
}

long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + strlen(key));
    return -1;
}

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
    ~FifoWatch() { stop(); }
    // Stops watching; true when nobody ever had the FIFO open for reading.
    bool stop()
    {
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

QColor firstTextColour(QTextDocument *document)
{
    const QTextBlock block = document->begin();
    return block.begin().atEnd() ? QColor() : block.begin().fragment().charFormat().foreground().color();
}

// A resource answer that stops Qt from loading the resource itself: for pictures
// one blank pixel, for everything else empty bytes; never a null value.
bool answeredEmpty(QTextBrowser *browser, int type, const QUrl &url)
{
    const QVariant answer = browser->loadResource(type, url);
    if (answer.isNull())
        return false;
    if (type == QTextDocument::ImageResource) {
        const QImage image = answer.value<QImage>();
        return !image.isNull() && image.width() <= 1 && image.height() <= 1 && qAlpha(image.pixel(0, 0)) == 0;
    }
    return answer.type() == QVariant::ByteArray && answer.toByteArray().isEmpty();
}

struct Page
{
    const char *name;
    QString html;
    QStringList urls; // resources it names
    bool shown;       // the notes are shown, else our line
};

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
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        png = dir + "/big.png";
        QImage big(200, 100, QImage::Format_RGB32);
        big.fill(Qt::red);
        ASSERT_TRUE(big.save(png));
        css = qvtest::writeFile(dir + "/red.css", "h1 { color: #ff0000; font-size: 80pt; }");
        ASSERT_TRUE(QFile::exists(":/res/images/okay_icon.png"));

        BrelCheckForUpdate::checkDelayMs = 10;
        BrelCheckForUpdate::execMessageBox = [this](QMessageBox &box) {
            boxes.append(box.text());
            return int(QMessageBox::Ok);
        };
        BrelCheckForUpdate::openUrl = [](const QUrl &) { return true; };
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
    }

    void TearDown() override
    {
        BrelCheckForUpdate::execMessageBox = nullptr;
        BrelCheckForUpdate::openUrl = nullptr;
        BrelCheckForUpdate::checkDelayMs = 1000;
    }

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
            {"100 000-cell row", head + "<table><tr>" + repeated("<td>x", 100000), {}, false},
        };
    }
};

} // namespace

TEST(ReleaseNotesBounds, AllowListedTagsKeptEverythingElseDropped)
{
    struct Row
    {
        const char *name, *page, *html;
    } rows[] = {
        {"headings", "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>",
         "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>"},
        {"emphasis and code",
         "<p>a <b>b</b> <strong>s</strong> <i>i</i> <em>e</em> <u>u</u> <code>c</code><br>z</p>",
         "<p>a <b>b</b> <strong>s</strong> <i>i</i> <em>e</em> <u>u</u> <code>c</code><br>z</p>"},
        {"lists", "<ul><li>1<li>2</ul><ol><li>3</ol>", "<ul><li>1</li><li>2</li></ul><ol><li>3</li></ol>"},
        {"pre keeps its spaces", "<pre>  x\n  y</pre>", "<pre>  x\n  y</pre>"},
        {"simple table", "<table border=1><tr><th>h<td>d</table>",
         "<table><tr><th>h</th><td>d</td></tr></table>"},
        {"table parts flattened, stray text dropped", "<table>t<tbody><tr>r<td>d</td></tr></tbody><caption>c</caption></table>",
         "<table><tr><td>d</td></tr></table>"},
        {"orphan rows, cells and items are text", "<tr><td>a</td></tr><li>b", "ab"},
        {"attributes dropped",
         "<h1 class=x id=y style=\"color:red\" onclick=\"alert(1)\">T</h1><p dir=rtl align=center>p</p>",
         "<h1>T</h1><p>p</p>"},
        {"https link kept with its target only",
         "<a href=\" https://example.org/a?b=1&amp;c=\" title=t target=_self name=n>ok</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=\">ok</a>"},
        {"other links lose their tag",
         "<p><a href=\"http://e.org\">http</a> <a href=\"file:///etc/passwd\">file</a> "
         "<a href=\"javascript:alert(1)\">js</a> <a href=\"/relative\">rel</a> <a href=\"https://u:p@e.org\">user</a> "
         "<a name=\"top\">anchor</a> <a href=\"https://\">empty</a>",
         "<p>http file js rel user anchor empty</p>"},
        {"unknown and dangerous elements",
         "<head><title>T</title><style>p{}</style><script>alert(1)</script></head><body><div><span>s</span></div>"
         "<img src=\"file:///dev/zero\"><iframe src=x></iframe><object data=x></object>"
         "<link rel=stylesheet href=x.css><!-- c --><?pi x?><script>x()</script><template><b>t</b></template>",
         "s"},
        {"text escaped", "<p>&lt;img src=&quot;x&quot;&gt; &amp;amp; \"q\" &#x3C;b&#x3E;</p>",
         "<p>&lt;img src=&quot;x&quot;&gt; &amp;amp; &quot;q&quot; &lt;b&gt;</p>"},
        {"plain text", "just text", "<p>just text</p>"},
    };
    for (const Row &row : rows) {
        bool ok = false;
        EXPECT_EQ(bounded(QString::fromUtf8(row.page), &ok), QString::fromUtf8(row.html)) << row.name;
        EXPECT_TRUE(ok) << row.name;
    }
}

TEST(ReleaseNotesBounds, NestingFlattenedPast16Levels)
{
    struct Row
    {
        const char *name;
        QString page;
        int depth; // of the output
        QString text;
    } rows[] = {
        {"40 nested b", repeated("<b>", 40) + "deep", 16, "deep"},
        {"16 nested b stay", repeated("<b>", 16) + "deep", 16, "deep"},
        {"20 nested tables stay whole", repeated("<table><tr><td>", 20) + "deep", 15, "deep"},
        {"20 nested lists stay whole", repeated("<ul><li>", 20) + "deep", 16, "deep"},
        {"10 000 nested tables", repeated("<table><tr><td>", 10000) + "deep", 15, ""},
        {"100 000 unclosed b", repeated("<b>", 100000) + "deep", 16, ""},
    };
    for (const Row &row : rows) {
        bool ok = false;
        const QString html = bounded(row.page, &ok);
        EXPECT_TRUE(ok) << row.name;
        EXPECT_EQ(depthOf(html), row.depth) << row.name;
        if (!row.text.isEmpty()) {
            EXPECT_TRUE(html.contains(row.text)) << row.name;
        }
        // Whole tables and lists: every written cell sits in a written row, every item in a list.
        EXPECT_EQ(html.count("<table>"), html.count("</table>")) << row.name;
        EXPECT_EQ(html.count("<tr>"), html.count("<td>")) << row.name;
        EXPECT_EQ(html.count("<ul>"), html.count("<li>")) << row.name;
    }
}

TEST(ReleaseNotesBounds, PagesThatCannotBeBoundedGiveOurLine)
{
    // html and body count as elements too.
    const QString atCap = "<html><body>" + repeated("<p>x", ReleaseNotesLimits::kMaxElements - 2);
    const int most = ReleaseNotesLimits::kMaxAttributesPerTag;
    struct Row
    {
        const char *name;
        QString page;
        bool ok;
    } rows[] = {
        {"20 000 elements", atCap, true},
        {"20 001 elements", atCap + "<p>x", false},
        {"2 000 list items", "<ul>" + repeated("<li>x", ReleaseNotesLimits::kMaxListItems), true},
        {"2 001 list items", repeated("<ol><li>x</ol>", ReleaseNotesLimits::kMaxListItems + 1), false},
        {"2 000 table cells", "<table><tr>" + repeated("<th>x", ReleaseNotesLimits::kMaxTableCells), true},
        {"2 001 table cells", "<table>" + repeated("<tr><td>x", ReleaseNotesLimits::kMaxTableCells + 1), false},
        {"100 000-cell row", "<table><tr>" + repeated("<td>x", 100000), false},
        {"1024 attributes", "<p" + attributes(most) + ">x", true},
        {"1025 attributes", "<p" + attributes(most + 1) + ">x", false},
        {"100 000 attributes after a quoted > and a comment's quote",
         "<!-- <p a=\" --><p b=\">\"" + attributes(100000) + ">x", false},
        {"1025 attributes in a tag the counter is not fooled into skipping",
         "<p a='>' b=\">\"c=d" + attributes(most) + ">x", false},
        {"256 KiB of text", "<p>" + QString(ReleaseNotesLimits::kMaxTextBytes, 'w'), true},
        {"256 KiB and one byte of text", "<p>" + QString(ReleaseNotesLimits::kMaxTextBytes / 2, 'w') + "<p>" +
                                             QString(ReleaseNotesLimits::kMaxTextBytes / 2 + 1, 'w'), false},
        {"empty", "", false},
        {"only comments", repeated("<!---->", 1000), false},
    };
    for (const Row &row : rows) {
        bool ok = !row.ok;
        const QString html = bounded(row.page, &ok);
        EXPECT_EQ(ok, row.ok) << row.name;
        if (!row.ok) {
            EXPECT_TRUE(html.isEmpty()) << row.name;
            QTextDocument shown;
            shown.setHtml(releaseNotesHtml(row.page.toUtf8()));
            EXPECT_EQ(shown.toPlainText(), "The release notes couldn't be shown.") << row.name;
        }
    }
}

TEST_F(NotesFixture, ResourcesAreAnsweredEmptyWhateverTheUrl)
{
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QTextBrowser *browser = window.releaseNotesBrowser();
    const QStringList urls = {"file:///dev/zero", "/dev/zero", fifo, "file://" + fifo, png, "big.png",
                              ":/res/images/okay_icon.png", "qrc:/res/images/okay_icon.png", "file://" + css, css,
                              "https://127.0.0.1:1/x.png", "data:image/png;base64,AAAA"};
    FifoWatch watch(fifo);
    for (const QString &url : urls)
        for (int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                         int(QTextDocument::StyleSheetResource), int(QTextDocument::UserResource)})
            EXPECT_TRUE(answeredEmpty(browser, type, QUrl(url))) << url.toStdString() << " type " << type;

    // The browser's own document, given the raw markup: Qt asks, gets the blank
    // answers and reads nothing itself.
    browser->resize(500, 400);
    browser->setHtml("<html><head><link rel=\"stylesheet\" href=\"" + css + "\"></head><body><h1>Red?</h1>"
                     "<img src=\"" + png + "\"><img src=\"file://" + png + "\"><img src=\"" + fifo + "\">"
                     "<img src=\":/res/images/okay_icon.png\"><img src=\"file:///dev/zero\"></body></html>");
    browser->show();
    browser->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    const DocumentImages images = imagesIn(browser->document());
    EXPECT_EQ(images.count, 5);
    EXPECT_LE(images.largest.width(), 1);
    EXPECT_LE(images.largest.height(), 1);
    EXPECT_NE(firstTextColour(browser->document()), QColor(Qt::red));
    EXPECT_LT(browser->document()->documentLayout()->documentSize().height(), 100);
    EXPECT_TRUE(watch.stop()) << "the FIFO was opened";
    EXPECT_TRUE(watch.unopened());
}

TEST_F(NotesFixture, HostilePagesReachTheWindowBounded)
{
    // Fonts, TLS and the first window cost once; the rows measure what a page adds.
    serve("<h1>Warm-up</h1>");
    {
        BrelCheckForUpdate window(server.url("/updater.xml"));
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }));
    }
    for (const Page &page : hostilePages()) {
        SCOPED_TRACE(page.name);
        serve(page.html.toUtf8());
        FifoWatch watch(fifo);
        QCoreApplication::processEvents();
        const long rssBeforeKb = statusKb("VmRSS:");
        resetPeakRss();
        {
            BrelCheckForUpdate window(server.url("/updater.xml"));
            window.start();
            ASSERT_TRUE(updatetest::waitFor([&] { return window.isVisible(); }, 30000));
            QTextBrowser *browser = window.releaseNotesBrowser();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.releaseNotesGroup()->isVisible());
            EXPECT_GT(browser->document()->documentLayout()->documentSize().height(), 0);
            if (page.shown) {
                EXPECT_TRUE(browser->toPlainText().startsWith("Changes"));
            } else {
                EXPECT_EQ(browser->toPlainText(), "The release notes couldn't be shown.");
            }
            EXPECT_EQ(imagesIn(browser->document()).count, 0);
            for (const QString &url : page.urls)
                for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::StyleSheetResource)})
                    EXPECT_TRUE(answeredEmpty(browser, type, QUrl(url))) << url.toStdString();
            EXPECT_NE(firstTextColour(browser->document()), QColor(Qt::red));
            const long growthKb = statusKb("VmHWM:") - rssBeforeKb;
            EXPECT_LT(growthKb, 16 * 1000) << "peak RSS growth " << growthKb << " KB";
        }
        EXPECT_TRUE(watch.stop()) << "the FIFO was opened";
        EXPECT_TRUE(watch.unopened());
    }
    EXPECT_TRUE(boxes.isEmpty());
}
