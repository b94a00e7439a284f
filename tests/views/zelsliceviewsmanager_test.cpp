// The slice views manager on real slice views: set-up, the one callback's
// events, the signals, oblique mode, the rotation callback and forgetting a volume.
#include "tests/views/camerastate.h"
#include "tests/views/renderedpixels.h"
#include "tests/views/slicescene.h"
#include "viewprobe.h"
#include "views/zelresliceimageviewer.h"

#include <QCoreApplication>
#include <QImage>
#include <QWheelEvent>
#include <QSet>
#include <QSignalSpy>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkAffineRepresentation2D.h>
#include <vtkAffineWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCornerAnnotation.h>
#include <vtkImagePlaneWidget.h>
#include <vtkInteractorStyleImage.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPlaneSource.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>
#include <vtkResliceCursorActor.h>
#include <vtkResliceCursorLineRepresentation.h>
#include <vtkResliceCursorPolyDataAlgorithm.h>
#include <vtkResliceCursorWidget.h>
#include <vtkScalarBarActor.h>
#include <vtkTransform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TVX;
using slicetest::FixedTurnRepresentation;
using slicetest::Scene;

namespace {

// Gives null if the representation is of another type; the callers use the result unchecked, so
// the slice views must keep line representations.
vtkResliceCursorLineRepresentation *cursorRep(zelSliceWindow *w)
{
    return vtkResliceCursorLineRepresentation::SafeDownCast(
        w->viewer->GetResliceCursorWidget()->GetRepresentation());
}

// Index 2 is the upper-left corner in vtkCornerAnnotation. A corner without text may give null,
// which std::string cannot be built from, hence the empty string.
std::string upperLeft(zelSliceWindow *w)
{
    const char *t = w->cornerAnnotation->GetText(2);
    return t ? t : "";
}

// Every event the callback listens to, from every slice view.
void invokeEveryEvent(Scene &scene)
{
    // The events come from four kinds of sender: the cursor widget, the interactor, the viewer and
    // the interactor style. With six events in each of three views, the callback has to cope with
    // 18 calls.
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *w = scene.window(i);
        vtkResliceCursorWidget *cursor = w->viewer->GetResliceCursorWidget();
        cursor->InvokeEvent(vtkResliceCursorWidget::WindowLevelEvent);
        cursor->InvokeEvent(vtkResliceCursorWidget::ResliceAxesChangedEvent);
        w->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent);
        w->interactor()->InvokeEvent(vtkCommand::MouseWheelBackwardEvent);
        w->viewer->InvokeEvent(vtkResliceImageViewer::SliceChangedEvent);
        w->viewer->GetInteractorStyle()->InvokeEvent(vtkCommand::WindowLevelEvent);
    }
}

// Records five of the manager's signals from the moment it is built, so tests create it after the
// set-up whose signals they don't want to count. windowLevelChanged is not among them: windowLevel
// listens to windowLevelChangedOnInteraction, and total() says nothing about the other.
struct Signals
{
    explicit Signals(zelSliceViewsManager *m)
        : windowLevel(m, &zelSliceViewsManager::windowLevelChangedOnInteraction),
          depth(m, &zelSliceViewsManager::currentSliceDepthChanged),
          increment(m, &zelSliceViewsManager::incrementSliceDepthChanged),
          axes(m, &zelSliceViewsManager::resliceAxesChanged),
          position(m, &zelSliceViewsManager::slicePositionChanged)
    {
    }
    int total() const
    {
        return windowLevel.count() + depth.count() + increment.count() + axes.count() + position.count();
    }
    // Drops the recorded signals but keeps the connections, so the same spies serve the next step.
    void clear()
    {
        windowLevel.clear();
        depth.clear();
        increment.clear();
        axes.clear();
        position.clear();
    }
    QSignalSpy windowLevel, depth, increment, axes, position;
};

} // namespace

