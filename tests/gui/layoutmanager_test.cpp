// The layout manager on a shown frame: construction, the twelve arrangements,
// maximise and release, the slider slots and the slice controls.
#include "data/zelboxwidget.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkupmanagers.h"
#include "gui/zelqviewcontainerwidget.h"
#include "platform/zelqpopupwidget.h"
#include "tests/views/slicescene.h"
#include "views/zellogowidget.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"

#include <QLayout>
#include <QOpenGLContext>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkBoxWidget.h>
#include <vtkCamera.h>
#include <vtkImagePlaneWidget.h>
#include <vtkInteractorStyle.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursorWidget.h>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

// Owns one frame and one layout manager for the length of a test. Its helpers number the views 0
// to 4 as sagittal, coronal, axial, volume and surface, and the tests' expectation tables use the
// same numbers, so a change of order in one helper has to be made in all of them.
struct Layouts
{
    QWidget *frame = nullptr;
    zelQLayoutManager *manager = nullptr;

    // The manager is built on the resized frame before it is shown, and the wait for exposure
    // matters because the OpenGL widgets get their contexts once they are on screen. A failed wait
    // is recorded with EXPECT, since a constructor cannot use the returning ASSERT macros.
    Layouts()
    {
        frame = new QWidget();
        frame->resize(900, 700);
        manager = new zelQLayoutManager(frame);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        // Runs the event loop a little longer, so that layout and paint events still queued after
        // the exposure are handled before a test looks at the widgets.
        QTest::qWait(50);
        qvtest::keepGlDriverLoaded();
    }
    // The manager has no QObject parent, so deleting the frame would not delete it. It goes first,
    // while the containers and views it points to still exist in the frame.
    ~Layouts()
    {
        delete manager;
        delete frame;
    }
    // Both pointers are owned, so a copy would delete the manager and the frame twice.
    Layouts(const Layouts &) = delete;
    Layouts &operator=(const Layouts &) = delete;

    zelQSliceViewContainerWidget *slice(int i) const { return manager->sliceContainer(i); }
    // sagittal, coronal, axial, volume, surface
    std::vector<QWidget *> containers() const
    {
        return {slice(0), slice(1), slice(2), manager->volumeContainer, manager->surfaceContainer};
    }
    // Slices keep their button in the slice container, the other two in their own. Whatever is not
    // below 3 and not 3 gives the surface button, so callers must stay within 0 to 4.
    QPushButton *maxButton(int i) const
    {
        if (i < 3)
            return slice(i)->maximizeButton;
        return i == 3 ? manager->volumeContainer->maximizeButton : manager->surfaceContainer->maximizeButton;
    }
    // Same order as containers(), so index i means the same view in both lists.
    std::vector<zelQRenderView *> views() const
    {
        return {manager->sliceViewsManager->sliceWindows[0], manager->sliceViewsManager->sliceWindows[1],
                manager->sliceViewsManager->sliceWindows[2], manager->volumeWindow, manager->polyWindow};
    }
    // Null means that the frame is not split: there is no layout, the layout does not hold exactly
    // one item, or that item is a container itself, as in the single-view arrangements 7 to 11.
    // The qobject_cast tells the last case apart.
    QSplitter *outerSplitter() const
    {
        QLayout *top = frame->layout();
        if (!top || top->count() != 1)
            return nullptr;
        return qobject_cast<QSplitter *>(top->itemAt(0)->widget());
    }
};

// Handle is a protected member of vtkBoxWidget, so it may be named only through a derived class.
// The resulting member pointer still has the base class type, since Handle is declared there, and
// can be applied to any vtkBoxWidget. No BoxHandles object is ever created.
struct BoxHandles : vtkBoxWidget
{
    static vtkActor **vtkBoxWidget::*member() { return &BoxHandles::Handle; }
};

// QIcon has no comparison, so both icons are drawn at 16 pixels and their images compared. The
// style has to be the button's own, because standard icons differ between styles.
bool sameIcon(const QIcon &a, QStyle::StandardPixmap which, QStyle *style)
{
    return a.pixmap(16).toImage() == style->standardIcon(which).pixmap(16).toImage();
}

// A new arrangement's splitter is shown by Qt on the next event-loop turn.
void settle()
{
    QTest::qWait(20);
}

// Climbs the parent chain from w's parent. Unlike a visibility check this also works for hidden
// containers, so it shows whether a container left out of an arrangement kept its place below the
// frame.
bool inFrame(QWidget *w, QWidget *frame)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p == frame)
            return true;
    return false;
}

} // namespace

