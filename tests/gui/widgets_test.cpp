/*
 * GoogleTest cases that drive the Qt widgets from gui/ through simulated clicks, hand-emitted
 * signals and direct calls, then check their state. Where emission matters, a QSignalSpy is
 * attached just before the step of interest, so its count covers only what follows. Deferred
 * deletion is tested by holding a QPointer and flushing DeferredDelete events by hand, because no
 * event loop runs between the statements of a test. The widgets need a running QApplication, and
 * the pixel and size checks depend on real layout and painting.
 */
#include "gui/zelqactionsignalmapper.h"
#include "gui/zelqbuttongroup.h"
#include "gui/zelqcolorbutton.h"
#include "gui/zelqdialog.h"
#include "gui/zelqprojectwidget.h"
#include "gui/zelqtabwidget.h"
#include "gui/zelqtextbrowerwidget.h"
#include "gui/zelqtreewidget.h"

#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace TVX;

namespace {
// Finds the dialog by searching the parent's descendants, so it works only for dialogs parented to
// the button. Hidden ones are skipped, because a closed dialog can remain a child until its
// deferred deletion runs. Returns nullptr when none is visible.
QColorDialog *openColorDialog(QWidget *parent)
{
    const auto dialogs = parent->findChildren<QColorDialog *>();
    for (QColorDialog *d : dialogs)
        if (d->isVisible())
            return d;
    return nullptr;
}
} // namespace

TEST(ColorButton, SetColorNeverEmits)
{
    zelQColorButton button;
    QSignalSpy changed(&button, &zelQColorButton::changed);
    button.setColor(Qt::red);
    // setProperty goes through the meta-object. If color were not a declared writable property,
    // this would merely create a dynamic one and color() would stay red.
    button.setProperty("color", QColor(Qt::blue));
    EXPECT_EQ(button.color(), QColor(Qt::blue));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(button.allowChangeColor());
    EXPECT_TRUE(button.drawFrame());
}

