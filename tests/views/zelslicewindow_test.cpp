// Image and slice windows and the reslice viewer: construction, interpolation,
// fit and flips, the oblique pipeline, the cursor drag and the corner texts kept laid out.
#include "testsupport.h"
#include "tests/views/camerastate.h"
#include "tests/views/keepgldriver.h"
#include "tests/views/renderedpixels.h"
#include "ushortimage.h"
#include "views/zelaxesactor.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"

#include <QTest>

#include <vtkAffineRepresentation2D.h>
#include <vtkAffineWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkCornerAnnotation.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapToWindowLevelColors.h>
#include <vtkImageProperty.h>
#include <vtkImageReslice.h>
#include <vtkInteractorStyleImage.h>
#include <vtkLegendScaleActor.h>
#include <vtkLookupTable.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>
#include <vtkResliceCursorActor.h>
#include <vtkResliceCursorPicker.h>
#include <vtkResliceCursorWidget.h>
#include <vtkScalarBarActor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using TVX::zelImageWindow;
using TVX::zelResliceCursorLineRepresentation;
using TVX::zelResliceImageViewer;
using TVX::zelSliceWindow;

namespace {

// Checks the slice windows and their viewer by driving them with plain calls, synthetic mouse
// events and window/level changes, then reading the result back from VTK objects such as the
// camera, the cursor or the annotation. Each test builds its own window or bare viewer, so no
// state passes between them. Tests that only read settings leave the window hidden; those that
// drag, count renders or read pixels show it and wait for its exposure first. Input comes either
// from the viewer's built-in placeholder or from a small synthetic volume. Fitting prints the
// scale, which is why several tests capture stdout around it.
zelResliceCursorLineRepresentation *cursorRep(zelResliceImageViewer *viewer)
{
    // SafeDownCast gives null when the widget holds a representation of another class, so
    // CursorAndRepresentation can check the class with a plain null test.
    return zelResliceCursorLineRepresentation::SafeDownCast(viewer->GetResliceCursorWidget()->GetRepresentation());
}

// Builds a checkerboard of 8-voxel cubes with the values 1000 and 1100. Voxel (8, 0, 0) has the
// block sum 1 and gets 1100, while (8, 8, 0) has the sum 2 and gets 1000. Only the spacing scales
// the world size: 51 slices at spacing 2 span 100 units.
vtkSmartPointer<vtkImageData> volume(int nx, int ny, int nz, double sx = 1, double sy = 1, double sz = 1)
{
    return qvtest::ushortImage(
        nx, ny, nz, [](int x, int y, int z) { return 1000 + 100 * ((x / 8 + y / 8 + z / 8) % 2); }, {sx, sy, sz});
}

using qvtest::CameraState;

} // namespace