// Checks the state straight after construction, before applyLayout has been called and before a
// volume exists. The expected priorities are computed from the live VTK objects, so the test fixes
// the distance between widgets and not their absolute values.
TEST(LayoutManager, ConstructionBuildsViewsContainersAndTheBoxGroup)
{
    Layouts l;
    zelQLayoutManager *m = l.manager;
    EXPECT_EQ(nullptr, m->parent());
    EXPECT_EQ(0, m->currentLayout);
    EXPECT_EQ(l.frame, m->centralFrame);
    // Slots 0 to 2 are the slice containers, and qobject_cast verifies their class. The
    // static_casts used for the later slots verify nothing, so each manager must sit at the index
    // its cast expects.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, qobject_cast<zelQSliceViewContainerWidget *>(static_cast<QObject *>(m->managerTable[i])));
    // The six markup managers, each attached to the sagittal, coronal, axial and volume views.
    std::vector<std::pair<vtkRenderWindowInteractor *, double>> markupViews;
    // VTK offers an event to the observer with the higher priority first. Being 0.01 above the
    // reslice cursor lets a markup widget take a mouse event before the cursor reacts to it.
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *w = m->sliceViewsManager->sliceWindows[i];
        markupViews.push_back({w->interactor(), double(w->viewer->GetResliceCursorWidget()->GetPriority()) + 0.01});
    }
    // The volume view has no reslice cursor, so its interactor style is the reference. Without a
    // style the reference would be 0.0 and the expected priority 0.01.
    auto *volumeStyle = vtkInteractorObserver::SafeDownCast(m->volumeWindow->interactor()->GetInteractorStyle());
    markupViews.push_back({m->volumeWindow->interactor(), (volumeStyle ? double(volumeStyle->GetPriority()) : 0.0) + 0.01});
    const std::vector<zelMarkupManagerBase *> markupManagers = {
        static_cast<zelFiducialWidgetManager *>(m->managerTable[zelQLayoutManager::FiducialManager]),
        static_cast<zelCaptionWidgetManager *>(m->managerTable[zelQLayoutManager::CaptionManager]),
        static_cast<zelDistanceWidget3DManager *>(m->managerTable[zelQLayoutManager::DistanceManager]),
        static_cast<zelAngleWidget3DManager *>(m->managerTable[zelQLayoutManager::AngleManager]),
        static_cast<zelLineWidgetManager *>(m->managerTable[zelQLayoutManager::LineManager]),
        static_cast<zelContourWidgetManager *>(m->managerTable[zelQLayoutManager::ContourManager])};
    for (size_t k = 0; k < markupManagers.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(nullptr, markupManagers[k]);
        // The loop below reads interactors and priorities by the same index, entry i of both
        // describing one view, so a wrong size has to stop the test first.
        ASSERT_EQ(4u, markupManagers[k]->interactors.size());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(markupViews[i].first, markupManagers[k]->interactors[i]);
            EXPECT_DOUBLE_EQ(markupViews[i].second, markupManagers[k]->priorities[i]);
        }
        // With no volume added yet, a manager has no groups and its id counter has not moved.
        EXPECT_TRUE(markupManagers[k]->groups.empty());
        EXPECT_EQ(0, markupManagers[k]->nextId);
    }

    // The two pointers have different classes, and a braced list in a range loop needs a single
    // type, hence the casts to the shared base. Both 3D views must use perspective projection and
    // no multisampling.
    for (zelRenderingWindow *view : {static_cast<zelRenderingWindow *>(m->volumeWindow),
                                     static_cast<zelRenderingWindow *>(m->polyWindow)}) {
        EXPECT_FALSE(view->renderer()->GetActiveCamera()->GetParallelProjection());
        EXPECT_EQ(0, view->renderWindow()->GetMultiSamples());
        EXPECT_NE(nullptr, view->logoWidget.Get());
    }
    EXPECT_STREQ("Volume", m->volumeWindow->renderWindow()->GetWindowName());
    EXPECT_STREQ("Surface", m->polyWindow->renderWindow()->GetWindowName());
    EXPECT_TRUE(m->volumeContainer->isAncestorOf(m->volumeWindow));
    EXPECT_TRUE(m->surfaceContainer->isAncestorOf(m->polyWindow));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(l.slice(i)->isAncestorOf(m->sliceViewsManager->sliceWindows[i]));

    // The pop-ups hold the panels' layouts.
    for (QWidget *c : l.containers())
        EXPECT_NE(nullptr, static_cast<zelQViewContainerWidget *>(c)->popupWidget->layout());

    // QColor compares its 16-bit channels exactly, so the expected colours are given as fractions.
    // The axial red of 0.10804 is 27.55 on a scale of 255; written as the 8-bit value 28 it would
    // not compare equal.
    const QColor strips[3] = {QColor::fromRgbF(0.952941176471, 0.290196078431, 0.2, 1.0),
                              QColor::fromRgbF(0.43137254902, 0.690196078431, 0.294117647059, 1.0),
                              QColor::fromRgbF(0.108039215686, 0.355294117647, 0.829411764706, 1.0)};
    // Index i is the axis the plane is perpendicular to: 0 is X, whose slices lie in the YZ plane,
    // and so on.
    const char *planes[3] = {"YZ (sagittal, X-direction)", "XZ (coronal, Y-direction)", "XY (axial, Z-direction)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strips[i], l.slice(i)->titleStrip->palette().color(QPalette::Window));
        EXPECT_EQ(QString("Move the slider to view slices in\nthe %1 plane.").arg(planes[i]),
                  l.slice(i)->sliceSlider->toolTip());
        EXPECT_EQ(QString("Specify the slice number to view the slice in\nthe %1 plane.").arg(planes[i]),
                  l.slice(i)->sliceSpinBox->toolTip());
    }

    // One box per view, in the order sagittal, coronal, axial, volume. The sizes are asserted
    // first because both lists are indexed with the same i.
    auto *boxes = static_cast<zelBoxWidgetManager *>(m->managerTable[9]);
    ASSERT_NE(nullptr, boxes);
    ASSERT_EQ(4u, boxes->boxes.size());
    ASSERT_EQ(4u, boxes->views.size());
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *w = m->sliceViewsManager->sliceWindows[i];
        EXPECT_EQ(w->interactor(), boxes->views[i].first);
        // The boxes use the same 0.01 step above the reslice cursor as the markup managers, so
        // they too get events before it.
        EXPECT_DOUBLE_EQ(double(w->viewer->GetResliceCursorWidget()->GetPriority()) + 0.01, boxes->views[i].second);
        EXPECT_DOUBLE_EQ(0.008, boxes->boxes[i]->GetHandleSize());
    }
    // Entry 3 is the volume view. Its priority is measured from the interactor style, and its
    // handles are 0.003 instead of the slices' 0.008.
    EXPECT_EQ(m->volumeWindow->interactor(), boxes->views[3].first);
    auto *style = vtkInteractorObserver::SafeDownCast(m->volumeWindow->interactor()->GetInteractorStyle());
    EXPECT_DOUBLE_EQ(double(style->GetPriority()) + 0.01, boxes->views[3].second);
    EXPECT_DOUBLE_EQ(0.003, boxes->boxes[3]->GetHandleSize());

    // methodOffset() skips what is inherited from QObject, and moc lists signals before slots in
    // declaration order. Adding, renaming or reordering a signal or slot therefore fails here, and
    // code that finds these methods by name or index would notice it as well.
    const QMetaObject &meta = zelQLayoutManager::staticMetaObject;
    const char *methods[10] = {"sliceSliderPositionChanged(int)", "setViewContainersMaximumButtonChecked(bool)",
                               "layout_volume_maximum_btn_cb(bool)", "layout_surface_maximum_btn_cb(bool)",
                               "layout_axial_maximum_btn_cb(bool)", "layout_coronal_maximum_btn_cb(bool)",
                               "layout_sagittal_maximum_btn_cb(bool)", "slider_sagital_cb(int)",
                               "slider_coronal_cb(int)", "slider_axial_cb(int)"};
    ASSERT_EQ(10, meta.methodCount() - meta.methodOffset());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(QByteArray(methods[i]), meta.method(meta.methodOffset() + i).methodSignature());
    EXPECT_EQ(QMetaMethod::Signal, meta.method(meta.methodOffset()).methodType());

    // The face handles along each slice's viewing axis are hidden.
    const int hidden[3][2] = {{0, 1}, {2, 3}, {4, 5}};
    // Of the seven handles, 0 to 5 sit in pairs on the X, Y and Z faces and 6 is the centre. Box
    // 1, the coronal one, therefore hides 2 and 3 and keeps the other five, while box 3 in the
    // volume view keeps all seven.
    for (int i = 0; i < 4; ++i) {
        vtkActor **handles = boxes->boxes[i]->*BoxHandles::member();
        for (int h = 0; h < 7; ++h) {
            // The test for i < 3 has to come first: hidden has no row for the volume box, and the
            // short circuit keeps that index from being read.
            const bool shouldHide = i < 3 && (h == hidden[i][0] || h == hidden[i][1]);
            EXPECT_EQ(shouldHide ? 0 : 1, handles[h]->GetVisibility()) << "box " << i << " handle " << h;
        }
    }
}

