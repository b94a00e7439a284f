/*
 * Drives a popup attached to a small button with simulated pointer moves and timed waits on the
 * running event loop. Each test builds its own Fixture, which fills the popup with a panel's
 * layout and offers a distant spot for the pointer. In the pointer-driven tests the window must be
 * exposed first and the pointer parked, so that the next move onto the button is a real entry.
 * There, checks that the popup opens or closes poll with a timeout, while checks that it stays as
 * it is sleep for a fixed time and look once.
 */
#include "platform/zelqpopupwidget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using TVX::zelQPopupWidget;

namespace {

// A window with a small drop-down button and, far from it, a label to park
// the pointer on; the popup carries a panel's layout with a menu button.
struct Fixture
{
    Fixture()
    {
        // The label starts 250 px right of the button's edge (300 against 30 + 20) and 222 px
        // below it (260 against 20 + 18), so a pointer parked there is well off the button.
        window.setGeometry(100, 100, 420, 320);
        button = new QPushButton(&window);
        button->setGeometry(30, 20, 20, 18);
        far = new QLabel("elsewhere", &window);
        far->setGeometry(300, 260, 100, 40);

        // The popup becomes a child of the button, so destroying the window deletes both; the raw
        // pointers in this struct own nothing.
        popup = new zelQPopupWidget(button);
        popup->setObjectName("zelQPopupWidget");
        popup->setAutoShow(true);
        popup->setAutoHide(true);
        popup->setEffectDuration(500);
        popup->setVerticalDirection(zelQPopupWidget::TopToBottom);
        popup->setHorizontalDirection(Qt::LeftToRight);
        popup->setAlignment(Qt::Alignment(0x48));
        popup->setEasingCurve(QEasingCurve::OutCubic);

        // The panel lives only until the constructor returns. Setting its layout on the popup
        // moves the layout and the widgets in it to the popup, so the tool button and its menu
        // outlive the panel. Without that step the panel's destructor would delete them and leave
        // the stored pointers dangling.
        QWidget panel;
        auto *layout = new QHBoxLayout(&panel);
        toolButton = new QToolButton(&panel);
        toolButton->setPopupMode(QToolButton::InstantPopup);
        menu = new QMenu(toolButton);
        menu->addAction("One");
        menu->addAction("Two");
        toolButton->setMenu(menu);
        layout->addWidget(toolButton);
        auto *label = new QLabel("panel contents", &panel);
        label->setMinimumWidth(120);
        layout->addWidget(label);
        panelLayout = layout;
        popup->setLayout(layout); // the panel gives its layout away
    }

    void parkPointer() { QTest::mouseMove(far, far->rect().center()); }

    QWidget window;
    QPushButton *button = nullptr;
    QLabel *far = nullptr;
    zelQPopupWidget *popup = nullptr;
    QToolButton *toolButton = nullptr;
    QMenu *menu = nullptr;
    QLayout *panelLayout = nullptr;
};

} // namespace

// It has to be a global: the handler is passed as a plain function pointer, so its lambda cannot
// capture a local list.
static QStringList g_messages; // filled by the test message handler

TEST(PopupWidget, SettingsReadBackAndTakesAPanelsLayout)
{
    g_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        g_messages << m;
    });
    // The handler is in place only while the fixture is built, so a Qt warning about the layout
    // handover or a setter fails the test. The previous handler is put back before the first
    // check.
    Fixture f;
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
    EXPECT_EQ(f.popup->baseWidget(), f.button);
    EXPECT_EQ(f.popup->parentWidget(), f.button);
    EXPECT_TRUE(f.popup->autoShow());
    EXPECT_TRUE(f.popup->autoHide());
    EXPECT_EQ(f.popup->effectDuration(), 500);
    EXPECT_EQ(f.popup->verticalDirection(), zelQPopupWidget::TopToBottom);
    // Pins the number as well as the name: reordering the enumerators would leave the check above
    // passing but fail here.
    EXPECT_EQ(int(f.popup->verticalDirection()), 1);
    EXPECT_EQ(f.popup->horizontalDirection(), Qt::LeftToRight);
    EXPECT_EQ(int(f.popup->alignment()), 0x48);
    EXPECT_EQ(f.popup->easingCurve(), QEasingCurve::OutCubic);
    EXPECT_TRUE(f.popup->isWindow());
    EXPECT_TRUE(f.popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.popup->layout(), f.panelLayout);
    EXPECT_EQ(f.toolButton->parentWidget(), f.popup);
}