TEST(ImageWindow, Construction)
{
    zelImageWindow view("Axial: IS");
    EXPECT_EQ(65, view.ruler->GetLeftBorderOffset());
    EXPECT_EQ(35, view.ruler->GetTopBorderOffset());

    // The viewer has an input before any image is loaded. Four samples from origin -2 reach from
    // -2 to 1 at unit spacing, the bounds that the fit test below relies on.
    vtkImageData *placeholder = view.viewer->GetInput();
    ASSERT_NE(nullptr, placeholder);
    int dims[3];
    placeholder->GetDimensions(dims);
    EXPECT_EQ(4, dims[0]);
    EXPECT_EQ(4, dims[1]);
    EXPECT_EQ(1, dims[2]);
    EXPECT_EQ(VTK_UNSIGNED_CHAR, placeholder->GetScalarType());
    EXPECT_EQ(1, placeholder->GetNumberOfScalarComponents());
    double o[3];
    placeholder->GetOrigin(o);
    EXPECT_EQ(-2, o[0]);
    EXPECT_EQ(-2, o[1]);
    EXPECT_EQ(0, o[2]);
    double range[2];
    placeholder->GetScalarRange(range);
    EXPECT_EQ(0, range[0]);
    EXPECT_EQ(0, range[1]);

    EXPECT_TRUE(view.interactor()->GetInteractorStyle()->IsA("vtkInteractorStyleImage"));
    EXPECT_NE(nullptr, vtkInteractorStyleImage::SafeDownCast(view.interactor()->GetInteractorStyle()));
    // Viewer, window and camera controller must share one renderer. With a second one, fits and
    // flips could change a camera other than the one that is drawn.
    EXPECT_EQ(view.renderer(), view.viewer->GetRenderer());
    EXPECT_EQ(view.renderWindow(), view.viewer->GetRenderWindow());
    EXPECT_EQ(view.renderWindow(), view.renderer()->GetRenderWindow());
    EXPECT_TRUE(view.renderer()->GetActiveCamera()->GetParallelProjection());
    EXPECT_EQ(view.renderer(), view.cameraController->controllerRenderer);

    ASSERT_NE(nullptr, view.axesCube.Get());
    // The marker widget is tied to the interactor but switched off, so it takes no events until
    // something enables it.
    EXPECT_EQ(view.interactor(), view.axesCube->markerWidget->GetInteractor());
    EXPECT_FALSE(view.axesCube->markerWidget->GetEnabled());

    vtkCornerAnnotation *a = view.cornerAnnotation;
    EXPECT_DOUBLE_EQ(2.0, a->GetLinearFontScaleFactor());
    EXPECT_DOUBLE_EQ(1.0, a->GetNonlinearFontScaleFactor());
    EXPECT_EQ(10, a->GetMaximumFontSize());
    double c[3];
    a->GetTextProperty()->GetColor(c);
    EXPECT_EQ(1, c[0]);
    EXPECT_EQ(1, c[1]);
    EXPECT_EQ(1, c[2]);
    EXPECT_TRUE(a->GetTextProperty()->GetBold());
    // Corner 2 of a vtkCornerAnnotation is the upper left one; the layout test further down
    // replaces the text of this same corner.
    EXPECT_STREQ("Axial: IS", a->GetText(2));

    vtkScalarBarActor *bar = view.scalarBar;
    EXPECT_EQ(VTK_ORIENT_HORIZONTAL, bar->GetOrientation());
    EXPECT_DOUBLE_EQ(0.25, bar->GetWidth());
    EXPECT_DOUBLE_EQ(0.1, bar->GetHeight());
    EXPECT_EQ(6, bar->GetNumberOfLabels());
    double *pos = bar->GetPosition();
    // The position is a fraction of the viewport: 0.735 plus the width of 0.25 puts the right end
    // at 0.985, just inside the edge.
    EXPECT_DOUBLE_EQ(0.735, pos[0]);
    EXPECT_DOUBLE_EQ(0.91, pos[1]);
    EXPECT_EQ(VTK_NORMALIZED_VIEWPORT, bar->GetPositionCoordinate()->GetCoordinateSystem());
    EXPECT_STREQ("%6.0f", bar->GetLabelFormat());
    EXPECT_FALSE(bar->GetTitleTextProperty()->GetItalic());
    EXPECT_FALSE(bar->GetLabelTextProperty()->GetItalic());
    // The bar uses the viewer's own table object, not an equal copy, so a change to that table
    // shows in both.
    EXPECT_EQ(view.viewer->GetLookupTable(), bar->GetLookupTable());

    // Both props are set up but not yet part of the scene; a test that wants to see one drawn has
    // to add it to the renderer itself.
    EXPECT_FALSE(view.renderer()->HasViewProp(a));
    EXPECT_FALSE(view.renderer()->HasViewProp(bar));

    // The oblique mode samples through this reslice filter and the axis-aligned mode draws through
    // the image actor. Both must start at 1, linear, or the picture would change its smoothness
    // with the mode.
    auto *reslice = vtkImageReslice::SafeDownCast(cursorRep(view.viewer)->GetReslice());
    ASSERT_NE(nullptr, reslice);
    EXPECT_EQ(1, reslice->GetInterpolationMode());
    EXPECT_EQ(1, view.viewer->GetImageActor()->GetProperty()->GetInterpolationType());
}

TEST(ImageWindow, InterpolationModeIsClampedByVtk)
{
    zelImageWindow view("Axial: IS");
    auto *reslice = vtkImageReslice::SafeDownCast(cursorRep(view.viewer)->GetReslice());
    ASSERT_NE(nullptr, reslice);
    // The valid modes run from 0 (nearest) to 2 (cubic). Values outside are pulled to the closer
    // end, so -1 becomes 0 and 5 becomes 2, and the filter and the actor must agree after each
    // call.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto &[mode, expected] : cases) {
        SCOPED_TRACE(mode);
        view.setInterpolationMode(mode);
        EXPECT_EQ(expected, reslice->GetInterpolationMode());
        EXPECT_EQ(expected, view.viewer->GetImageActor()->GetProperty()->GetInterpolationType());
    }
}