// Pins down what other code may rely on before any volume is set: window names, titles, colours,
// the observers of the one callback and the declared signals.
TEST(SliceViewsManager, ConstructionNamesColoursObserversAndSignalOrder)
{
    Scene scene;
    zelSliceViewsManager *m = scene.manager;
    EXPECT_EQ(nullptr, m->parent());
    EXPECT_EQ(nullptr, m->currentVolume);
    EXPECT_FALSE(m->resliceMode);

    const char *names[3] = {"Sagittal", "Coronal", "Axial"};
    const char *titles[3] = {"Sagittal: LR", "Coronal: PA", "Axial: IS"};
    // The views are numbered by the axis they look along, 0 for x to 2 for z, while the plane
    // codes run the other way: the code is 2 minus the index.
    const int codes[3] = {2, 1, 0};
    const double colours[3][3] = {{0.8, 0.2, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        zelSliceWindow *w = scene.window(i);
        EXPECT_EQ(scene.frame, w->parentWidget());
        EXPECT_STREQ(names[i], w->renderWindow()->GetWindowName());
        EXPECT_EQ(titles[i], upperLeft(w));
        EXPECT_EQ(codes[i], w->cameraController->planeCode);
        double c[3];
        vtkAffineRepresentation2D::SafeDownCast(w->affineWidget->GetRepresentation())->GetProperty()->GetColor(c);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(colours[i][k], c[k]);
        EXPECT_EQ(w, m->sliceWindowByName(names[i]));

        // One command object serves all senders, so each check asks for this very command and not
        // just for some observer of the event.
        vtkCommand *cb = m->resliceCursorCallback;
        vtkResliceCursorWidget *cursor = w->viewer->GetResliceCursorWidget();
        EXPECT_TRUE(cursor->HasObserver(vtkResliceCursorWidget::WindowLevelEvent, cb));
        EXPECT_TRUE(cursor->HasObserver(vtkResliceCursorWidget::ResliceAxesChangedEvent, cb));
        EXPECT_TRUE(cursor->GetInteractor()->HasObserver(vtkCommand::MouseWheelForwardEvent, cb));
        EXPECT_TRUE(cursor->GetInteractor()->HasObserver(vtkCommand::MouseWheelBackwardEvent, cb));
        EXPECT_TRUE(w->viewer->HasObserver(vtkResliceImageViewer::SliceChangedEvent, cb));
        EXPECT_TRUE(w->viewer->GetInteractorStyle()->HasObserver(vtkCommand::WindowLevelEvent, cb));
    }
    // An unknown name gives the sagittal window, not null.
    EXPECT_EQ(scene.window(0), m->sliceWindowByName("Other"));

    const QMetaObject &meta = zelSliceViewsManager::staticMetaObject;
    const char *expected[6] = {"windowLevelChanged(double,double)", "windowLevelChangedOnInteraction(double,double)",
                               "currentSliceDepthChanged()", "incrementSliceDepthChanged(int,int)",
                               "resliceAxesChanged(int)", "slicePositionChanged(int)"};
    // The offset skips the methods inherited from QObject. The class may declare six methods in
    // all, so a new slot or invokable method changes this count as much as a new signal does.
    ASSERT_EQ(6, meta.methodCount() - meta.methodOffset());
    for (int i = 0; i < 6; ++i) {
        QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(QMetaMethod::Signal, method.methodType());
        EXPECT_EQ(QByteArray(expected[i]), method.methodSignature());
    }
}

// One call to setVolume has to bring all three views to the same state: shared cursor and colour
// table, middle slices, window and level, and corner texts.
TEST(SliceViewsManager, SetVolumeSharesCursorAndTableAndAppliesModeAndWindowLevel)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    // Set before setVolume, which hands the volume's own values to the viewers and reports them in
    // the signal.
    v->window = 30000;
    v->level = 20000;
    Signals spy(scene.manager);

    // A null volume is accepted and emits nothing.
    scene.manager->setVolume(nullptr);
    EXPECT_EQ(0, spy.total());

    scene.manager->setVolume(v);
    EXPECT_EQ(v, scene.manager->currentVolume);
    ASSERT_EQ(1, spy.depth.count());
    ASSERT_EQ(1, spy.windowLevel.count());
    EXPECT_EQ(30000.0, spy.windowLevel[0][0].toDouble());
    EXPECT_EQ(20000.0, spy.windowLevel[0][1].toDouble());

    // The sagittal viewer is the reference; comparing pointers shows that the other two share its
    // cursor and table and hold no equal copies.
    zelResliceImageViewer *sagittal = scene.window(0)->viewer;
    EXPECT_EQ(v->transferFunction->GetLookupTable(), sagittal->GetLookupTable());
    // Integer halves of 24 x 20 x 16 voxels give slices 12, 10 and 8.
    const int expectedSlice[3] = {slicetest::DimX / 2, slicetest::DimY / 2, slicetest::DimZ / 2};
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *w = scene.window(i);
        zelResliceImageViewer *viewer = w->viewer;
        EXPECT_EQ(sagittal->GetResliceCursor(), viewer->GetResliceCursor());
        EXPECT_EQ(sagittal->GetLookupTable(), viewer->GetLookupTable());
        EXPECT_EQ(v->image, viewer->GetInput());
        EXPECT_EQ(vtkResliceImageViewer::RESLICE_AXIS_ALIGNED, viewer->GetResliceMode());
        EXPECT_EQ(i, viewer->GetSliceOrientation());
        EXPECT_EQ(expectedSlice[i], v->currentSlice[i]);
        EXPECT_EQ(expectedSlice[i], viewer->GetSlice());
        // The cursor of each view must cut along the view's own axis, or its lines would belong to
        // another plane.
        EXPECT_EQ(i, cursorRep(w)->GetResliceCursorActor()->GetCursorAlgorithm()->GetReslicePlaneNormal());
        EXPECT_DOUBLE_EQ(30000, viewer->GetColorWindow());
        EXPECT_DOUBLE_EQ(20000, viewer->GetColorLevel());
        vtkRenderer *ren = viewer->GetRenderer();
        EXPECT_TRUE(ren->HasViewProp(w->cornerAnnotation));
        EXPECT_TRUE(w->cornerAnnotation->GetVisibility());
        EXPECT_TRUE(ren->HasViewProp(w->scalarBar));
        EXPECT_TRUE(w->scalarBar->GetVisibility());
        EXPECT_EQ(viewer->GetLookupTable(), w->scalarBar->GetLookupTable());
    }
    // Each view names the two dimensions it shows and leaves out the one it looks along. There are
    // no lines for modality and vendor because the volume has neither.
    EXPECT_EQ("Sagittal: LR\nDim: 20 x 16", upperLeft(scene.window(0)));
    EXPECT_EQ("Coronal: PA\nDim: 24 x 16", upperLeft(scene.window(1)));
    EXPECT_EQ("Axial: IS\nDim: 24 x 20", upperLeft(scene.window(2)));
}