TEST(ColorButton, NonModalFollowsLiveAndCancelRestores)
{
    zelQColorButton button;
    button.setModal(false);
    button.setColor(QColor(10, 20, 30));
    button.show();
    QSignalSpy changed(&button, &zelQColorButton::changed);

    QTest::mouseClick(&button, Qt::LeftButton);
    QColorDialog *dialog = openColorDialog(&button);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_FALSE(dialog->isModal());
    // Each colour differs from the one before it, starting from (10, 20, 30), so every step is a
    // real change and the spy must reach exactly 3.
    for (const QColor &c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
        dialog->setCurrentColor(c);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(button.color(), QColor(0, 0, 255));

    // A second click while open shows the same dialog and keeps the saved colour.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(openColorDialog(&button), dialog);

    // The raw pointer may dangle once the dialog is deleted, so the guard is taken before reject()
    // and is what gets checked afterwards.
    QPointer<QColorDialog> guard(dialog);
    dialog->reject();
    // Cancelling emits once more, the fourth time, because the colour goes back from blue to the
    // one saved when the dialog opened.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(button.color(), QColor(10, 20, 30));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

TEST(ColorButton, ModalPickEmitsOnceAndCancelNothing)
{
    zelQColorButton button;
    button.show();
    QSignalSpy changed(&button, &zelQColorButton::changed);
    // The spy is never cleared, so emits is a running total. Row two picks the colour the button
    // already has and still raises the total from 1 to 2; row three cancels and leaves it at 2.
    const struct { bool accept; int emits; QColor result; } cases[] = {
        {true, 1, QColor(1, 2, 3)}, {true, 2, QColor(1, 2, 3)}, {false, 2, QColor(1, 2, 3)},
    };
    for (const auto &c : cases) {
        // The timer has to be armed before the click: a modal dialog blocks inside mouseClick in a
        // nested event loop, and only this callback, fired from that loop, can close it.
        QTimer::singleShot(100, [&c] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (c.accept) {
                dialog->setCurrentColor(QColor(1, 2, 3));
                dialog->accept();
            } else {
                // Choosing a different colour before rejecting shows that a preview in a modal
                // dialog never reaches the button.
                dialog->setCurrentColor(QColor(200, 200, 200));
                dialog->reject();
            }
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(changed.count(), c.emits);
        EXPECT_EQ(button.color(), c.result);
    }
}

TEST(ColorButton, LockedButtonOpensNothing)
{
    zelQColorButton button;
    // Non-modal, so that a dialog opened despite the lock would let the click return and be found
    // below, instead of blocking the test.
    button.setModal(false);
    button.setAllowChangeColor(false);
    button.show();
    QSignalSpy changed(&button, &zelQColorButton::changed);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(openColorDialog(&button), nullptr);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ColorButton, SwatchIsInsetByFivePixels)
{
    zelQColorButton button;
    button.resize(60, 30);
    button.setColor(QColor(250, 10, 10));
    for (bool frame : {true, false}) {
        button.setDrawFrame(frame);
        const QImage img = button.grab().toImage();
        EXPECT_EQ(QColor(img.pixel(30, 15)), QColor(250, 10, 10)) << frame;
        // Column 3 lies outside the inset, so it never shows the swatch colour. Column 5 is the
        // first one inside: with the frame on, something else is painted there, and with it off
        // the swatch shows.
        EXPECT_NE(QColor(img.pixel(3, 15)), QColor(250, 10, 10)) << frame;
        EXPECT_EQ(QColor(img.pixel(5, 15)) == QColor(250, 10, 10), !frame) << frame;
    }
}

TEST(ButtonGroup, ClickingTheCheckedButtonUnchecksItAndEmitsFalse)
{
    QWidget host;
    QPushButton a("a", &host), b("b", &host);
    a.setCheckable(true);
    b.setCheckable(true);
    zelQButtonGroup group;
    group.addButton(&a, 1);
    group.addButton(&b, 2);
    host.show();
    ASSERT_TRUE(group.exclusive());

    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_EQ(group.checkedButton(), &a);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(group.checkedButton(), &b);

    // QSignalSpy stores arguments as QVariant, so the pointer type must be registered before the
    // spy on buttonToggled is created.
    qRegisterMetaType<QAbstractButton *>();
    QSignalSpy byId(&group, &QButtonGroup::idToggled);
    QSignalSpy byButton(&group, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled));
    // A plain exclusive QButtonGroup would keep b checked here. This group lets the click clear
    // it, leaving no checked button, and each toggle signal must fire exactly once with false.
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(group.checkedButton(), nullptr);
    EXPECT_FALSE(b.isChecked());
    ASSERT_EQ(byId.count(), 1);
    EXPECT_EQ(byId.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(byId.at(0).at(1).toBool());
    ASSERT_EQ(byButton.count(), 1);
    EXPECT_EQ(byButton.at(0).at(0).value<QAbstractButton *>(), &b);
    EXPECT_FALSE(byButton.at(0).at(1).toBool());
    EXPECT_EQ(group.id(&b), 2);

    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_EQ(group.checkedButton(), &a);
    // Unchecking from code must also work in an exclusive group, and the group must still be
    // exclusive afterwards.
    group.setChecked(&a, false);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(group.exclusive());
    // A null button is accepted and ignored. The next call relies on the default argument, which
    // checks the button.
    group.setChecked(nullptr, true);
    group.setChecked(&b);
    EXPECT_TRUE(b.isChecked());
}

TEST(ButtonGroup, NonExclusiveClicksBehaveAsUsual)
{
    QWidget host;
    QPushButton a("a", &host);
    a.setCheckable(true);
    zelQButtonGroup group;
    group.setExclusive(false);
    group.addButton(&a, 1);
    host.show();
    QSignalSpy byId(&group, &QButtonGroup::idToggled);
    QTest::mouseClick(&a, Qt::LeftButton);
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_FALSE(a.isChecked());
    EXPECT_EQ(byId.count(), 2); // Qt's own toggles only
}

TEST(TabWidget, CloseRequestDeletesThePageOnTheNextTurn)
{
    zelQTabWidget tabs;
    EXPECT_TRUE(tabs.isMovable());
    EXPECT_FALSE(tabs.tabsClosable());
    QPointer<QWidget> page = new QLabel("one");
    tabs.addTab(page, "one");
    tabs.addTab(new QLabel("two"), "two");
    // Emitted by hand because the tabs are not closable and so offer no close button to click.
    emit tabs.tabCloseRequested(0);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.tabText(0), "two");
    // The tab is gone at once but the page outlives the signal, so code still running on it during
    // the emission does not lose its object.
    EXPECT_TRUE(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
}

TEST(ProjectWidget, TaskWidgetComesAndGoesBackToThePreviousTab)
{
    zelQProjectWidget project;
    EXPECT_EQ(project.objectName(), "Project");
    ASSERT_EQ(project.tabWidget()->count(), 2);
    EXPECT_EQ(project.tabWidget()->tabText(0), "Model");
    EXPECT_EQ(project.tabWidget()->tabText(1), "Tasks");
    // Starting on Model makes the move to index 1 below attributable to setTaskWidget.
    project.showModelTab();

    QLabel *first = new QLabel("first");
    project.setTaskWidget(first);
    EXPECT_EQ(project.tabWidget()->currentIndex(), 1);
    QPointer<QLabel> second = new QLabel("second");
    project.setTaskWidget(second);
    // Replacing a task widget only hides the old one, so first stays alive and the test deletes it
    // at the end. removeTaskWidget, by contrast, destroys the current widget immediately, with no
    // event flush needed.
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(project.taskWidget(), second);
    project.removeTaskWidget();
    EXPECT_FALSE(second);
    EXPECT_EQ(project.taskWidget(), nullptr);
    EXPECT_EQ(project.tabWidget()->currentIndex(), 1); // tab before the second task was Tasks
    project.removeTaskWidget();                         // nothing shown: nothing happens
    delete first;
}

TEST(Dialog, BaseButtonsAndLayout)
{
    auto *dialog = new zelQDialog("Tasks", 3, 4);
    EXPECT_EQ(dialog->objectName(), "Tasks");
    EXPECT_EQ(dialog->windowTitle(), "Tasks");
    EXPECT_EQ(dialog->mainGridLayout->objectName(), "main_grid_layout");
    EXPECT_EQ(dialog->mainGridLayout->spacing(), 3);
    EXPECT_EQ(dialog->buttonBox->buttons().size(), 0);
    QPushButton *ok = dialog->buttonBox->addButton(QDialogButtonBox::Ok);
    // The string-based connect looks ok_cb up by name at run time, so it must remain declared as a
    // slot; a rename would still compile.
    QObject::connect(ok, SIGNAL(clicked()), dialog, SLOT(ok_cb()));
    delete dialog;
    // An empty title with zero sizes must survive construction and destruction.
    delete new zelQDialog(QString(), 0, 0);
}

TEST(TextBrowser, InformationPanelNeverTallerThan76)
{
    zelQTextBrowerWidget panel;
    EXPECT_EQ(panel.objectName(), "zelQTextBrowerWidget");
    EXPECT_EQ(panel.maximumHeight(), 76);
    panel.resize(300, 400);
    panel.show();
    // The requested height of 400 is clamped by the maximum of 76.
    EXPECT_LE(panel.height(), 76);
    // The tags must come back literally; if the line were parsed as HTML, toPlainText() would
    // return just "one".
    panel.appendPlainLine("<b>one</b>");
    panel.appendPlainLine("two");
    EXPECT_EQ(panel.textBrowser->toPlainText(), "<b>one</b>\ntwo");
}

TEST(ActionSignalMapper, MapsTriggeredActionsToTheirNumbers)
{
    zelQActionSignalMapper mapper;
    QAction a("a", nullptr), b("b", nullptr);
    mapper.setMapping(&a, 3);
    mapper.setMapping(&b, 7);
    QSignalSpy mapped(&mapper, &QSignalMapper::mappedInt);
    // Mapped in the reverse of registration order, so the expected 7 then 3 follows the calls and
    // not the setup.
    mapper.map(&b);
    mapper.map(&a);
    ASSERT_EQ(mapped.count(), 2);
    EXPECT_EQ(mapped.at(0).at(0).toInt(), 7);
    EXPECT_EQ(mapped.at(1).at(0).toInt(), 3);
}

namespace {
// Counts calls to the two virtual handlers, so the test can tell that the base class's signal
// connections dispatch to a subclass.
struct RecordingTree : zelQTreeWidget
{
    int clicks = 0, menus = 0;
    void onClicked(QTreeWidgetItem *, int) override { ++clicks; }
    void showContextMenu(const QPoint &) override { ++menus; }
};
} // namespace

TEST(TreeWidget, RequestsReachTheOverrides)
{
    RecordingTree tree;
    EXPECT_EQ(tree.contextMenuPolicy(), Qt::CustomContextMenu);
    auto *item = new QTreeWidgetItem(&tree, {"row"});
    // Emitting the signals directly avoids showing the tree or working out where the row lies. The
    // item belongs to the tree, which deletes it.
    emit tree.itemClicked(item, 0);
    emit tree.customContextMenuRequested(QPoint(1, 1));
    EXPECT_EQ(tree.clicks, 1);
    EXPECT_EQ(tree.menus, 1);
}