// Applies every arrangement twice in one frame and compares it with a table row, then checks that
// the views and their OpenGL contexts outlived all the rebuilding. An arrangement is expected to
// move the existing containers and not to create new ones.
TEST(LayoutManager, TheTwelveLayoutsAndAnUnknownOne)
{
    Layouts l;
    struct Row
    {
        int layout;
        std::vector<bool> shown; // sagittal, coronal, axial, volume, surface
        int handle;              // outer splitter handle width; 0 for a single view
        // Not compared in single-view rows, which leave the loop before the splitter is examined.
        Qt::Orientation outer;
        int checked;             // index of the checked maximise button, -1 none
    };
    // In the single-view rows the checked button belongs to the one visible container, and the
    // index runs backwards: layout 7 shows surface (4) and layout 11 shows sagittal (0), so
    // checked is 11 minus the layout.
    const Row rows[] = {
        {0, {1, 1, 1, 1, 0}, 4, Qt::Vertical, -1},   {1, {1, 1, 1, 1, 0}, 4, Qt::Horizontal, -1},
        {2, {1, 1, 1, 1, 0}, 4, Qt::Horizontal, -1}, {3, {1, 1, 1, 1, 0}, 2, Qt::Vertical, -1},
        {4, {1, 1, 1, 1, 1}, 2, Qt::Vertical, -1},   {5, {0, 0, 0, 1, 1}, 2, Qt::Horizontal, -1},
        {6, {0, 0, 0, 1, 1}, 2, Qt::Vertical, -1},   {7, {0, 0, 0, 0, 1}, 0, Qt::Horizontal, 4},
        {8, {0, 0, 0, 1, 0}, 0, Qt::Horizontal, 3},  {9, {0, 0, 1, 0, 0}, 0, Qt::Horizontal, 2},
        {10, {0, 1, 0, 0, 0}, 0, Qt::Horizontal, 1}, {11, {1, 0, 0, 0, 0}, 0, Qt::Horizontal, 0},
    };

    // A QPointer turns null when its widget is destroyed, which would reveal an arrangement that
    // deleted a view along with the splitter holding it.
    std::vector<QPointer<QWidget>> alive;
    std::vector<QOpenGLContext *> contexts;
    for (QWidget *c : l.containers())
        alive.emplace_back(c);
    l.manager->applyLayout(4); // every view on screen once, so each has its context
    settle();
    for (zelQRenderView *v : l.views()) {
        alive.emplace_back(v);
        // Rendering first makes sure the context exists when its address is noted for the
        // comparison after the passes.
        v->forceRender();
        contexts.push_back(v->VTKWidget()->context());
    }

    // The second pass adds the step from layout 11 back to layout 0, from one bare container to
    // nested splitters, and it repeats each change with the leftovers of a full round possible.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " layout " << row.layout);
            l.manager->applyLayout(row.layout);
            settle();
            EXPECT_EQ(row.layout, l.manager->currentLayout);
            const auto containers = l.containers();
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(bool(row.shown[i]), containers[i]->isVisible()) << "container " << i;
                EXPECT_TRUE(inFrame(containers[i], l.frame)) << "container " << i;
                // A checked value of -1 equals no i, so in the split arrangements all five buttons
                // must be released and show the maximise icon.
                EXPECT_EQ(i == row.checked, l.maxButton(i)->isChecked()) << "button " << i;
                EXPECT_TRUE(sameIcon(l.maxButton(i)->icon(),
                                     i == row.checked ? QStyle::SP_TitleBarMinButton : QStyle::SP_TitleBarMaxButton,
                                     l.maxButton(i)->style()));
            }
            QSplitter *outer = l.outerSplitter();
            // A single view sits directly in the frame's layout with no splitter around it and no
            // margin. Nothing below applies to it, so the row ends here.
            if (row.handle == 0) {
                EXPECT_EQ(nullptr, outer);
                ASSERT_EQ(1, l.frame->layout()->count());
                EXPECT_EQ(containers[row.checked], l.frame->layout()->itemAt(0)->widget());
                EXPECT_EQ(0, l.frame->layout()->contentsMargins().left());
                continue;
            }
            ASSERT_NE(nullptr, outer);
            EXPECT_EQ(row.handle, outer->handleWidth());
            EXPECT_EQ(row.outer, outer->orientation());
            EXPECT_TRUE(outer->testAttribute(Qt::WA_NoSystemBackground));
            EXPECT_TRUE(outer->testAttribute(Qt::WA_TranslucentBackground));
            EXPECT_FALSE(outer->autoFillBackground());
            // Two halves of equal size from [300, 300] / [200, 200].
            const QList<int> sizes = outer->sizes();
            // QSplitter treats the requested sizes as proportions and scales them to the room it
            // has. 896 pixels split into 448 and 448, but 697 cannot be halved, so a difference of
            // up to 2 is accepted.
            ASSERT_EQ(2, sizes.size());
            EXPECT_LE(std::abs(sizes[0] - sizes[1]), 2);
            // Only the current arrangement's splitters remain in the frame.
            const auto splitters = l.frame->findChildren<QSplitter *>();
            // findChildren searches all levels, so nested splitters count too. If old ones were
            // left behind, they would pile up over the passes and exceed two.
            EXPECT_LE(splitters.size(), 2);
        }
    }

    for (size_t i = 0; i < alive.size(); ++i)
        EXPECT_FALSE(alive[i].isNull()) << i;
    // Qt gives a QOpenGLWidget a new context when it moves to another top-level window. An
    // unchanged, valid context therefore means that no view lost its GL resources while it was
    // being moved around.
    const auto views = l.views();
    for (size_t i = 0; i < views.size(); ++i) {
        views[i]->forceRender();
        EXPECT_EQ(contexts[i], views[i]->VTKWidget()->context()) << i;
        EXPECT_TRUE(views[i]->VTKWidget()->context() && views[i]->VTKWidget()->context()->isValid()) << i;
    }

    // An unknown value is stored and reported, the frame keeps its arrangement.
    l.manager->applyLayout(3);
    settle();
    // The layout and splitter pointers are kept because equal addresses afterwards show that the
    // frame was left alone, not rebuilt in the same shape.
    QLayout *before = l.frame->layout();
    QSplitter *outerBefore = l.outerSplitter();
    // The message is printed to standard output, so capturing has to start before the call and
    // ends with GetCapturedStdout.
    testing::internal::CaptureStdout();
    l.manager->applyLayout(12);
    EXPECT_EQ("unknown layout!\n", testing::internal::GetCapturedStdout());
    // After this call currentLayout no longer describes what the frame shows, which is still
    // layout 3. Code that reads it cannot assume a value from 0 to 11.
    EXPECT_EQ(12, l.manager->currentLayout);
    EXPECT_EQ(before, l.frame->layout());
    EXPECT_EQ(outerBefore, l.outerSplitter());
    EXPECT_TRUE(l.slice(2)->isVisible());
}