// The Mod and Ven lines come and go together: one non-empty value is enough for both, and the
// empty one keeps its label.
TEST(SliceViewsManager, CornerTextTable)
{
    Scene scene;
    // Three different sizes make a swapped axis visible: sagittal shows 256 x 7, coronal 512 x 7
    // and axial 512 x 256.
    const int dims[3] = {512, 256, 7};
    struct Case
    {
        const char *modality, *vendor, *sagittal, *axial;
    } cases[] = {
        {"", "", "Sagittal: LR\nDim: 256 x 7", "Axial: IS\nDim: 512 x 256"},
        {"CT", "", "Sagittal: LR\nMod: CT\nVen: \nDim: 256 x 7", "Axial: IS\nMod: CT\nVen: \nDim: 512 x 256"},
        {"", "ACME", "Sagittal: LR\nMod: \nVen: ACME\nDim: 256 x 7", "Axial: IS\nMod: \nVen: ACME\nDim: 512 x 256"},
        {"MR", "ACME", "Sagittal: LR\nMod: MR\nVen: ACME\nDim: 256 x 7",
         "Axial: IS\nMod: MR\nVen: ACME\nDim: 512 x 256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.modality) + "/" + c.vendor);
        // The same scene is used for each row, so the text must be built anew from the title;
        // appending would pile up the lines of earlier rows.
        scene.manager->updateCornerAnnotations(dims, c.modality, c.vendor);
        EXPECT_EQ(c.sagittal, upperLeft(scene.window(0)));
        EXPECT_EQ(c.axial, upperLeft(scene.window(2)));
    }
    // The loop leaves the texts of its last row, which is where the coronal view is checked.
    EXPECT_EQ("Coronal: PA\nMod: MR\nVen: ACME\nDim: 512 x 7", upperLeft(scene.window(1)));

    EXPECT_EQ(0, zelSliceViewsManager::planeIndexOfName("Sagittal"));
    EXPECT_EQ(1, zelSliceViewsManager::planeIndexOfName("Coronal"));
    EXPECT_EQ(2, zelSliceViewsManager::planeIndexOfName("Axial"));
    // Names are compared with their case; an unknown name and null both fall back to 0.
    EXPECT_EQ(0, zelSliceViewsManager::planeIndexOfName("axial"));
    EXPECT_EQ(0, zelSliceViewsManager::planeIndexOfName(nullptr));
}

// With the 3D plane widgets hidden, a wheel step moves the slice of the view and is reported, but
// the widget of that plane stays where it is.
TEST(SliceViewsManager, WheelWithoutPlanesOnlyReportsTheStep)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    Signals spy(scene.manager);
    zelSliceWindow *coronal = scene.window(1);
    const int before = coronal->viewer->GetSlice();
    const int planeSliceBefore = v->planeWidgets.widgets[1]->GetSliceIndex();

    coronal->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent);
    EXPECT_EQ(before + 1, coronal->viewer->GetSlice());
    ASSERT_EQ(1, spy.increment.count());
    // The signal carries the plane index first and the signed step second, here coronal and one
    // forward.
    EXPECT_EQ(1, spy.increment[0][0].toInt());
    EXPECT_EQ(1, spy.increment[0][1].toInt());
    // The viewer's own slice change is reported too (axis-aligned).
    ASSERT_EQ(1, spy.position.count());
    EXPECT_EQ(1, spy.position[0][0].toInt());
    EXPECT_EQ(planeSliceBefore, v->planeWidgets.widgets[1]->GetSliceIndex());

    spy.clear();
    coronal->interactor()->InvokeEvent(vtkCommand::MouseWheelBackwardEvent);
    EXPECT_EQ(before, coronal->viewer->GetSlice());
    ASSERT_EQ(1, spy.increment.count());
    EXPECT_EQ(-1, spy.increment[0][1].toInt());

    // An interactor of any other view counts as sagittal.
    spy.clear();
    vtkNew<vtkRenderWindow> other;
    other->SetWindowName("Elsewhere");
    vtkNew<vtkRenderWindowInteractor> interactor;
    interactor->SetRenderWindow(other);
    // The command is run directly, because the manager has put no observer on this interactor.
    scene.manager->resliceCursorCallback->Execute(interactor, vtkCommand::MouseWheelForwardEvent, nullptr);
    ASSERT_EQ(1, spy.increment.count());
    EXPECT_EQ(0, spy.increment[0][0].toInt());
    EXPECT_EQ(1, spy.increment[0][1].toInt());
    // The abort flag keeps observers further down the line from handling the same wheel turn a
    // second time.
    EXPECT_TRUE(scene.manager->resliceCursorCallback->GetAbortFlag());
}

