// A controller panel inside a view container's popup, driven by the pointer:
// opening one of its menus must not close the popup, and the menu's entries act.
#include "gui/zelqcontrollerwidget2dviewdialog.h"
#include "gui/zelqcontrollerwidget3dviewdialog.h"
#include "platform/zelqpopupwidget.h"
#include "tests/views/keepgldriver.h"
#include "ui_zelqcontrollerwidget2dviewdialog.h"
#include "ui_zelqcontrollerwidget3dviewdialog.h"
#include "views/zelimagewindow.h"
#include "views/zelpolywindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <functional>

using namespace TVX;

namespace {

// A container stand-in: a strip with the hover button above the view, and a
// label far away to park the pointer on.
template <typename View>
struct Container
{
    // The window is held by value and is the Qt parent of `strip`, `view` and `far`, so these raw
    // pointers die with it and must not be deleted by a test.
    QWidget window;
    QPushButton *strip = nullptr;
    QLabel *far = nullptr;
    View *view = nullptr;
    zelQPopupWidget *popup = nullptr;

    // The factory hides the differing constructors: zelPolyWindow takes just a parent,
    // zelImageWindow also a name.
    explicit Container(std::function<View *(QWidget *)> make)
    {
        window.setGeometry(100, 100, 520, 420);
        strip = new QPushButton(&window);
        strip->setGeometry(10, 10, 20, 16);
        view = make(&window);
        view->setGeometry(10, 30, 200, 200);
        far = new QLabel("elsewhere", &window);
        far->setGeometry(400, 360, 100, 40);
        popup = new zelQPopupWidget(strip);
        popup->setEffectDuration(0);
    }

    // Call this after the panel is attached to the popup. The ASSERT macros return from this
    // helper alone, so after a failure here the calling test still runs on.
    void open()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->VTKWidget()->isValid(); }, 5000));
        view->forceRender();
        qvtest::keepGlDriverLoaded();
        // The pointer first goes to the far label, near (450, 380), so that the next move really
        // enters the strip, which covers x 10 to 29 and y 10 to 25.
        park();
        QTest::mouseMove(strip, strip->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
    }

    void park() { QTest::mouseMove(far, far->rect().center()); }
};

// Clicks `button` (its instant menu runs until closed); meanwhile the pointer
// leaves for longer than the popup's grace time, then `entry` is chosen.
void chooseFromMenu(QToolButton *button, QMenu *menu, QAction *entry, std::function<void()> park, bool *popupKept,
                    QWidget *popup)
{
    QTest::mouseMove(button, button->rect().center());
    // Both timers must be armed before the click below, because that click does not return until
    // the menu closes. They fire inside the menu's own event loop, while this stack frame still
    // exists.
    QTimer::singleShot(150, [&, park] { park(); });
    // At this point the pointer has been away for three grace times, so a popup that ignores its
    // open menu would already be hidden. The click on the entry also closes the menu and so lets
    // the blocked click below return.
    QTimer::singleShot(150 + zelQPopupWidget::HideGraceMs * 3, [=] {
        *popupKept = QApplication::activePopupWidget() == menu && popup->isVisible();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST(ControllerPanelInPopup, ThreeDimensionalMenuKeepsThePopupAndItsEntryActs)
{
    Container<zelPolyWindow> c([](QWidget *parent) { return new zelPolyWindow(parent); });
    auto *panel = zelQControllerWidget3DViewDialog::createForPopup(c.view, "Surface", c.popup);
    QSignalSpy strip(panel, &zelQControllerWidget3DViewDialog::rendererToColorChanged);
    c.open();
    bool kept = false;
    chooseFromMenu(panel->form->VisibilityButton, panel->visibilityMenu, panel->form->actionSetWhiteBackground,
                   [&] { c.park(); }, &kept, c.popup);
    EXPECT_TRUE(kept) << "the popup closed under its open menu";
    EXPECT_TRUE(panel->form->actionSetWhiteBackground->isChecked());
    EXPECT_EQ(c.view->backgroundColor2(), QColor(255, 255, 255));
    // Choosing the entry once must emit the colour once; a second emission would mean that the
    // action is connected or triggered twice.
    ASSERT_EQ(strip.count(), 1);
    EXPECT_EQ(strip.at(0).at(0).value<QColor>(), QColor(255, 255, 255));
    EXPECT_FALSE(panel->isVisible());

    // The stereo menu the same way.
    c.park();
    // The popup is hidden again after the first choice, so it has to be reopened by a fresh hover
    // before the stereo button can be clicked.
    QTest::mouseMove(c.strip, c.strip->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.popup->isVisible(); }, 3000));
    chooseFromMenu(panel->form->StereoButton, panel->stereoMenu, panel->form->actionSwitchToAnaglyphStereo,
                   [&] { c.park(); }, &kept, c.popup);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(c.view->renderWindow()->GetStereoRender());
    // The panel goes first, while the view and popup it was created with still exist; `c` is
    // destroyed at the end of the scope.
    delete panel;
}

TEST(ControllerPanelInPopup, TwoDimensionalFlipMenuKeepsThePopupAndFlips)
{
    Container<zelImageWindow> c([](QWidget *parent) { return new zelImageWindow("Axial", parent); });
    auto *panel = zelQControllerWidget2DViewDialog::createForPopup(c.view, "Axial", c.popup);
    c.open();
    vtkCamera *camera = c.view->renderer()->GetActiveCamera();
    double up[3];
    camera->GetViewUp(up);
    bool kept = false;
    // Anything printed while the menu is used is swallowed. The matching GetCapturedStdout call
    // ends the capture, and its text is dropped.
    testing::internal::CaptureStdout();
    chooseFromMenu(panel->form->FlipButton, panel->flipMenu, panel->form->actionFlipHorizontal, [&] { c.park(); },
                   &kept, c.popup);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(kept);
    EXPECT_TRUE(panel->form->actionFlipHorizontal->isChecked());
    double flipped[3];
    // The flip is expected to negate the up vector: (0, -1, 0) would become (0, 1, 0).
    camera->GetViewUp(flipped);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(flipped[i], -up[i], 1e-9);
    delete panel;
}