// No input is set, so the placeholder is what gets fitted. Its middle, (-2 + 1) / 2 = -0.5, is
// where the focal point must land in x and y.
TEST(ImageWindow, FitPrintsTheScaleAndFitsThePlaceholder)
{
    zelImageWindow view("Axial: IS");
    view.renderWindow()->SetSize(400, 400);
    testing::internal::CaptureStdout();
    view.fitImageToView();
    const std::string out = testing::internal::GetCapturedStdout();
    const double expectedBounds[6] = {-2, 1, -2, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expectedBounds[i], view.cameraController->imageBounds[i]);
    // 3 x 3 in a square viewport: half of 3.
    EXPECT_DOUBLE_EQ(1.5, view.renderer()->GetActiveCamera()->GetParallelScale());
    EXPECT_EQ("scale: 1.5\n", out);
    double f[3];
    view.renderer()->GetActiveCamera()->GetFocalPoint(f);
    EXPECT_DOUBLE_EQ(-0.5, f[0]);
    EXPECT_DOUBLE_EQ(-0.5, f[1]);
}

TEST(ImageWindow, TwoEqualFlipsRestoreTheCamera)
{
    zelImageWindow view("Axial: IS");
    view.renderWindow()->SetSize(300, 200);
    view.viewer->SetInputData(volume(40, 20, 10));
    testing::internal::CaptureStdout();
    view.fitImageToView();
    const CameraState start(view.renderer()->GetActiveCamera());

    // This flip negates the view-up vector and also moves the camera to the other side of the
    // focal point. Doing both keeps the camera's right-hand direction, so the picture is mirrored
    // top to bottom.
    view.flipHorizontal();
    const CameraState once(view.renderer()->GetActiveCamera());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(-start.up[i], once.up[i], 1e-9);
        EXPECT_NEAR(start.f[i], once.f[i], 1e-9);
    }
    // Mirroring a position p at the focal point f gives 2f - p: with f = 5, a camera at 15 ends at
    // -5, at the same distance but looking the other way.
    EXPECT_NEAR(2 * start.f[2] - start.p[2], once.p[2], 1e-6);
    view.flipHorizontal();
    CameraState(view.renderer()->GetActiveCamera()).expectNear(start);

    // Here the camera changes sides too but view-up stays, which reverses the right-hand direction
    // and mirrors the picture left to right.
    view.flipVertical();
    const CameraState turned(view.renderer()->GetActiveCamera());
    EXPECT_NEAR(2 * start.f[2] - start.p[2], turned.p[2], 1e-6);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(start.up[i], turned.up[i], 1e-9);
    view.flipVertical();
    CameraState(view.renderer()->GetActiveCamera()).expectNear(start);
    testing::internal::GetCapturedStdout();
}

// The renderer is taken from the viewer only; the window keeps its own, so the camera can still be
// read and compared. The empty output shows that the fit returned before it printed a scale.
TEST(ImageWindow, FitAndFlipsDoNothingWithoutInputOrRenderer)
{
    zelImageWindow view("Axial: IS");
    const CameraState before(view.renderer()->GetActiveCamera());
    view.viewer->SetRenderer(nullptr);
    testing::internal::CaptureStdout();
    view.flipHorizontal();
    view.flipVertical();
    view.fitImageToView();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    CameraState(view.renderer()->GetActiveCamera()).expectNear(before);
    // Gives the renderer back so that the window is torn down with its viewer connected as usual.
    view.viewer->SetRenderer(view.renderer());
}