// An enabled plane widget must end on the slice reached by the step; reading the slice too early
// would leave it one behind, at the old value.
TEST(SliceViewsManager, ShownPlaneWidgetFollowsTheSliceAfterTheStep)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    vtkImagePlaneWidget *widget = v->planeWidgets.widgets[2];
    widget->SetEnabled(1);
    // Stops here if the widget could not be enabled, since a hidden one does not follow and the
    // later checks would mislead.
    ASSERT_TRUE(widget->GetEnabled());
    zelSliceWindow *axial = scene.window(2);
    const int before = axial->viewer->GetSlice();
    QSignalSpy increment(scene.manager, &zelSliceViewsManager::incrementSliceDepthChanged);

    axial->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent);
    EXPECT_EQ(before + 1, axial->viewer->GetSlice());
    EXPECT_EQ(before + 1, widget->GetSliceIndex());
    ASSERT_EQ(1, increment.count());
    EXPECT_EQ(2, increment[0][0].toInt());
    // Switched off again while the scene that shows it still exists.
    widget->SetEnabled(0);
}

// Turning oblique mode on moves all three slices back to the middle, and the views must still show
// an image afterwards.
TEST(SliceViewsManager, ObliqueModeRecentresEverySliceAndShowsImages)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    // Moves two slices away from their middles, 12 and 8, so that the recentring has something to
    // undo.
    v->currentSlice[0] = 3;
    v->currentSlice[2] = 1;
    Signals spy(scene.manager);

    scene.manager->setResliceMode(true);
    EXPECT_TRUE(scene.manager->resliceMode);
    EXPECT_EQ(1, spy.depth.count());
    EXPECT_EQ(slicetest::DimX / 2, v->currentSlice[0]);
    EXPECT_EQ(slicetest::DimY / 2, v->currentSlice[1]);
    EXPECT_EQ(slicetest::DimZ / 2, v->currentSlice[2]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        zelSliceWindow *w = scene.window(i);
        EXPECT_EQ(vtkResliceImageViewer::RESLICE_OBLIQUE, w->viewer->GetResliceMode());
        w->forceRender();
        const QImage shot = w->VTKWidget()->grabFramebuffer();
        // Looks at every second pixel in both directions. A blank view has few distinct colours,
        // while a drawn slice brings in many shades.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << "the slice is blank";
    }

    // Slice changes in oblique mode report nothing.
    spy.clear();
    // The event is sent by hand, so the silence comes from the mode and not from a slice that
    // happened to stay put.
    for (int i = 0; i < 3; ++i)
        scene.window(i)->viewer->InvokeEvent(vtkResliceImageViewer::SliceChangedEvent);
    EXPECT_EQ(0, spy.position.count());

    scene.manager->setResliceMode(false);
    scene.window(2)->viewer->InvokeEvent(vtkResliceImageViewer::SliceChangedEvent);
    // The spy was not cleared after the switch back, so a count of one also shows that leaving
    // oblique mode reported no position itself.
    ASSERT_EQ(1, spy.position.count());
    EXPECT_EQ(2, spy.position[0][0].toInt());
}

TEST(SliceViewsManager, AxesChangedInOneViewUpdatesTheOtherTwoPlanes)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    scene.manager->setResliceMode(true);
    // Created after the volume and the mode are set, so only the axes event below is counted.
    Signals spy(scene.manager);

    vtkResliceCursorWidget *axialCursor = scene.window(2)->viewer->GetResliceCursorWidget();
    axialCursor->InvokeEvent(vtkResliceCursorWidget::ResliceAxesChangedEvent);
    // A change in the axial view is reported for planes 0 and 1, in that order, and not for the
    // axial plane itself.
    ASSERT_EQ(2, spy.axes.count());
    EXPECT_EQ(0, spy.axes[0][0].toInt());
    EXPECT_EQ(1, spy.axes[1][0].toInt());
    EXPECT_TRUE(scene.manager->resliceCursorCallback->GetAbortFlag());

    // With an axes plane shown, the 3D plane takes the view's cursor plane.
    v->slicePlanes.setVisible(scene.volumeWindow->renderer(), 1);
    double *center = scene.manager->resliceCursorCenter(0);
    ASSERT_NE(nullptr, center);
    // The handler is called directly for the sagittal plane, with no event in between.
    scene.manager->onResliceAxesChanged(0);
    double planeCenter[3];
    v->slicePlanes.xPlaneSource->GetCenter(planeCenter);
    // Only x is compared: it is the coordinate along the sagittal normal, which tells where that
    // plane lies.
    EXPECT_NEAR(center[0], planeCenter[0], 1e-9);
}

