/*
 * Opens the real About box, checks it from inside its own modal loop and makes sure it is gone
 * afterwards. TVX::runAboutDialog blocks until the box closes, so a test first arms
 * whenAboutBoxRuns, whose timer fires inside that loop and passes the live box to the test's
 * lambda. The lambda reads the widgets by object name and then closes the box by Escape or OK,
 * which lets the blocked call return. What is checked later travels out through captured locals.
 */
#include "gui/zelqaboutdialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using TVX::zelQAboutDialog;

namespace {

// Catches link activations so no test starts a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Runs `inspect` on the About box from inside its modal loop; `inspect` must end the run.
void whenAboutBoxRuns(std::function<void(zelQAboutDialog *)> inspect)
{
    // On the heap because the function returns before the box exists; the timer frees itself after
    // its one hit. Until the box is the active modal widget, a 10 ms tick does nothing.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        if (auto *d = qobject_cast<zelQAboutDialog *>(QApplication::activeModalWidget())) {
            // Stopped before inspect, which may process events and would otherwise be entered
            // again by the next tick. deleteLater leaves the captured inspect alive while it runs.
            timer->stop();
            timer->deleteLater();
            inspect(d);
        }
    });
    timer->start();
}

QLabel *label(QWidget *d, const char *name)
{
    return d->findChild<QLabel *>(name);
}

} // namespace

TEST(AboutDialog, ShowsTheApplicationAndEndsWithEscape)
{
    UrlCatcher catcher;
    // The handler is called by its method name, so open must stay a slot known to moc. It is
    // process-wide until unset below.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QPointer<zelQAboutDialog> seen;
    bool inspected = false;
    whenAboutBoxRuns([&](zelQAboutDialog *d) {
        inspected = true;
        seen = d;
        EXPECT_EQ(d->parentWidget(), nullptr);
        EXPECT_EQ(d->objectName(), "zelQAboutDialog");
        EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(d->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_EQ(d->size(), QSize(485, 420));
        EXPECT_EQ(d->styleSheet(), "QDialog { background: rgb(70, 70, 70); border:1px solid rgb(21, 142, 21); } "
                                   "QLabel { color: rgb(240, 240, 240); }");
        EXPECT_EQ(d->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

        ASSERT_TRUE(label(d, "applicationTitle"));
        EXPECT_EQ(label(d, "applicationTitle")->text(), "Quorvane Viewer (64 bit)");
        EXPECT_TRUE(label(d, "applicationTitle")->font().bold());
        EXPECT_EQ(label(d, "version")->text(), "1.0.1106");
        // Comes from the argument given to runAboutDialog below.
        EXPECT_EQ(label(d, "releaseDate")->text(), "2019-11-06");
        EXPECT_EQ(label(d, "label_14")->text(), "Version:");
        EXPECT_EQ(label(d, "label_2")->text(), "Release date:");
        EXPECT_EQ(label(d, "label_12")->text(), "Website:");

        QLabel *logo = label(d, "imageLabel");
        ASSERT_TRUE(logo);
        EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_LE(logo->pixmap(Qt::ReturnByValue).width(), 231);
        EXPECT_LE(logo->pixmap(Qt::ReturnByValue).height(), 100);
        EXPECT_TRUE(logo->hasScaledContents());
        EXPECT_EQ(logo->maximumSize(), QSize(231, 100));

        QLabel *website = label(d, "website");
        const QString html = website->text();
        EXPECT_TRUE(html.contains(TVX::kMakerWebAddress));
        EXPECT_TRUE(html.contains(TVX::kFrameworkAuthorWebAddress));
        EXPECT_TRUE(html.contains(" | "));
        EXPECT_EQ(html.count("#55aaff"), 3);
        EXPECT_EQ(html.count("<a href="), 2);
        EXPECT_TRUE(website->openExternalLinks());
        EXPECT_TRUE(website->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(website->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);

        QLabel *notice = label(d, "label_13");
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->wordWrap());
        EXPECT_FALSE(notice->text().isEmpty());

        QTest::keyClick(d, Qt::Key_Escape);
    });
    TVX::runAboutDialog("2019-11-06");
    QDesktopServices::unsetUrlHandler("https");
    // Without this flag, a run in which the lambda was never called would pass with none of its
    // expectations checked.
    EXPECT_TRUE(inspected);
    EXPECT_TRUE(seen.isNull());  // destroyed once its run ends
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST(AboutDialog, OkEndsItAndTheWindowsDialogFontIsMapped)
{
    QPointer<zelQAboutDialog> seen;
    QString titleFamily;
    whenAboutBoxRuns([&](zelQAboutDialog *d) {
        seen = d;
        titleFamily = QFontInfo(label(d, "applicationTitle")->font()).family();
        d->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    TVX::runAboutDialog("2019-11-06");
    EXPECT_TRUE(seen.isNull());
    EXPECT_FALSE(QFont::substitutes("MS Shell Dlg 2").isEmpty());
    // QFontInfo gives the family that was really resolved, so the title must land on the same font
    // as the first substitute.
    EXPECT_EQ(titleFamily, QFontInfo(QFont(QFont::substitutes("MS Shell Dlg 2").first())).family());
}

#include "aboutdialog_test.moc"