// Maximising with a button is temporary: currentLayout keeps the arrangement to return to.
// Choosing a single view with applyLayout overwrites that value, and a release then has nothing to
// go back to but layout 0.
TEST(LayoutManager, MaximiseAndReleaseThroughTheButtons)
{
    Layouts l;
    zelQLayoutManager *m = l.manager;
    QSignalSpy toggled(m->volumeContainer->maximizeButton, &QPushButton::toggled);

    m->applyLayout(3);
    settle();
    // A real click toggles the checkable button and so runs the connected slot, the way a user
    // would.
    QTest::mouseClick(m->volumeContainer->maximizeButton, Qt::LeftButton);
    settle();
    // Still 3 although one view fills the frame; the release below depends on this.
    EXPECT_EQ(3, m->currentLayout);
    EXPECT_TRUE(m->volumeContainer->maximizeButton->isChecked());
    EXPECT_TRUE(m->volumeContainer->isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(l.slice(i)->isVisible());

    QTest::mouseClick(m->volumeContainer->maximizeButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(3, m->currentLayout);
    EXPECT_FALSE(m->volumeContainer->maximizeButton->isChecked());
    ASSERT_NE(nullptr, l.outerSplitter());
    // A handle width of 2 tells Four-Up from Conventional, which has 4.
    EXPECT_EQ(2, l.outerSplitter()->handleWidth()); // Four-Up
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(l.slice(i)->isVisible());

    // Chosen as the arrangement itself, releasing goes to Conventional.
    m->applyLayout(8);
    settle();
    // One click is enough to release, because applyLayout(8) has already checked the button.
    QTest::mouseClick(m->volumeContainer->maximizeButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(0, m->currentLayout);
    ASSERT_NE(nullptr, l.outerSplitter());
    // Width 4 together with a vertical splitter occurs in layout 0 alone: 1 and 2 are horizontal,
    // 3 and 4 have width 2.
    EXPECT_EQ(4, l.outerSplitter()->handleWidth());
    EXPECT_EQ(Qt::Vertical, l.outerSplitter()->orientation());

    // A slice view maximised from Five-Up comes back to Five-Up.
    m->applyLayout(4);
    settle();
    QTest::mouseClick(l.slice(1)->maximizeButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(l.slice(1)->isVisible());
    // The surface container appears in Five-Up but not in Four-Up, so its visibility shows which
    // of the two was restored.
    EXPECT_FALSE(m->surfaceContainer->isVisible());
    QTest::mouseClick(l.slice(1)->maximizeButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(4, m->currentLayout);
    EXPECT_TRUE(m->surfaceContainer->isVisible());

    // Five-Up to Conventional hides the surface container; back shows it.
    m->applyLayout(0);
    settle();
    EXPECT_FALSE(m->surfaceContainer->isVisible());
    // Layout 0 has no place for the surface container, so it waits as a direct child of the frame.
    // Left inside the old splitter it would be destroyed with it, and the return to Five-Up would
    // have nothing to show.
    EXPECT_EQ(l.frame, m->surfaceContainer->parentWidget());
    m->applyLayout(4);
    settle();
    EXPECT_TRUE(m->surfaceContainer->isVisible());
}

// Calls the slots directly for values a slider could not deliver, then goes through the slider and
// the spin box to check that all of them stay in step.
TEST(LayoutManager, SliderSlotsMoveTheCurrentVolume)
{
    Layouts l;
    zelQLayoutManager *m = l.manager;
    QSignalSpy moved(m, &zelQLayoutManager::sliceSliderPositionChanged);

    // Without a current volume nothing happens.
    m->slider_axial_cb(3);
    EXPECT_EQ(0, moved.count());

    zelVolume *first = slicetest::addVolume(m->volumeWindow, 1);
    zelVolume *v = slicetest::addVolume(m->volumeWindow, 2);
    // Both volumes are selected, so selection cannot be what decides which one moves; the volume
    // given to setVolume is.
    first->selected = true;
    v->selected = true;
    m->sliceViewsManager->setVolume(v);
    // Gives the sliders the range and slices of v. The slider steps further down rely on it.
    m->updateSliceControls(v);
    const int firstSlices[3] = {first->currentSlice[0], first->currentSlice[1], first->currentSlice[2]};

    // Out-of-range values are clamped to the volume: -5 becomes 0, and DimZ, one past the end,
    // becomes DimZ - 1. The 99999 is also the maximum a slider has before a volume is set. QSlider
    // would clamp these itself, hence the direct calls.
    struct Case
    {
        int plane, value, expected;
    } cases[] = {
        {2, -5, 0}, {2, slicetest::DimZ, slicetest::DimZ - 1}, {0, 99999, slicetest::DimX - 1}, {0, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "plane " << c.plane << " value " << c.value);
        moved.clear();
        if (c.plane == 0)
            m->slider_sagital_cb(c.value);
        else
            m->slider_axial_cb(c.value);
        EXPECT_EQ(c.expected, v->currentSlice[c.plane]);
        EXPECT_EQ(c.expected, m->sliceViewsManager->sliceWindows[c.plane]->viewer->GetSlice());
        ASSERT_EQ(1, moved.count());
        // The signal carries the plane index and not the slice number; receivers read the slice
        // from the volume.
        EXPECT_EQ(c.plane, moved[0][0].toInt());
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(firstSlices[i], first->currentSlice[i]) << "only the current volume moves";

    // Coronal 10 -> 12 through the slider: two steps, the spin box and the shown plane follow.
    ASSERT_EQ(10, v->currentSlice[1]);
    vtkImagePlaneWidget *plane = v->planeWidgets.widgets[1];
    // Enabled on purpose, because the 3D plane follows the slice only while it is switched on or
    // planes are shown.
    plane->SetEnabled(1);
    zelResliceImageViewer *coronal = m->sliceViewsManager->sliceWindows[1]->viewer;
    ASSERT_EQ(10, coronal->GetSlice());
    moved.clear();
    l.slice(1)->sliceSlider->setValue(12);
    EXPECT_EQ(12, coronal->GetSlice());
    EXPECT_EQ(12, v->currentSlice[1]);
    EXPECT_EQ(12, l.slice(1)->sliceSpinBox->value());
    EXPECT_EQ(12, plane->GetSliceIndex());
    // Slider and spin box update each other, and setting a value that is already held emits
    // nothing in Qt, so one move gives one signal.
    EXPECT_EQ(1, moved.count());

    // A value typed into the spin box reaches the slot through the slider.
    moved.clear();
    l.slice(1)->sliceSpinBox->setValue(7);
    EXPECT_EQ(7, v->currentSlice[1]);
    EXPECT_EQ(7, plane->GetSliceIndex());
    EXPECT_EQ(1, moved.count());
    // Switches the plane off for the last case, leaving its index at 7.
    plane->SetEnabled(0);

    // Plane widgets off and planes hidden: the 3D widget stays where it was.
    moved.clear();
    // The volume's slice goes to 3 and the signal is still sent, so the plane widget's index can
    // lag behind currentSlice while the planes are off.
    m->slider_coronal_cb(3);
    EXPECT_EQ(3, v->currentSlice[1]);
    EXPECT_EQ(7, plane->GetSliceIndex());
    EXPECT_EQ(1, moved.count());
}

// Filling the controls is a quiet operation: ranges, values and plane widgets take over the
// volume's state without running the slider slots.
TEST(LayoutManager, UpdateSliceControlsTakesDimensionsAndCurrentSlices)
{
    Layouts l;
    zelQLayoutManager *m = l.manager;
    // A null volume is accepted and changes nothing, so the slider keeps its initial maximum of
    // 99999.
    m->updateSliceControls(nullptr);
    EXPECT_EQ(99999, l.slice(0)->sliceSlider->maximum());

    zelVolume *v = slicetest::addVolume(m->volumeWindow, 1);
    // Three different values, so that mixed-up axes would show; the loop below expects 5 + i. They
    // must lie inside the volume, or the sliders would clamp them.
    v->currentSlice[0] = 5;
    v->currentSlice[1] = 6;
    v->currentSlice[2] = 7;
    QSignalSpy moved(m, &zelQLayoutManager::sliceSliderPositionChanged);
    QSignalSpy sliderChanged(l.slice(2)->sliceSlider, &QSlider::valueChanged);
    m->updateSliceControls(v);
    const int dims[3] = {slicetest::DimX, slicetest::DimY, slicetest::DimZ};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, l.slice(i)->sliceSlider->minimum());
        EXPECT_EQ(dims[i] - 1, l.slice(i)->sliceSlider->maximum());
        EXPECT_EQ(dims[i] - 1, l.slice(i)->sliceSpinBox->maximum());
        EXPECT_EQ(5 + i, l.slice(i)->sliceSlider->value());
        EXPECT_EQ(5 + i, l.slice(i)->sliceSpinBox->value());
        EXPECT_EQ(5 + i, v->planeWidgets.widgets[i]->GetSliceIndex());
    }
    // No signal from the manager or the slider: a programmatic update must not look like a user
    // moving a slice.
    EXPECT_EQ(0, moved.count());
    EXPECT_EQ(0, sliderChanged.count());
    // Signals that stayed blocked would leave the slider dead for the user.
    EXPECT_FALSE(l.slice(2)->sliceSlider->signalsBlocked());

    // A single voxel gives a maximum of 1 - 1 = 0, so every control shrinks to the one slice 0,
    // even though the sliders stood at 5, 6 and 7 before.
    zelVolume *tiny = slicetest::addVolume(m->volumeWindow, 2, 1, 1, 1);
    tiny->resetSliceIndices();
    m->updateSliceControls(tiny);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, l.slice(i)->sliceSlider->maximum());
        EXPECT_EQ(0, l.slice(i)->sliceSpinBox->maximum());
        EXPECT_EQ(0, l.slice(i)->sliceSlider->value());
    }
}