// Window and level can come from two senders, the reslice cursor and the image style, and both
// have to end in the same signal.
TEST(SliceViewsManager, WindowLevelFromTheCursorAndFromTheImageStyle)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    Signals spy(scene.manager);

    vtkResliceCursorLineRepresentation *rep = cursorRep(scene.window(1));
    // The new values are put into the coronal representation first, because the event itself
    // carries none.
    rep->SetWindowLevel(1234, 567, 0);
    scene.window(1)->viewer->GetResliceCursorWidget()->InvokeEvent(vtkResliceCursorWidget::WindowLevelEvent);
    ASSERT_EQ(1, spy.windowLevel.count());
    EXPECT_EQ(1234.0, spy.windowLevel[0][0].toDouble());
    EXPECT_EQ(567.0, spy.windowLevel[0][1].toDouble());
    EXPECT_EQ(1234.0, v->window);
    EXPECT_EQ(567.0, v->level);
    // The change was made in one view, but all three viewers must take it over, as the volume did.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(1234.0, scene.window(i)->viewer->GetColorWindow());

    spy.clear();
    zelResliceImageViewer *axial = scene.window(2)->viewer;
    // No values are set here; the signal must simply repeat what the axial viewer holds at that
    // moment.
    axial->GetInteractorStyle()->InvokeEvent(vtkCommand::WindowLevelEvent);
    ASSERT_EQ(1, spy.windowLevel.count());
    EXPECT_EQ(axial->GetColorWindow(), spy.windowLevel[0][0].toDouble());
    EXPECT_EQ(axial->GetColorLevel(), spy.windowLevel[0][1].toDouble());
}

// Walks the rotation callback through each condition that must hold before voxels change: a source
// image, a matching volume id, a renderer of a slice view and an affine widget as the sender.
TEST(SliceViewsManager, RotationTurnsTheCurrentVolumeFromTheSource)
{
    Scene scene;
    zelVolume *other = slicetest::addVolume(scene.volumeWindow, 1);
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 2);
    // Both volumes are selected, so being selected cannot be what decides which one turns.
    other->selected = true;
    v->selected = true;
    scene.manager->setVolume(v);

    // Deep copies, because a turn overwrites the voxels of the volume in place and a shared image
    // would change along with them.
    vtkNew<vtkImageData> otherBefore;
    otherBefore->DeepCopy(other->image);
    vtkNew<vtkImageData> volumeBefore;
    volumeBefore->DeepCopy(v->image);

    vtkNew<FixedTurnRepresentation> rep;
    rep->degrees = 30;
    vtkNew<vtkAffineWidget> widget;
    widget->SetRepresentation(rep);
    vtkNew<zelAffineSliceRotationCallback> callback;
    callback->sliceViewsManager = scene.manager;
    callback->volumeWindow = scene.volumeWindow;

    // No source image yet: nothing moves.
    rep->SetRenderer(scene.window(0)->renderer());
    callback->Execute(widget, vtkCommand::InteractionEvent, nullptr);
    EXPECT_TRUE(slicetest::sameVoxels(volumeBefore, v->image));

    scene.manager->rotationSourceImage = vtkImageData::New();
    // The source is a separate copy: each turn reads from it and writes into the volume, so the
    // voxels being written are never the ones being read.
    scene.manager->rotationSourceImage->DeepCopy(v->image);

    // A copy owned by another volume turns nothing.
    scene.manager->rotationSourceVolumeId = other->id;
    callback->Execute(widget, vtkCommand::InteractionEvent, nullptr);
    EXPECT_TRUE(slicetest::sameVoxels(volumeBefore, v->image));
    EXPECT_TRUE(slicetest::sameVoxels(otherBefore, other->image));

    scene.manager->rotationSourceVolumeId = v->id;
    vtkNew<vtkImageData> expected;
    expected->DeepCopy(v->image);
    // The 30 degrees of the widget are expected as -30 about (1, 0, 0), the axis the sagittal view
    // looks along.
    rotateImageData(scene.manager->rotationSourceImage, expected, -30, 1, 0, 0);
    // Makes sure that this turn changes voxels at all; otherwise the comparison below would pass
    // even if the callback did nothing.
    ASSERT_FALSE(slicetest::sameVoxels(expected, volumeBefore));

    callback->Execute(widget, vtkCommand::InteractionEvent, nullptr);
    EXPECT_TRUE(slicetest::sameVoxels(expected, v->image));
    EXPECT_TRUE(slicetest::sameVoxels(otherBefore, other->image));

    // A renderer of no slice view turns nothing.
    vtkNew<vtkImageData> afterSagittal;
    // The volume has been turned once by now, so this state and not the first copy is the one that
    // must stay.
    afterSagittal->DeepCopy(v->image);
    rep->SetRenderer(scene.volumeWindow->renderer());
    callback->Execute(widget, vtkCommand::InteractionEvent, nullptr);
    EXPECT_TRUE(slicetest::sameVoxels(afterSagittal, v->image));

    // The end of the drag refreshes the record.
    callback->Execute(widget, vtkCommand::EndInteractionEvent, nullptr);
    EXPECT_EQ(slicetest::DimX, v->dimensions[0]);

    // A callback that is no affine widget's does nothing.
    callback->Execute(scene.window(0)->viewer, vtkCommand::InteractionEvent, nullptr);
}