TEST(PopupWidget, HoverShowsItUnderTheButtonAndLeavingHidesItAfterTheGraceTime)
{
    Fixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.parkPointer();
    QTest::qWait(100);
    EXPECT_FALSE(f.popup->isVisible());

    QTest::mouseMove(f.button, f.button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(f.popup->isVisible(), 3000);
    // This is the final rectangle, not the current one. The popup can be visible while its 500 ms
    // effect is still changing the geometry, so the next step polls until the two match.
    const QRect open = f.popup->openGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(f.popup->geometry(), open, 3000);
    const QPoint buttonGlobal = f.button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(open.left(), buttonGlobal.x());
    // With the window at (100, 100), the button's corner is at (130, 120) and the popup must open
    // at (130, 138), directly under its 18 px height. Mapping to global coordinates keeps the
    // check valid if the platform places the window elsewhere.
    EXPECT_EQ(open.top(), buttonGlobal.y() + f.button->height());
    EXPECT_GE(open.width(), f.button->width());
    EXPECT_GE(open.width(), f.panelLayout->sizeHint().width());

    // Moving onto the popup keeps it.
    QTest::mouseMove(f.popup, f.popup->rect().center());
    // The extra 600 ms covers the 500 ms effect too, so a hide started by mistake would have had
    // time to finish.
    QTest::qWait(zelQPopupWidget::HideGraceMs + 600);
    EXPECT_TRUE(f.popup->isVisible());

    f.parkPointer();
    QTest::qWait(zelQPopupWidget::HideGraceMs / 2);
    EXPECT_TRUE(f.popup->isVisible()) << "hidden before the grace time ran out";
    QTRY_VERIFY_WITH_TIMEOUT(!f.popup->isVisible(), 3000);

    // Back on the button: it opens again.
    QTest::mouseMove(f.button, f.button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(f.popup->isVisible(), 3000);
}

TEST(PopupWidget, StaysOpenWhileAMenuFromItIsOpen)
{
    Fixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.parkPointer();
    QTest::mouseMove(f.button, f.button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(f.popup->isVisible(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(f.popup->geometry(), f.popup->openGeometry(), 3000);
    QTest::mouseMove(f.toolButton, f.toolButton->rect().center());

    bool visibleWithMenu = false;
    bool menuWasUp = false;
    // Both timers are armed before showMenu because that call blocks in a nested event loop. The
    // first takes the pointer away while the menu is up. The second looks three grace times later,
    // then closes the menu, which lets showMenu return.
    QTimer::singleShot(100, [&] { f.parkPointer(); });
    QTimer::singleShot(100 + zelQPopupWidget::HideGraceMs * 3, [&] {
        // Shows that the menu really was open at that moment; otherwise the popup's visibility
        // would prove nothing about menus.
        menuWasUp = QApplication::activePopupWidget() == f.menu;
        visibleWithMenu = f.popup->isVisible();
        f.menu->close();
    });
    f.toolButton->showMenu(); // runs until the menu closes
    EXPECT_TRUE(menuWasUp);
    EXPECT_TRUE(visibleWithMenu);
    // Menu gone, pointer outside: it hides now.
    QTRY_VERIFY_WITH_TIMEOUT(!f.popup->isVisible(), 3000);

    // The same for a modal dialog started from the popup.
    QTest::mouseMove(f.button, f.button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(f.popup->isVisible(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(f.popup->geometry(), f.popup->openGeometry(), 3000);
    // Declared after the fixture, the dialog is destroyed before the popup that is its parent, so
    // the popup never tries to delete this stack object.
    QDialog dialog(f.popup);
    dialog.setGeometry(600, 600, 100, 80);
    bool visibleWithDialog = false;
    QTimer::singleShot(100, [&] { f.parkPointer(); });
    QTimer::singleShot(100 + zelQPopupWidget::HideGraceMs * 3, [&] {
        visibleWithDialog = f.popup->isVisible();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(visibleWithDialog);
    QTRY_VERIFY_WITH_TIMEOUT(!f.popup->isVisible(), 3000);
}

TEST(PopupWidget, ExplicitShowAndHideWithoutEffect)
{
    Fixture f;
    f.popup->setAutoShow(false);
    f.popup->setEffectDuration(0);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    f.parkPointer();
    QTest::mouseMove(f.button, f.button->rect().center());
    QTest::qWait(200);
    EXPECT_FALSE(f.popup->isVisible()) << "auto-show is off";
    // With an effect duration of 0 the popup must be at its final geometry as soon as the call
    // returns, and gone as soon as hidePopup returns, so no event loop runs between these steps.
    f.popup->showPopup();
    EXPECT_TRUE(f.popup->isVisible());
    EXPECT_EQ(f.popup->geometry(), f.popup->openGeometry());
    f.popup->hidePopup();
    EXPECT_FALSE(f.popup->isVisible());
}
