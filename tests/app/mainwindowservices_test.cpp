// The main window's theme, About box, memory indicator and settings dialog.
#include "testsupport.h"

#include "gui/zelapplicationsettingsdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelmemoryusageindicatorwidget.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using TVX::zelMainWindow;

// Reads and writes go through the application's default QSettings, so the stored name is the only
// link between the window and the checks before and after it.
TEST(MainWindowServices, StoredThemeIsAppliedAtStartAndAnyNameIsWrittenBack)
{
    // This must precede the window: the theme is looked up during construction, and the first
    // expectations run with no further call.
    QSettings().setValue("CurStyle", "Dark");
    {
        zelMainWindow w;
        EXPECT_EQ(w.currentStyle(), "Dark");
        EXPECT_EQ(qApp->palette().color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
        EXPECT_EQ(qApp->style()->objectName(), "fusion");
        w.setApplicationStyle("gray");  // not a theme name: stored, palette unchanged
        EXPECT_EQ(qApp->palette().color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
        w.writeSettings();
    }
    // Read after the window is gone. Getting gray, not Dark, shows that the last name given is
    // saved even though no palette belongs to it.
    EXPECT_EQ(QSettings().value("CurStyle").toString(), "gray");
}

TEST(MainWindowServices, AboutBoxRunsModallyAndEndsWithEscape)
{
    zelMainWindow w;
    QString title, date;
    bool frameless = false;
    // showAboutDialog blocks in its own event loop, so the inspection is queued beforehand and
    // runs inside that loop. The captured locals outlive the call, which makes capturing by
    // reference valid.
    QTimer::singleShot(100, [&] {
        QWidget *d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        if (auto *l = d->findChild<QLabel *>("applicationTitle"))
            title = l->text();
        if (auto *l = d->findChild<QLabel *>("releaseDate"))
            date = l->text();
        frameless = d->windowFlags().testFlag(Qt::FramelessWindowHint);
        // This key press ends the modal loop; without it the call below would keep blocking.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.showAboutDialog();  // returns when the box is closed
    EXPECT_EQ(title, "Quorvane Viewer (64 bit)");
    EXPECT_EQ(date, "2019-11-06");
    EXPECT_TRUE(frameless);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MainWindowServices, MemoryIndicatorIsTheLastPermanentWidgetAndSettingsDialogAChild)
{
    zelMainWindow w;
    auto indicators = w.statusBar()->findChildren<TVX::zelMemoryUsageIndicatorWidget *>();
    ASSERT_EQ(indicators.size(), 1);
    // Permanent widgets are laid out right to left in insertion order: the last one is rightmost.
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    int rightmost = 0;
    QWidget *last = nullptr;
    // Direct children only, because geometry is relative to the parent and deeper widgets would
    // use other coordinates. Hidden ones are skipped, as they take no part in the visible order.
    for (QWidget *child : w.statusBar()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child->geometry().right() >= rightmost) {
            rightmost = child->geometry().right();
            last = child;
        }
    }
    EXPECT_EQ(last, indicators.first());
    auto dialogs = w.findChildren<TVX::zelApplicationSettingsDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    // findChildren searches all depths, so the direct parent is checked separately.
    EXPECT_EQ(dialogs.first()->parentWidget(), &w);
    EXPECT_FALSE(dialogs.first()->isVisible());
}