// Clearing has to work with and without a volume, and afterwards events and direct calls must
// neither emit a signal nor crash.
TEST(SliceViewsManager, ClearVolumeRestoresTitlesAndLeavesEverythingInert)
{
    Scene scene;
    const int dims[3] = {5, 6, 7};
    scene.manager->updateCornerAnnotations(dims, "CT", "ACME");
    // No volume has been set yet, only the texts, and clearing still brings back the bare titles.
    scene.manager->clearVolume();
    EXPECT_EQ("Sagittal: LR", upperLeft(scene.window(0)));
    EXPECT_EQ("Coronal: PA", upperLeft(scene.window(1)));
    EXPECT_EQ("Axial: IS", upperLeft(scene.window(2)));

    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    // Leaves the state of a rotation behind, with source image, volume id and an enabled widget,
    // so that clearing has all of it to undo.
    scene.manager->rotationSourceImage = vtkImageData::New();
    scene.manager->rotationSourceVolumeId = v->id;
    scene.window(0)->affineWidget->SetEnabled(1);
    scene.manager->clearVolume();
    EXPECT_EQ(nullptr, scene.manager->currentVolume);
    EXPECT_EQ(nullptr, scene.manager->rotationSourceImage);
    // -1 stands for no volume.
    EXPECT_EQ(-1, scene.manager->rotationSourceVolumeId);
    for (int i = 0; i < 3; ++i) {
        zelSliceWindow *w = scene.window(i);
        vtkRenderer *ren = w->viewer->GetRenderer();
        // The scalar bar and the annotation must be gone from the renderer, not just hidden.
        EXPECT_FALSE(ren->HasViewProp(w->scalarBar));
        EXPECT_FALSE(ren->HasViewProp(w->cornerAnnotation));
        EXPECT_FALSE(w->affineWidget->GetEnabled());
    }
    EXPECT_EQ("Axial: IS", upperLeft(scene.window(2)));

    Signals spy(scene.manager);
    invokeEveryEvent(scene);
    scene.manager->setWindowLevel(100, 50);
    scene.manager->setResliceMode(true);
    scene.manager->onResliceAxesChanged(0);
    scene.manager->incrementSlice(1, 1);
    scene.manager->resetViews(true);
    EXPECT_EQ(0, spy.total());
    // Without a volume the request for oblique mode above is not taken over, so the flag stays
    // false.
    EXPECT_FALSE(scene.manager->resliceMode);
}

using qvtest::DeleteFlag;
using qvtest::nonBackgroundPixels;