TEST(SliceWindow, AffineWidget)
{
    zelSliceWindow view("Coronal: PA");
    vtkAffineWidget *w = view.affineWidget;
    ASSERT_NE(nullptr, w);
    auto *rep = vtkAffineRepresentation2D::SafeDownCast(w->GetRepresentation());
    ASSERT_NE(nullptr, rep);
    EXPECT_TRUE(rep->GetDisplayText());
    double c[3];
    rep->GetProperty()->GetColor(c);
    EXPECT_DOUBLE_EQ(0.2, c[0]);
    EXPECT_DOUBLE_EQ(0.8, c[1]);
    EXPECT_DOUBLE_EQ(0.0, c[2]);
    EXPECT_FLOAT_EQ(5, rep->GetProperty()->GetPointSize());
    EXPECT_FLOAT_EQ(5, rep->GetProperty()->GetLineWidth());
    // The handles are half transparent at rest and opaque when selected, so the picked part stands
    // out.
    EXPECT_DOUBLE_EQ(0.5, rep->GetProperty()->GetOpacity());
    EXPECT_DOUBLE_EQ(1.0, rep->GetSelectedProperty()->GetOpacity());
    vtkResliceCursorWidget *cursor = view.viewer->GetResliceCursorWidget();
    EXPECT_EQ(cursor->GetInteractor(), w->GetInteractor());
    EXPECT_EQ(view.interactor(), w->GetInteractor());
    // Both widgets listen on the same interactor, and VTK calls observers of higher priority
    // first. The small surplus lets the affine widget, once enabled, see a mouse event before the
    // reslice cursor does.
    EXPECT_FLOAT_EQ(cursor->GetPriority() + 0.0001f, w->GetPriority());
    EXPECT_FALSE(w->GetEnabled());
}