// After clearing, the views must hold no reference to the image, so that deleting the volume
// really frees it, and they must still take mouse input.
TEST(SliceViewsManager, ClearVolumeHandsThePlaceholderBackAndTheImageGoesWithItsVolume)
{
    for (const bool oblique : {false, true}) {
        SCOPED_TRACE(oblique ? "oblique" : "axis aligned");
        Scene scene;
        zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
        vtkImageData *image = v->image;
        // Counted before setVolume; the same number after clearing proves that each reference
        // taken in between was given back.
        const int referencesBefore = image->GetReferenceCount();
        scene.manager->setVolume(v);
        scene.manager->setResliceMode(oblique);
        for (int i = 0; i < 3; ++i) {
            scene.window(i)->forceRender();
            // Drawing first matters: the references that rendering takes have to be given back as
            // well.
            EXPECT_GT(nonBackgroundPixels(scene.window(i)), 100) << "the slice is not shown";
        }
        const int dims[3] = {slicetest::DimX, slicetest::DimY, slicetest::DimZ};
        scene.manager->updateCornerAnnotations(dims, "CT", "ACME");

        scene.manager->clearVolume();
        EXPECT_EQ(referencesBefore, image->GetReferenceCount()) << "a slice view still holds the image";
        for (int i = 0; i < 3; ++i) {
            zelSliceWindow *w = scene.window(i);
            vtkImageData *input = w->viewer->GetInput();
            ASSERT_NE(nullptr, input);
            EXPECT_NE(image, input);
            // The placeholder can be told from the volume by its size: 4 voxels wide and a single
            // slice deep.
            EXPECT_EQ(4, input->GetDimensions()[0]);
            EXPECT_EQ(1, input->GetDimensions()[2]);
            // The reslice cursor has an image pointer of its own, apart from the viewer's input,
            // and both must let go.
            EXPECT_NE(image, w->viewer->GetResliceCursor()->GetImage());
            EXPECT_EQ(std::string(zelSliceViewsManager::cornerTitles[i]), upperLeft(w));
            // Blank as a fresh view; the chosen mode returns with the next volume.
            EXPECT_EQ(vtkResliceImageViewer::RESLICE_AXIS_ALIGNED, w->viewer->GetResliceMode());
        }
        // Only the viewers fall back to axis-aligned; the manager remembers the choice.
        EXPECT_EQ(oblique, scene.manager->resliceMode);
        // The three renders are asked for; they run from the event loop.
        QTest::qWait(100);
        for (int i = 0; i < 3; ++i) {
            scene.window(i)->forceRender();
            EXPECT_EQ(0, nonBackgroundPixels(scene.window(i))) << "view " << i << " still draws something";
        }

        // The flag has to be set up while the image is alive, since it reports the deletion.
        DeleteFlag flag(image);
        auto &list = scene.volumeWindow->volumeList;
        // The volume leaves the renderer first and the list second; deleting it earlier would
        // leave both with a dangling pointer.
        removeVolumeFromRenderer(scene.volumeWindow->renderer(), v);
        list.erase(std::remove(list.begin(), list.end(), v), list.end());
        delete v;
        EXPECT_TRUE(flag.fired) << "the image outlived its volume";

        // The views stay usable without a volume: wheel and click in each.
        for (int i = 0; i < 3; ++i) {
            QWidget *widget = scene.window(i)->VTKWidget();
            const QPoint centre(widget->width() / 2, widget->height() / 2);
            // An angle delta of 120 is one notch of an ordinary mouse wheel.
            QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers at once and takes no ownership, so the event can live on the
            // stack.
            QCoreApplication::sendEvent(widget, &wheel);
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centre);
            scene.window(i)->forceRender();
        }
    }
}

// Along an axis with one voxel the image has no length. Fitting the camera to that length alone
// would give a scale of 0 and an empty view.
TEST(SliceViewsManager, ThinVolumesFitEveryViewWithAPositiveScale)
{
    struct Case
    {
        int nx, ny, nz;
    } cases[] = {{1, 1, 5}, {1, 5, 1}, {5, 1, 1}, {1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + " x " + std::to_string(c.nz));
        Scene scene;
        zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1, c.nx, c.ny, c.nz);
        scene.manager->setVolume(v);
        scene.manager->resetViews(true);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            zelSliceWindow *w = scene.window(i);
            const double scale = w->renderer()->GetActiveCamera()->GetParallelScale();
            EXPECT_GT(scale, 0.0);
            EXPECT_TRUE(std::isfinite(scale));
            // A background no grey voxel can have.
            w->renderer()->SetBackground(0.1, 0.2, 0.9);
            // Both background colours are set, so the result is the same with or without a
            // gradient.
            w->renderer()->SetBackground2(0.1, 0.2, 0.9);
            w->forceRender();
            const QImage shot = w->VTKWidget()->grabFramebuffer();
            double bg[3];
            w->renderer()->GetBackground(bg);
            const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            // The background is (25, 51, 229) in whole numbers. The grey closest to it, 51, is
            // still 26 + 0 + 178 = 204 away, so the limit of 6 only absorbs rounding.
            const int off = std::abs(centre.red() - int(bg[0] * 255)) + std::abs(centre.green() - int(bg[1] * 255))
                + std::abs(centre.blue() - int(bg[2] * 255));
            EXPECT_GT(off, 6) << "the voxel is not drawn in the centre";
        }
    }
}

// ---- the crosshair and the cameras ----

namespace {

using qvtest::CameraState;

CameraState cameraOf(zelSliceWindow *w)
{
    return CameraState(w->viewer->GetRenderer()->GetActiveCamera());
}

// The three slice cameras of a fresh scene that shows a fresh volume.
std::vector<CameraState> freshCameras()
{
    // The scene is gone when the function returns, so the states have to carry the camera values
    // themselves and no pointer to a camera.
    Scene scene;
    scene.manager->setVolume(slicetest::addVolume(scene.volumeWindow, 1));
    std::vector<CameraState> cameras;
    for (int i = 0; i < 3; ++i)
        cameras.push_back(cameraOf(scene.window(i)));
    return cameras;
}

// The spread between the strongest and the weakest channel is 0 for any grey; a pixel of (204, 51,
// 0) has 204.
bool coloured(const unsigned char *p)
{
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
}

// A pixel of the hue of `colour`, as a line drawn over grey leaves it: strongly
// coloured, with the same strongest and weakest channel.
bool ofColour(const unsigned char *p, const double colour[3])
{
    // Gives the index of the channel, and works for bytes and doubles alike. For the colour (0.8,
    // 0.2, 0) these are 0 and 2, so a line blended with grey to (152, 75, 50) still matches.
    const auto strongest = [](auto *c) { return int(std::max_element(c, c + 3) - c); };
    const auto weakest = [](auto *c) { return int(std::min_element(c, c + 3) - c); };
    return coloured(p) && strongest(p) == strongest(colour) && weakest(p) == weakest(colour);
}

int colouredPixels(const std::vector<unsigned char> &rgb)
{
    int n = 0;
    // The bound skips an incomplete triple at the end and holds for an empty buffer too.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += coloured(&rgb[i]);
    return n;
}

} // namespace

// Projects points of each crosshair line to the screen and looks for the plane's colour there, so
// both the place and the colour of the lines are checked.
TEST(SliceViewsManager, CrosshairLinesAreDrawnInThePlaneColoursOverTheImage)
{
    Scene scene;
    zelVolume *v = slicetest::addVolume(scene.volumeWindow, 1);
    scene.manager->setVolume(v);
    // No coloured pixel may exist before the mode is on; otherwise the colours found later would
    // prove nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, colouredPixels(qvtest::renderedPixels(*scene.window(i)))) << "view " << i;

    scene.manager->setResliceMode(true);
    // Read after the switch to oblique mode, which recentres the slices.
    const double *centre = scene.window(0)->viewer->GetResliceCursor()->GetCenter();
    double bounds[6];
    v->image->GetBounds(bounds);
    for (int view = 0; view < 3; ++view) {
        zelSliceWindow *w = scene.window(view);
        const std::vector<unsigned char> rgb = qvtest::renderedPixels(*w);
        const int width = w->renderWindow()->GetSize()[0], height = w->renderWindow()->GetSize()[1];
        ASSERT_EQ(size_t(3) * width * height, rgb.size());
        vtkRenderer *ren = w->viewer->GetRenderer();
        // Each other plane: its line through the centre, in that plane's colour, seen
        // a quarter and three quarters of the way along the image.
        for (int plane = 0; plane < 3; ++plane) {
            if (plane == view)
                continue;
            // The axis numbers add up to 3, so this is the remaining axis, the one the line runs
            // along. In the axial view (2) the line of the sagittal plane (0) runs along y (1).
            const int along = 3 - view - plane;
            // Both points keep away from the middle, where the two lines cross and one colour
            // could cover the other.
            for (const double t : {0.25, 0.75}) {
                SCOPED_TRACE("view " + std::to_string(view) + ", line of plane " + std::to_string(plane) + " at "
                             + std::to_string(t));
                double p[3] = {centre[0], centre[1], centre[2]};
                // Only the coordinate along the line changes; the bounds hold the minimum and
                // maximum of each axis side by side.
                p[along] = bounds[2 * along] + t * (bounds[2 * along + 1] - bounds[2 * along]);
                ren->SetWorldPoint(p[0], p[1], p[2], 1);
                ren->WorldToDisplay();
                const int px = int(std::lround(ren->GetDisplayPoint()[0]));
                const int py = int(std::lround(ren->GetDisplayPoint()[1]));
                bool found = false;
                // A 7 x 7 neighbourhood allows for rounding and for where the line falls between
                // pixels.
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const int x = px + dx, y = py + dy;
                        // The position is checked before the pixel is read, as the neighbourhood
                        // may reach past the edge of the view.
                        if (x >= 0 && y >= 0 && x < width && y < height)
                            found = found || ofColour(&rgb[3 * (size_t(y) * width + x)],
                                                      zelSliceViewsManager::planeColors[plane]);
                    }
                EXPECT_TRUE(found) << "no pixel of the line's colour near (" << px << ", " << py << ")";
            }
        }
    }

    // Switching back must take every trace of the lines away.
    scene.manager->setResliceMode(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, colouredPixels(qvtest::renderedPixels(*scene.window(i)))) << "view " << i;
}

// Compares the cameras with those of a scene that never had the crosshair on.
TEST(SliceViewsManager, CrosshairKeepsTheWayUpAndOffGivesTheFreshCameras)
{
    const std::vector<CameraState> fresh = freshCameras();
    Scene scene;
    scene.manager->setVolume(slicetest::addVolume(scene.volumeWindow, 1));
    // The second round would show a drift that adds up with each switch.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scene.manager->setResliceMode(true);
        const CameraState axial = cameraOf(scene.window(2));
        // While the mode is on, only the way up of the axial view is compared; the full camera is
        // checked once it is off.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(fresh[2].up[i], axial.up[i], 1e-6) << "oblique axial view-up " << i;

        scene.manager->setResliceMode(false);
        for (int view = 0; view < 3; ++view) {
            SCOPED_TRACE("view " + std::to_string(view));
            cameraOf(scene.window(view)).expectNear(fresh[view], 1e-6);
        }
    }
}