// Uses a bare viewer without a zelSliceWindow around it, so these values must come from the viewer
// and its representation alone.
TEST(ResliceViewer, CursorAndRepresentation)
{
    vtkNew<zelResliceImageViewer> viewer;
    EXPECT_STREQ("zelResliceImageViewer", viewer->GetClassName());
    EXPECT_TRUE(viewer->IsA("vtkResliceImageViewer"));
    EXPECT_TRUE(viewer->IsA("vtkImageViewer2"));
    vtkResliceCursor *cursor = viewer->GetResliceCursor();
    ASSERT_NE(nullptr, cursor);
    // Thick mode is off, so the thickness of 10 on each axis is only held ready and does not turn
    // the slice into a slab.
    EXPECT_EQ(0, cursor->GetThickMode());
    double t[3];
    cursor->GetThickness(t);
    EXPECT_EQ(10, t[0]);
    EXPECT_EQ(10, t[1]);
    EXPECT_EQ(10, t[2]);
    EXPECT_EQ(0, cursor->GetHole());

    zelResliceCursorLineRepresentation *rep = cursorRep(viewer);
    ASSERT_NE(nullptr, rep);
    EXPECT_STREQ("zelResliceCursorLineRepresentation", rep->GetClassName());
    EXPECT_TRUE(rep->IsA("vtkResliceCursorRepresentation"));
    // The tolerance is a fraction of the window's diagonal. In a 300 x 300 window the diagonal is
    // about 424 pixels, so a press within roughly 4 pixels still picks a line.
    EXPECT_DOUBLE_EQ(0.01, rep->picker()->GetTolerance());
    EXPECT_EQ(cursor, rep->GetResliceCursor());
    const double colors[3][3] = {{0.8, 0.2, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    for (int i = 0; i < 3; ++i) {
        double c[3];
        rep->GetResliceCursorActor()->GetCenterlineProperty(i)->GetEdgeColor(c);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(colors[i][k], c[k]) << "axis " << i;
    }
    EXPECT_TRUE(rep->GetResliceCursorActor()->GetPickable());
    vtkTextProperty *text = rep->textActor()->GetTextProperty();
    EXPECT_EQ(10, text->GetFontSize());
    EXPECT_STREQ("Arial", text->GetFontFamilyAsString());
    EXPECT_EQ(VTK_TEXT_LEFT, text->GetJustification());
    EXPECT_TRUE(text->GetBold());
    EXPECT_FALSE(text->GetItalic());
    EXPECT_FALSE(text->GetShadow());
    // The text is switched on but fully transparent: the representation goes on handling it while
    // nothing can be seen.
    EXPECT_DOUBLE_EQ(0, text->GetOpacity());
    EXPECT_TRUE(rep->GetDisplayText());
    EXPECT_FALSE(viewer->GetSliceScrollOnMouseWheel());
}

// Without an image the range is a fixed -100 to 101. With one, it is the image's bounds along the
// given axis, widened by the same margin at both ends: z from 0 to 100 and x from 0 to 10 both get
// 133.333, although x is ten times shorter.
TEST(ResliceViewer, ObliqueRangeFunction)
{
    double r[2];
    zelResliceImageViewer::obliqueClippingRange(nullptr, 2, r);
    EXPECT_DOUBLE_EQ(-100, r[0]);
    EXPECT_DOUBLE_EQ(101, r[1]);

    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(11, 11, 51);
    img->SetSpacing(1, 1, 2); // z 0..100
    zelResliceImageViewer::obliqueClippingRange(img, 2, r);
    EXPECT_NEAR(-133.333333, r[0], 1e-5);
    EXPECT_NEAR(233.333333, r[1], 1e-5);
    zelResliceImageViewer::obliqueClippingRange(img, 0, r);
    EXPECT_NEAR(-133.333333, r[0], 1e-5);
    EXPECT_NEAR(10 + 133.333333, r[1], 1e-5);
}

TEST(ResliceViewer, PipelinePerResliceMode)
{
    zelSliceWindow view("Axial: IS");
    zelResliceImageViewer *viewer = view.viewer;
    // The z bounds are 0 to 100 as in the range test above, while x and y are longer (15 instead
    // of 10). The same clipping range is expected, so the camera must get the range for the z
    // axis.
    auto img = volume(16, 16, 51, 1, 1, 2);
    viewer->SetInputData(img);

    viewer->SetResliceModeToOblique();
    // In oblique mode the cursor widget shows the resliced image, so the flat image actor must be
    // hidden or the two would overlap.
    EXPECT_TRUE(viewer->GetResliceCursorWidget()->GetEnabled());
    EXPECT_FALSE(viewer->GetImageActor()->GetVisibility());
    double r[2];
    view.renderer()->GetActiveCamera()->GetClippingRange(r);
    EXPECT_NEAR(-133.333333, r[0], 1e-5);
    EXPECT_NEAR(233.333333, r[1], 1e-5);
    // The near plane lies at a negative distance, behind the camera, which only a parallel
    // projection can use.
    EXPECT_TRUE(view.renderer()->GetActiveCamera()->GetParallelProjection());

    viewer->SetResliceModeToAxisAligned();
    EXPECT_FALSE(viewer->GetResliceCursorWidget()->GetEnabled());
    EXPECT_TRUE(viewer->GetImageActor()->GetVisibility());
    // After the return to axis-aligned mode the colour mapping must still use the viewer's table,
    // the one the scalar bar shows.
    EXPECT_EQ(viewer->GetLookupTable(), viewer->GetWindowLevel()->GetLookupTable());
}

// There are no expectations here: the test passes when InstallPipeline gets through in both modes
// while renderer and render window are null.
TEST(ResliceViewer, InstallWithoutWindowOrRendererIsSafe)
{
    vtkNew<zelResliceImageViewer> viewer;
    viewer->SetResliceModeToOblique();
    viewer->SetRenderer(nullptr);
    viewer->SetRenderWindow(nullptr);
    viewer->InstallPipeline();
    viewer->SetResliceModeToAxisAligned();
    viewer->InstallPipeline();
}

// The table tells which component of the cursor centre stays fixed while the line of a given axis
// is dragged, or -1 for none. In Axial, axis 0 holds component 1, so dragging the x line cannot
// change y; axis 2 is that view's own normal and holds nothing. Names must match in full: "Axial:
// IS" gets -1 throughout.
TEST(ResliceCursor, HeldComponentTable)
{
    struct Case
    {
        const char *view;
        int held[3];
    };
    const Case cases[] = {{"Axial", {1, 0, -1}},     {"Coronal", {2, -1, 0}}, {"Sagittal", {-1, 2, 1}},
                          {"Axial: IS", {-1, -1, -1}}, {"Volume", {-1, -1, -1}}, {"", {-1, -1, -1}}};
    for (const Case &c : cases)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(c.held[axis], zelResliceCursorLineRepresentation::heldComponent(c.view, axis))
                << c.view << " axis " << axis;
    // A null name and an axis past 2 also give -1, so a caller needs no check of its own
    // beforehand.
    EXPECT_EQ(-1, zelResliceCursorLineRepresentation::heldComponent(nullptr, 0));
    EXPECT_EQ(-1, zelResliceCursorLineRepresentation::heldComponent("Axial", 3));
}

namespace {

// Projects with the renderer's present camera and size, so call it after the fit and the render.
// The result is in pixels from the lower left corner, the same origin that the interactor's event
// positions use.
void displayPoint(vtkRenderer *ren, const double world[3], double display[2])
{
    ren->SetWorldPoint(world[0], world[1], world[2], 1.0);
    ren->WorldToDisplay();
    const double *d = ren->GetDisplayPoint();
    display[0] = d[0];
    display[1] = d[1];
}

// Plays a whole left-button drag. The first move goes to the start point, so the widgets see the
// pointer there before the press. Each step is computed from the start rather than from the last
// rounded point, so rounding errors do not add up: a drag of 30 pixels moves 6 per step.
void drag(vtkRenderWindowInteractor *iren, const double from[2], const double to[2], bool ctrl)
{
    const int steps = 5;
    iren->SetEventInformation(int(std::lround(from[0])), int(std::lround(from[1])), ctrl, 0);
    iren->InvokeEvent(vtkCommand::MouseMoveEvent);
    iren->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    for (int i = 1; i <= steps; ++i) {
        const double x = from[0] + (to[0] - from[0]) * i / steps, y = from[1] + (to[1] - from[1]) * i / steps;
        iren->SetEventInformation(int(std::lround(x)), int(std::lround(y)), ctrl, 0);
        iren->InvokeEvent(vtkCommand::MouseMoveEvent);
    }
    iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
}

} // namespace

TEST(ResliceCursor, DraggingTheXLineInAxialMovesOnlyX)
{
    zelSliceWindow view("Axial: IS");
    // Plain "Axial" is a name the held-component table knows; the title "Axial: IS" has no row
    // there.
    view.renderWindow()->SetWindowName("Axial");
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    zelResliceImageViewer *viewer = view.viewer;
    viewer->SetInputData(volume(64, 64, 32));
    viewer->SetSliceOrientationToXY();
    viewer->SetResliceModeToOblique();
    testing::internal::CaptureStdout();
    view.fitImageToView();
    testing::internal::GetCapturedStdout();
    // The start point is projected and picked with the camera as it stands, so the fitted scene
    // must be drawn before the drag.
    view.forceRender();
    qvtest::keepGlDriverLoaded();

    vtkResliceCursor *cursor = viewer->GetResliceCursor();
    double start[3];
    cursor->GetCenter(start);
    // A point on the line x = centre (the sagittal plane), away from the centre.
    const double onLine[3] = {start[0], start[1] + 15, start[2]};
    double from[2], to[2];
    displayPoint(view.renderer(), onLine, from);
    // The target is off in both directions on purpose. A drag along x alone would leave y
    // unchanged even if nothing held it.
    to[0] = from[0] + 30;
    to[1] = from[1] + 25;

    // With Ctrl the same path must leave the centre alone. Running it first also keeps the start
    // point valid for the plain drag that follows.
    drag(view.interactor(), from, to, /*ctrl*/ true);
    double c[3];
    cursor->GetCenter(c);
    EXPECT_DOUBLE_EQ(start[0], c[0]);
    EXPECT_DOUBLE_EQ(start[1], c[1]);
    EXPECT_DOUBLE_EQ(start[2], c[2]);

    drag(view.interactor(), from, to, /*ctrl*/ false);
    cursor->GetCenter(c);
    // The fit shows 63 units across about 300 pixels, so 30 pixels are about 6 units; the limit of
    // 3 leaves room for rounding.
    EXPECT_GT(std::fabs(c[0] - start[0]), 3.0); // the drag moved the centre, along x only
    EXPECT_DOUBLE_EQ(start[1], c[1]);
    EXPECT_DOUBLE_EQ(start[2], c[2]);
}

TEST(SliceWindow, ViewerRendersBecomeOneScheduledRender)
{
    zelSliceWindow view("Axial: IS");
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewer->SetInputData(volume(32, 32, 32));
    // Lets the event loop finish the renders that showing the window and setting the input have
    // queued, so that they are not counted below.
    QTest::qWait(50);
    qvtest::keepGlDriverLoaded();

    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
    view.renderer()->AddObserver(vtkCommand::EndEvent, counter);

    // The first render is the stock one, at once: it sets the camera up.
    view.viewer->Render();
    EXPECT_EQ(1, renders);
    for (int slice = 1; slice <= 5; ++slice)
        view.viewer->SetSlice(slice);
    // Five slice changes have drawn nothing so far: each only asks for a render. The wait below
    // runs the event loop, which makes them one render showing the last slice, 5.
    EXPECT_EQ(1, renders);
    QTest::qWait(50);
    EXPECT_EQ(2, renders);
    EXPECT_EQ(5, view.viewer->GetSlice());
    // The callback writes to a local counter that is destroyed before the window, so it must be
    // gone before the window could render again.
    view.renderer()->RemoveObserver(counter);
}

namespace {

// Reads the annotation's layout time: a window/level change must not lay it out anew.
struct CornerLayout : vtkCornerAnnotation
{
    using vtkCornerAnnotation::BuildTime;
};

vtkMTimeType cornerLayoutTime(vtkCornerAnnotation *annotation)
{
    // The using-declaration makes the protected member nameable, yet the member pointer still
    // belongs to vtkCornerAnnotation. It can therefore be applied to a plain annotation without
    // casting it to CornerLayout.
    return (annotation->*(&CornerLayout::BuildTime)).GetMTime();
}

} // namespace

TEST(SliceWindow, AWindowLevelChangeLeavesTheCornerTextsLaidOut)
{
    zelSliceWindow view("Axial: IS");
    view.resize(300, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    qvtest::keepGlDriverLoaded();
    view.viewer->SetInputData(volume(32, 32, 32));
    vtkCornerAnnotation *annotation = view.cornerAnnotation;
    view.renderer()->AddViewProp(annotation);
    // Two renders with the event loop in between let size changes from showing the window settle,
    // so the time read next is that of a finished layout.
    view.forceRender();
    QTest::qWait(50);
    view.forceRender();
    const vtkMTimeType laidOut = cornerLayoutTime(annotation);

    view.viewer->SetColorWindow(1234);
    view.viewer->SetColorLevel(567);
    view.forceRender();
    // The text shows neither window nor level, so the render must reuse the old layout; an equal
    // time stamp proves that it did.
    EXPECT_EQ(laidOut, cornerLayoutTime(annotation));
    EXPECT_STREQ("Axial: IS", annotation->GetText(2));

    // A new text is laid out as before.
    annotation->SetText(2, "Axial: SI");
    view.forceRender();
    // VTK's modification times only grow, so a later stamp means that the layout was built again.
    EXPECT_GT(cornerLayoutTime(annotation), laidOut);
    view.renderer()->RemoveViewProp(annotation);
}

TEST(SliceWindow, ASliceThroughAnOpaqueTableIsDrawnInTheOpaquePass)
{
    zelSliceWindow view("Axial: IS");
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    qvtest::keepGlDriverLoaded();
    view.viewer->SetInputData(volume(32, 32, 32));
    // Window 200 at level 1050 covers 950 to 1150. The volume's 1000 and 1100 then fall at a
    // quarter and three quarters of the table, so neither is cut off at an end.
    view.viewer->SetColorWindow(200);
    view.viewer->SetColorLevel(1050);
    view.fitImageToView();
    vtkImageActor *actor = view.viewer->GetImageActor();
    const std::vector<unsigned char> opaque = qvtest::renderedPixels(view);
    EXPECT_FALSE(actor->HasTranslucentPolygonalGeometry());

    // Anything less than opaque goes back to the translucent pass, and draws (nearly)
    // the same picture.
    actor->GetProperty()->SetOpacity(0.9999);
    const std::vector<unsigned char> translucent = qvtest::renderedPixels(view);
    EXPECT_TRUE(actor->HasTranslucentPolygonalGeometry());
    ASSERT_EQ(opaque.size(), translucent.size());
    EXPECT_LE(qvtest::largestDifference(opaque, translucent), 1);
    // Two black pictures would also pass the comparison above, so at least one byte must be lit.
    EXPECT_GT(std::count_if(opaque.begin(), opaque.end(), [](unsigned char v) { return v > 0; }), 0);

    actor->GetProperty()->SetOpacity(1.0);
    auto *table = vtkLookupTable::SafeDownCast(view.viewer->GetLookupTable());
    ASSERT_TRUE(table);
    // Now the actor is opaque and only the table is not, which must count as translucent too.
    // ForceBuild fills the table entries anew with the changed alpha.
    table->SetAlphaRange(0.5, 0.5);
    table->ForceBuild();
    // Called for its render only, since the actor's state is checked after a draw with the new
    // table; the pixels are dropped.
    qvtest::renderedPixels(view);
    EXPECT_TRUE(actor->HasTranslucentPolygonalGeometry());
    table->SetAlphaRange(1, 1);
    table->ForceBuild();
    qvtest::renderedPixels(view);
    EXPECT_FALSE(actor->HasTranslucentPolygonalGeometry());
}
