// Markups placed with the mouse in the slice views of a real main window lie
// on the slice shown: angles, polylines, and clicks off the image, on axial,
// coronal and sagittal slices and in crosshair mode; what is placed is drawn
// where it was clicked and comes back from the markups file on its slice.
// In a window with a history (placements abandoned half-way, markups on other
// slices) every new markup still reads the clicks made for it.
#include "volumedialogtestutil.h"

#include "gui/markups/zelqlinepropertiesdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelqviewcontainerwidget.h"
#include "markups/zelmarkupmanagers.h"
#include "testsupport.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCaptionRepresentation.h>
#include <vtkImageActor.h>
#include <vtkInteractorObserver.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkResliceCursor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace TVX;

namespace {

using P3 = std::array<double, 3>;

// A CT-like volume: 96 x 80 x 110 voxels of 0.7 x 0.7 x 1.5 mm around the origin.
constexpr int Dims[3] = {96, 80, 110};
constexpr double Spacing[3] = {0.7, 0.7, 1.5};
// Each origin puts the middle of the volume at zero: along x the voxel centres span 95 steps of
// 0.7, and 95 * 0.7 / 2 = 33.25, hence -33.25. The same sum gives 79 * 0.7 / 2 = 27.65 and 109 *
// 1.5 / 2 = 81.75. Changing Dims or Spacing means working these out again.
constexpr double Origin[3] = {-33.25, -27.65, -81.75};

// The values do three jobs at once: the index of the slice window, the index of a group's widget
// for that view, and the world axis the slices are stacked along. The tests use a View as a
// coordinate index, so the numbers must not be rearranged.
enum View { Sagittal = 0, Coronal = 1, Axial = 2 };

struct SliceCase
{
    const char *name;
    int view;
    int slice;
};

// Other tests pick entries by position, such as kSlices[2] for axial 100 and kSlices[3] for
// coronal 12, so a new case belongs at the end and the order must stay.
const std::vector<SliceCase> kSlices = {{"axial 10", Axial, 10},   {"axial 54", Axial, 54},
                                        {"axial 100", Axial, 100}, {"coronal 12", Coronal, 12},
                                        {"sagittal 80", Sagittal, 80}};

// World coordinate of a slice along the normal of its view. Axial 10 is at -81.75 + 10 * 1.5 =
// -66.75, axial 54 at -0.75 and sagittal 80 at -33.25 + 80 * 0.7 = 22.75.
double sliceCoordinate(int view, int slice) { return Origin[view] + slice * Spacing[view]; }

P3 point(const double p[3]) { return {p[0], p[1], p[2]}; }

// The unsigned angle in degrees, 0 to 180, between the rays from the vertex to a and to b. It is
// worked out from the points alone, without the widget, so it can serve as the expected value for
// what the widget reports.
double angleAt(const P3 &a, const P3 &vertex, const P3 &b)
{
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = a[k] - vertex[k];
        v[k] = b[k] - vertex[k];
    }
    return vtkMath::DegreesFromRadians(vtkMath::AngleBetweenVectors(u, v));
}

// Fixture with a shown main window and one volume in its slice views. Tests turn world points into
// pixels, send mouse events there, and compare the points a markup holds with the world points
// under those same pixels.
struct OnSlice : ::testing::Test
{
    dialogtest::Window t;
    zelVolume *volume = nullptr;

    void SetUp() override
    {
        t.window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to click
        // in a window that was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.window));
        // The voxel values step through 20000, 23000, 26000 and 29000 in blocks of 4 x 4 voxels,
        // shifted by one step per slice: voxel (5, 9, 2) gives (1 + 2 + 2) % 4 = 1, so 23000. The
        // image therefore has structure in each of the three views.
        volume = t.addVolume(qvtest::ushortImage(
            Dims[0], Dims[1], Dims[2], [](int x, int y, int z) { return 20000 + ((x / 4 + y / 4 + z) % 4) * 3000; },
            {Spacing[0], Spacing[1], Spacing[2]}, {Origin[0], Origin[1], Origin[2]}));
        slices()->setVolume(volume);
        settle();
    }
    // Runs after a test that stopped at a failed ASSERT as well, and before the member t is
    // destroyed, so the markups go while the window still exists. Lines are not in this list: the
    // tests that create them delete them themselves.
    void TearDown() override
    {
        for (int m : {zelQLayoutManager::AngleManager, zelQLayoutManager::ContourManager,
                      zelQLayoutManager::DistanceManager, zelQLayoutManager::FiducialManager,
                      zelQLayoutManager::CaptionManager})
            manager<zelMarkupManagerBase>(m)->deleteAll();
    }

    zelSliceViewsManager *slices() const { return t.window.layoutManager->sliceViewsManager; }
    zelSliceWindow *window(int view) const { return slices()->sliceWindows[view]; }
    template <class M>
    M *manager(int index) const
    {
        // The cast is unchecked, so M must be the class of the manager stored at that index, or a
        // base of it. A mismatched pair compiles and then reads the wrong object.
        return static_cast<M *>(t.window.layoutManager->managerTable[index]);
    }
    vtkRenderer *renderer(int view) const { return window(view)->renderer(); }
    QWidget *widget(int view) const { return window(view)->VTKWidget(); }
    // Height in pixels of the render window. VTK counts rows from the bottom and Qt from the top,
    // so the mouse helpers need it to turn one into the other.
    int height(int view) const { return window(view)->renderWindow()->GetSize()[1]; }

    // Renders the three slice views first and then lets Qt deliver what is pending. Call it after
    // a change of slice, layout or volume and before computing pixels, because the conversions
    // read the current state of the renderers.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            window(i)->viewer->renderNow();
        QApplication::processEvents();
    }
    void showSlice(int view, int slice)
    {
        window(view)->viewer->SetSlice(slice);
        settle();
    }

    // Display pixel (VTK's, from the bottom) of a world point in a view.
    std::array<int, 2> pixel(int view, const P3 &p) const
    {
        vtkRenderer *r = renderer(view);
        r->SetWorldPoint(p[0], p[1], p[2], 1);
        r->WorldToDisplay();
        const double *d = r->GetDisplayPoint();
        // Rounding to a whole pixel moves the point by up to half a pixel. A test therefore
        // compares a markup with underPixel() of this pixel and not with the point it first aimed
        // at.
        return {int(std::lround(d[0])), int(std::lround(d[1]))};
    }
    // The point of the plane through `on` with the view's normal under a display pixel.
    P3 underPixel(int view, const std::array<int, 2> &px, double coordinate, int axis = -1) const
    {
        // The depth 0.5 is arbitrary: the view looks along a world axis, so depth affects just the
        // component along that axis, and that one is overwritten with the given coordinate. An
        // axis of -1 stands for the view's own normal. With an oblique view the other two
        // components would be wrong.
        double w[4];
        vtkInteractorObserver::ComputeDisplayToWorld(renderer(view), px[0], px[1], 0.5, w);
        P3 p = point(w);
        p[size_t(axis < 0 ? view : axis)] = coordinate;
        return p;
    }
    // A press and release of the button at a display pixel, as Qt delivers them to the view.
    void click(int view, const std::array<int, 2> &px, Qt::MouseButton button = Qt::LeftButton)
    {
        // Turns the row over: in a view 400 pixels high, VTK's row 0 is Qt's row 399. No scale is
        // applied, so render window pixels and widget coordinates are taken to be the same size.
        const QPoint at(px[0], height(view) - 1 - px[1]);
        QWidget *w = widget(view);
        // The pointer is brought to the pixel before the button goes down, as a real mouse would
        // arrive there. sendEvent() delivers synchronously, so each event has been handled by the
        // widget before the next one is built.
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        // Qt reports the buttons still held after the event, so the release names the button as
        // its cause but has NoButton as its state, while the press has the button in both places.
        QMouseEvent release(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The mouse moved over the view with no button held.
    void move(int view, const std::array<int, 2> &px)
    {
        QMouseEvent event(QEvent::MouseMove, QPoint(px[0], height(view) - 1 - px[1]), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget(view), &event);
    }
    QImage shot(int view)
    {
        // Rendering first makes the grabbed picture show the present state of the markups and not
        // that of an earlier frame.
        settle();
        return static_cast<QVTKOpenGLNativeWidget *>(widget(view))->grabFramebuffer();
    }
    // Whether the two pictures differ somewhere within a pixel of the world point.
    bool changedAt(int view, const QImage &before, const QImage &after, const P3 &p) const
    {
        // The point is projected with the present camera, so both pictures must have been taken
        // with this camera and at the same size. A point outside the picture has all its
        // neighbours skipped and counts as unchanged.
        const std::array<int, 2> px = pixel(view, p);
        const int x0 = px[0], y0 = before.height() - 1 - px[1];
        for (int y = y0 - 1; y <= y0 + 1; ++y)
            for (int x = x0 - 1; x <= x0 + 1; ++x) {
                if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
                    continue;
                const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
                // The three channel differences are added up and must exceed 30, so 10 + 10 + 10
                // does not count as a change while 11 + 10 + 10 does. Small shading differences
                // between two renderings are passed over this way.
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 30)
                    return true;
            }
        return false;
    }
    // The centre of the slice shown and two unit directions in its plane.
    void slicePlane(int view, P3 &centre, P3 &across, P3 &up) const
    {
        // Picks the two world axes that span the slice: y and z for sagittal, x and z for coronal,
        // x and y for axial.
        const int a = view == Sagittal ? 1 : 0, b = view == Axial ? 1 : 2;
        // This is the centre of the whole volume. Its component along the view's normal is the
        // middle of the stack and not the slice shown, so callers replace it with
        // sliceCoordinate() before they use the point.
        for (int k = 0; k < 3; ++k)
            centre[size_t(k)] = Origin[k] + (Dims[k] - 1) * Spacing[k] / 2;
        across = {0, 0, 0};
        up = {0, 0, 0};
        across[size_t(a)] = 1;
        up[size_t(b)] = 1;
    }
    static P3 along(const P3 &p, const P3 &d, double s)
    {
        // With a unit direction, s is a distance in millimetres; a negative s goes the other way.
        return {p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2]};
    }
    static P3 between(const P3 &a, const P3 &b, double s)
    {
        // s runs from 0 at a to 1 at b, so 0.5 is the midpoint.
        return {a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), a[2] + s * (b[2] - a[2])};
    }
    QString saved(const char *name)
    {
        const QString path = qvtest::makeTempDir("markupsonslice") + "/" + name + ".xml";
        // A failed save is recorded without stopping here, since a function returning a value
        // cannot use ASSERT. The caller then asserts that the file loads.
        EXPECT_TRUE(t.window.saveMarkups(path));
        return path;
    }
};

// The tolerance holds for each component on its own, so with 1e-3 the points may be up to about
// 1.7e-3 apart. Failures are not fatal, so all three components get reported.
void expectNear(const P3 &actual, const P3 &expected, double tolerance)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

std::array<P3, 3> anglePoints(zelAngleWidget3D *w)
{
    double p[3][3];
    // readPoints() gives the two ray ends first and the vertex last. Swapping the last two puts
    // the points in click order, so that element i can be compared with click i.
    w->readPoints(p);
    return {point(p[0]), point(p[2]), point(p[1])}; // point 1, vertex, point 2
}

std::vector<P3> nodesOf(zelContourWidget *w)
{
    std::vector<P3> nodes;
    // Counts the nodes of the contour, not the points of the curve drawn between them, so the
    // result can be compared one to one with the clicks.
    for (int i = 0; i < w->contourRepresentation->GetNumberOfNodes(); ++i) {
        double p[3];
        w->contourRepresentation->GetNthNodeWorldPosition(i, p);
        nodes.push_back(point(p));
    }
    return nodes;
}

} // namespace

TEST_F(OnSlice, AnglesMeasureOnTheSliceAndAreDrawnThere)
{
    auto *angles = manager<zelAngleWidget3DManager>(zelQLayoutManager::AngleManager);
    // Five slices with two angles each make ten rounds. A round places one angle, checks its
    // points, value, label and drawing, saves and reloads it, and leaves the manager empty for the
    // next.
    for (const SliceCase &c : kSlices)
        for (double degrees : {90.0, 45.0}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(int(degrees)) + " degrees");
            showSlice(c.view, c.slice);
            const double z = sliceCoordinate(c.view, c.slice);
            P3 centre, across, up;
            slicePlane(c.view, centre, across, up);
            centre[size_t(c.view)] = z;
            // Turned off the pixel grid, as drawn by hand.
            const double r = 20, first = vtkMath::RadiansFromDegrees(15.0),
                         second = first + vtkMath::RadiansFromDegrees(degrees);
            // The rays are 20 mm long. For 90 degrees they point to 15 and 105 degrees, so a is
            // about (19.3, 5.2) and b about (-5.2, 19.3) from the centre, both inside the image in
            // every view.
            const P3 a = along(along(centre, across, r * std::cos(first)), up, r * std::sin(first));
            const P3 b = along(along(centre, across, r * std::cos(second)), up, r * std::sin(second));
            const std::array<std::array<int, 2>, 3> pixels = {pixel(c.view, a), pixel(c.view, centre),
                                                              pixel(c.view, b)};
            // The expected points come from the rounded pixels, because those are what the widget
            // is given.
            std::array<P3, 3> clicked;
            for (size_t i = 0; i < 3; ++i)
                clicked[i] = underPixel(c.view, pixels[i], z);

            MarkupWidgetGroup *g = angles->createByMouseClicks();
            ASSERT_NE(g, nullptr);
            // Taken after the placement has started but before its first click, so differences
            // from the later pictures come from what the clicks and the mouse add.
            const QImage before = shot(c.view);
            click(c.view, pixels[0]);
            click(c.view, pixels[1]);
            // Before the last click the second ray follows the mouse on the slice.
            zelAngleWidget3D *w = angles->widget(g, size_t(c.view));
            move(c.view, pixels[2]);
            // Define means that the widget has its first points and still waits for the last. The
            // second ray then has to follow a move with no button held, which the next checks read
            // from the representation and from the screen.
            ASSERT_EQ(w->widgetState(), vtkAngleWidget::Define);
            double moving[3];
            w->angleRepresentation->GetPoint2WorldPosition(moving);
            expectNear(point(moving), clicked[2], 1e-3);
            const QImage following = shot(c.view);
            for (double s : {0.35, 0.65})
                EXPECT_TRUE(changedAt(c.view, before, following, between(clicked[1], clicked[2], s)))
                    << "following ray at " << s;
            click(c.view, pixels[2]);
            const QImage after = shot(c.view);

            ASSERT_EQ(w->widgetState(), vtkAngleWidget::Manipulate);
            const std::array<P3, 3> placed = anglePoints(w);
            for (size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                // Along the normal the tolerance is far tighter than in the plane: the point must
                // have exactly the slice's coordinate, while within the slice it may differ by the
                // rounding of the display conversion.
                EXPECT_NEAR(placed[i][size_t(c.view)], z, 1e-6);
                expectNear(placed[i], clicked[i], 1e-3);
            }
            // The representation computes its angle while it is built, so it is brought up to date
            // before the angle is read.
            w->angleRepresentation->BuildRepresentation();
            // Measured from the clicked points and not taken as 90 or 45, since rounding to pixels
            // turns the rays slightly.
            const double expected = angleAt(clicked[0], clicked[1], clicked[2]);
            EXPECT_NEAR(vtkMath::DegreesFromRadians(w->angleRepresentation->GetAngle()), expected, 0.5);
            // The label reads it too: "<id> Angle: <degrees>".
            const std::string label = w->angleRepresentation->labelText();
            const size_t colon = label.find(": ");
            EXPECT_NE(colon, std::string::npos) << label;
            // Without this guard a label with no colon would still be parsed: npos + 2 wraps round
            // to 1, and the text from its second character on would be read as a number.
            if (colon != std::string::npos) {
                EXPECT_NEAR(std::stod(label.substr(colon + 2)), expected, 0.5) << label;
            }
            // The samples stay away from both ends of the rays, where a handle could account for
            // the change, so a missing line between the handles is noticed.
            for (double s : {0.35, 0.5, 0.65}) {
                EXPECT_TRUE(changedAt(c.view, before, after, between(clicked[1], clicked[0], s))) << "ray 1 at " << s;
                EXPECT_TRUE(changedAt(c.view, before, after, between(clicked[1], clicked[2], s))) << "ray 2 at " << s;
            }
            auto *arc = vtkPolyData::SafeDownCast(w->angleRepresentation->GetArc()->GetMapper()->GetInput());
            // A missing arc counts as zero points. The check that follows is not fatal, so the
            // loop has its own exit for short arcs and never asks for a point that does not exist.
            const vtkIdType n = arc ? arc->GetNumberOfPoints() : 0;
            EXPECT_GT(n, 4);
            // The points at a quarter and at three quarters lie between the rays: of 40 points
            // they are numbers 10 and 30. What is drawn there is the arc and not one of the rays
            // it ends on.
            for (vtkIdType i : {n / 4, 3 * n / 4}) {
                if (n <= 4)
                    break;
                double p[3];
                arc->GetPoint(i, p);
                EXPECT_NEAR(p[c.view], z, 1e-6);
                EXPECT_TRUE(changedAt(c.view, before, after, point(p))) << "arc at point " << i;
            }
            // Every view has the same three points.
            for (size_t i = 0; i < 4; ++i) {
                const std::array<P3, 3> other = anglePoints(angles->widget(g, i));
                for (size_t k = 0; k < 3; ++k)
                    expectNear(other[k], placed[k], 1e-9);
            }

            // Saved and loaded: the same points, on the slice.
            const QString path = saved("angle");
            // From here on g and w belong to a deleted group and must not be used. The loaded
            // markup is reached through the manager's list instead, which has to hold exactly one
            // group.
            angles->deleteAll();
            ASSERT_TRUE(t.window.loadMarkups(path));
            ASSERT_EQ(angles->groups.size(), 1u);
            const std::array<P3, 3> loaded = anglePoints(angles->widget(angles->groups[0], size_t(c.view)));
            for (size_t k = 0; k < 3; ++k)
                expectNear(loaded[k], clicked[k], 1e-3);
            angles->deleteAll();
        }
}

TEST_F(OnSlice, PolylineNodesAreTheClickedPointsOnTheSlice)
{
    auto *contours = manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager);
    for (const SliceCase &c : kSlices) {
        SCOPED_TRACE(c.name);
        showSlice(c.view, c.slice);
        const double z = sliceCoordinate(c.view, c.slice);
        P3 centre, across, up;
        slicePlane(c.view, centre, across, up);
        centre[size_t(c.view)] = z;
        // A bent line: from 18 mm before the centre to the centre, then to a point 15 mm along the
        // other axis. The three points are not in line, so the curve has to turn at the middle
        // node.
        const std::array<P3, 3> aimed = {along(centre, across, -18), centre, along(centre, up, 15)};
        std::array<std::array<int, 2>, 3> pixels;
        std::array<P3, 3> clicked;
        for (size_t i = 0; i < 3; ++i) {
            pixels[i] = pixel(c.view, aimed[i]);
            clicked[i] = underPixel(c.view, pixels[i], z);
        }

        MarkupWidgetGroup *g = contours->createByMouseClicks();
        ASSERT_NE(g, nullptr);
        const QImage before = shot(c.view);
        for (const auto &px : pixels)
            click(c.view, px);
        // Finished with a right click where the last node is: no node of its own.
        click(c.view, pixels[2], Qt::RightButton);
        const QImage after = shot(c.view);

        zelContourWidget *w = contours->widget(g, size_t(c.view));
        // Manipulate shows that the right click closed the placement. Left clicks alone leave a
        // polyline waiting for more nodes.
        EXPECT_EQ(w->widgetState(), vtkContourWidget::Manipulate);
        const std::vector<P3> nodes = nodesOf(w);
        EXPECT_EQ(nodes.size(), 3u);
        // A wrong number of nodes has already been reported without stopping the test, so the
        // loops are limited to the nodes that both lists have.
        const size_t shared = std::min<size_t>(nodes.size(), 3);
        for (size_t i = 0; i < shared; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(nodes[i][size_t(c.view)], z, 1e-6);
            expectNear(nodes[i], clicked[i], 1e-3);
        }
        // Drawn as a curve through the nodes.
        vtkPolyData *curve = w->contourRepresentation->GetContourRepresentationAsPolyData();
        const vtkIdType n = curve ? curve->GetNumberOfPoints() : 0;
        EXPECT_GT(n, 10);
        for (double s : {0.2, 0.4, 0.6, 0.8}) {
            if (n <= 10)
                break;
            double p[3];
            // Picks points by their index along the curve: with 61 points, 0.2 gives number 12 and
            // 0.8 number 48. The ends are left out.
            curve->GetPoint(vtkIdType(s * double(n - 1)), p);
            EXPECT_TRUE(changedAt(c.view, before, after, point(p))) << "curve at " << s;
        }
        for (size_t i = 0; i < 4; ++i) {
            const std::vector<P3> other = nodesOf(contours->widget(g, i));
            EXPECT_EQ(other.size(), nodes.size()) << i;
            for (size_t k = 0; k < std::min(other.size(), nodes.size()); ++k)
                expectNear(other[k], nodes[k], 1e-5);
        }

        const QString path = saved("polyline");
        contours->deleteAll();
        ASSERT_TRUE(t.window.loadMarkups(path));
        ASSERT_EQ(contours->groups.size(), 1u);
        const std::vector<P3> loaded = nodesOf(contours->widget(contours->groups[0], size_t(c.view)));
        EXPECT_EQ(loaded.size(), 3u);
        for (size_t k = 0; k < std::min<size_t>(loaded.size(), 3); ++k)
            expectNear(loaded[k], clicked[k], 1e-3);
        contours->deleteAll();
    }
}

TEST_F(OnSlice, ClicksOffTheImageLandOnTheSlicePlane)
{
    auto *rulers = manager<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager);
    auto *fiducials = manager<zelFiducialWidgetManager>(zelQLayoutManager::FiducialManager);
    auto *indicators = manager<zelCaptionWidgetManager>(zelQLayoutManager::CaptionManager);
    struct Case
    {
        const char *kind;
        SliceCase slice;
    };
    // Each kind is tried on at least two slices of different views or depths. The entries refer to
    // kSlices by position: 0 and 2 are axial, 3 coronal and 4 sagittal.
    const std::vector<Case> cases = {{"ruler", kSlices[2]},     {"ruler", kSlices[0]},     {"ruler", kSlices[3]},
                                     {"fiducial", kSlices[2]},  {"fiducial", kSlices[4]},  {"indicator", kSlices[2]},
                                     {"indicator", kSlices[3]}};
    // Zoomed out, so that the views show background beside the image.
    for (int i = 0; i < 3; ++i) {
        // The parallel scale is half the height of the view in world units, so multiplying it by
        // 2.5 shrinks the image to 40 percent of its size. It is done once, before any pixel is
        // computed, and holds for all the cases.
        vtkCamera *camera = renderer(i)->GetActiveCamera();
        camera->SetParallelScale(camera->GetParallelScale() * 2.5);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ", " + c.slice.name);
        const int view = c.slice.view;
        showSlice(view, c.slice.slice);
        const double z = sliceCoordinate(view, c.slice.slice);
        P3 centre, across, up;
        slicePlane(view, centre, across, up);
        centre[size_t(view)] = z;
        // Beside the image, inside the view: a pixel a few millimetres past its edge.
        const int a = view == Sagittal ? 1 : 0;
        P3 outside = centre;
        // 6 mm past the centre of the last voxel. In axial and coronal views that is x = -33.25 +
        // 66.5 + 6 = 39.25, and in the sagittal view y = -27.65 + 55.3 + 6 = 33.65.
        outside[size_t(a)] = Origin[a] + (Dims[a] - 1) * Spacing[a] + 6;
        const std::array<int, 2> off = pixel(view, outside), on = pixel(view, centre);
        const int *size = window(view)->renderWindow()->GetSize();
        // Stops the test if the pixel is not inside the view, because a click there could not show
        // how the background beside the image is handled.
        ASSERT_TRUE(off[0] > 0 && off[0] < size[0] && off[1] > 0 && off[1] < size[1]) << off[0] << ", " << off[1];
        const P3 offPoint = underPixel(view, off, z), onPoint = underPixel(view, on, z);

        const std::string kind = c.kind;
        if (kind == "ruler") {
            MarkupWidgetGroup *g = rulers->createByMouseClicks();
            // The first end is on the image and the second off it, so one ruler covers both kinds
            // of click, and its length must span the edge of the image.
            click(view, on);
            click(view, off);
            zelDistanceWidget3D *w = rulers->widget(g, size_t(view));
            double points[2][3];
            w->readPoints(points);
            expectNear(point(points[0]), onPoint, 1e-3);
            expectNear(point(points[1]), offPoint, 1e-3);
            EXPECT_NEAR(w->distanceRepresentation->GetDistance(),
                        std::sqrt(vtkMath::Distance2BetweenPoints(onPoint.data(), offPoint.data())), 1e-3);
            rulers->deleteAll();
        } else if (kind == "fiducial") {
            MarkupWidgetGroup *g = fiducials->createByMouseClicks();
            click(view, off);
            // One click in one view sets the point for the whole group, so each of its four
            // widgets has to hold it.
            for (size_t i = 0; i < 4; ++i) {
                double p[3];
                fiducials->widget(g, i)->GetHandleRepresentation()->GetWorldPosition(p);
                expectNear(point(p), offPoint, 1e-3);
            }
            fiducials->deleteAll();
        } else {
            MarkupWidgetGroup *g = indicators->createByMouseClicks();
            click(view, off);
            for (size_t i = 0; i < 4; ++i) {
                double p[3];
                indicators->widget(g, i)->captionRepresentation->GetAnchorPosition(p);
                expectNear(point(p), offPoint, 1e-3);
            }
            indicators->deleteAll();
        }
    }
}

TEST_F(OnSlice, InCrosshairModeThePointsLieOnTheReslicedPlane)
{
    slices()->setResliceMode(true);
    settle();
    // The crosshair's centre away from the middle: the axial plane goes through it.
    vtkResliceCursor *cursor = window(Axial)->viewer->GetResliceCursor();
    double c[3];
    cursor->GetCenter(c);
    // Just the third component is moved, to slice 90: -81.75 + 90 * 1.5 = 53.25. The views are
    // rendered again before any pixel is computed, so that the axial view has followed the cursor
    // to this plane.
    c[2] = sliceCoordinate(Axial, 90);
    cursor->SetCenter(c);
    settle();
    const double z = c[2];
    auto *rulers = manager<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager);
    auto *angles = manager<zelAngleWidget3DManager>(zelQLayoutManager::AngleManager);
    P3 centre, across, up;
    slicePlane(Axial, centre, across, up);
    centre[2] = z;
    // Off the crosshair's lines; the angle apart from the ruler's handles.
    const P3 start = along(along(centre, across, -14), up, -11);
    // The ruler runs from (-14, -11) to (-5, -11) in the axial plane. The figures that follow stay
    // clear of it, because the markups of this test are not deleted in between and a click on an
    // old handle could take hold of it.
    const std::array<int, 2> r0 = pixel(Axial, start), r1 = pixel(Axial, along(start, across, 9));
    const P3 vertex = along(along(centre, across, 6), up, 7);
    const std::array<int, 2> p0 = pixel(Axial, vertex), p1 = pixel(Axial, along(vertex, across, 12)),
                             p2 = pixel(Axial, along(vertex, up, 10));

    MarkupWidgetGroup *ruler = rulers->createByMouseClicks();
    click(Axial, r0);
    click(Axial, r1);
    double ends[2][3];
    rulers->widget(ruler, Axial)->readPoints(ends);
    expectNear(point(ends[0]), underPixel(Axial, r0, z), 1e-3);
    expectNear(point(ends[1]), underPixel(Axial, r1, z), 1e-3);

    MarkupWidgetGroup *angle = angles->createByMouseClicks();
    // The vertex is clicked second, so p0 stands in the middle. The checks below follow the same
    // order, with placed[1] as the vertex.
    for (const auto &px : {p1, p0, p2})
        click(Axial, px);
    const std::array<P3, 3> placed = anglePoints(angles->widget(angle, Axial));
    expectNear(placed[0], underPixel(Axial, p1, z), 1e-3);
    expectNear(placed[1], underPixel(Axial, p0, z), 1e-3);
    expectNear(placed[2], underPixel(Axial, p2, z), 1e-3);

    auto *contours = manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager);
    // The corner at (-15, 6) puts the polyline's nodes at (-15, 6), (-15, 14) and (-5, 6), left of
    // the angle, whose points start at x = 6, and above the ruler at y = -11.
    const P3 corner = along(along(centre, across, -15), up, 6);
    const std::array<std::array<int, 2>, 3> nodePixels = {pixel(Axial, corner), pixel(Axial, along(corner, up, 8)),
                                                          pixel(Axial, along(corner, across, 10))};
    MarkupWidgetGroup *polyline = contours->createByMouseClicks();
    for (const auto &px : nodePixels)
        click(Axial, px);
    click(Axial, nodePixels[2], Qt::RightButton);
    const std::vector<P3> nodes = nodesOf(contours->widget(polyline, Axial));
    EXPECT_EQ(nodes.size(), 3u);
    for (size_t i = 0; i < std::min<size_t>(nodes.size(), 3); ++i)
        expectNear(nodes[i], underPixel(Axial, nodePixels[i], z), 1e-3);
}

namespace {

// The kinds placed by clicks, with the clicks that finish one.
enum Kind { AngleKind, RulerKind, FiducialKind, IndicatorKind, PolylineKind };
// Indexed by Kind, as are kFinishingClicks and the table in managerOf(). A new kind needs an entry
// at the same place in all three.
const char *const kKindNames[] = {"angle", "ruler", "fiducial", "indicator", "polyline"};
// For a polyline the 3 is the length of the test figure, not a limit: it is the right click from
// clickAll() that finishes it. The other kinds finish by themselves at their number.
constexpr size_t kFinishingClicks[] = {3, 2, 1, 1, 3};

// Adds one way to start, click, read and check every kind of markup, so that a test can run the
// same steps over a table of kinds. start() opens a placement, clickAll() feeds it, waiting()
// tells whether it is over and pointsOf() reads the result.
struct Placing : OnSlice
{
    zelMarkupManagerBase *managerOf(Kind k) const
    {
        const int index[] = {zelQLayoutManager::AngleManager, zelQLayoutManager::DistanceManager,
                             zelQLayoutManager::FiducialManager, zelQLayoutManager::CaptionManager,
                             zelQLayoutManager::ContourManager};
        return manager<zelMarkupManagerBase>(index[k]);
    }
    MarkupWidgetGroup *start(Kind k)
    {
        switch (k) {
        case AngleKind: return manager<zelAngleWidget3DManager>(zelQLayoutManager::AngleManager)->createByMouseClicks();
        case RulerKind:
            return manager<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager)->createByMouseClicks();
        case FiducialKind:
            return manager<zelFiducialWidgetManager>(zelQLayoutManager::FiducialManager)->createByMouseClicks();
        case IndicatorKind:
            return manager<zelCaptionWidgetManager>(zelQLayoutManager::CaptionManager)->createByMouseClicks();
        default: return manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager)->createByMouseClicks();
        }
    }
    // The points of a group's widget in a view, in click order.
    std::vector<P3> pointsOf(Kind k, MarkupWidgetGroup *g, int view) const
    {
        // A null group or too short a widget list gives no points. A group that its manager has
        // deleted is not noticed, so a caller has to look the pointer up in the manager's list
        // before asking for its points.
        vtkAbstractWidget *w = g && size_t(view) < g->widgets.size() ? g->widgets[size_t(view)] : nullptr;
        std::vector<P3> out;
        if (!w)
            return out;
        switch (k) {
        case AngleKind: {
            // An angle gives three points and an indicator one whether or not they have been
            // clicked; a ruler or fiducial gives none until readPoints() succeeds. For angles and
            // indicators, waiting() is therefore what tells an unplaced markup.
            const std::array<P3, 3> a = anglePoints(zelAngleWidget3D::SafeDownCast(w));
            return {a[0], a[1], a[2]};
        }
        case RulerKind: {
            double p[2][3];
            if (zelDistanceWidget3D::SafeDownCast(w)->readPoints(p))
                out = {point(p[0]), point(p[1])};
            return out;
        }
        case FiducialKind: {
            double p[1][3];
            if (zelFiducialWidget::SafeDownCast(w)->readPoints(p))
                out = {point(p[0])};
            return out;
        }
        case IndicatorKind: {
            double p[3];
            zelCaptionWidget::SafeDownCast(w)->captionRepresentation->GetAnchorPosition(p);
            return {point(p)};
        }
        default: return nodesOf(zelContourWidget::SafeDownCast(w));
        }
    }
    // Whether a widget of the group still waits for clicks.
    bool waiting(Kind k, MarkupWidgetGroup *g) const
    {
        // One unfinished widget is enough to make the whole group wait. The test differs by kind:
        // angle, ruler and polyline must be in the Manipulate state, a fiducial must have readable
        // points, and an indicator must have a dragMode other than 0.
        for (vtkAbstractWidget *w : g->widgets) {
            switch (k) {
            case AngleKind:
                if (zelAngleWidget3D::SafeDownCast(w)->widgetState() != vtkAngleWidget::Manipulate)
                    return true;
                break;
            case RulerKind:
                if (zelDistanceWidget3D::SafeDownCast(w)->widgetState() != vtkDistanceWidget::Manipulate)
                    return true;
                break;
            case FiducialKind: {
                double p[1][3];
                if (!zelFiducialWidget::SafeDownCast(w)->readPoints(p))
                    return true;
                break;
            }
            case IndicatorKind:
                if (zelCaptionWidget::SafeDownCast(w)->dragMode == 0)
                    return true;
                break;
            default:
                if (zelContourWidget::SafeDownCast(w)->widgetState() != vtkContourWidget::Manipulate)
                    return true;
            }
        }
        return false;
    }
    // Clicks at the pixels; a whole polyline ends with a right click on its last node.
    void clickAll(Kind k, int view, const std::vector<std::array<int, 2>> &pixels)
    {
        for (const auto &px : pixels)
            click(view, px);
        // Fewer than three pixels leave the polyline open, which is how the tests abandon one
        // half-way. An empty list fails the size test too, so back() is never called on it.
        if (k == PolylineKind && pixels.size() == kFinishingClicks[k])
            click(view, pixels.back(), Qt::RightButton);
    }
    // n pixels of a view on a small figure around a point of the slice shown.
    std::vector<std::array<int, 2>> figure(int view, const P3 &at, size_t n, double size = 12) const
    {
        P3 c, across, up;
        slicePlane(view, c, across, up);
        // With the default size around (0, 0) the corners are (-12, 0), (0, 0) and (0, 12), which
        // gives a right angle at the middle one. Two pixels give a level ruler ending at the
        // point, and one pixel is the point itself. There are three corners, so n must not exceed
        // 3.
        const P3 corners[] = {along(at, across, -size), at, along(at, up, size)};
        std::vector<std::array<int, 2>> px;
        for (size_t i = 0; i < n; ++i)
            px.push_back(pixel(view, n == 1 ? at : corners[i]));
        return px;
    }
    P3 sliceCentre(int view, int slice) const
    {
        P3 c, across, up;
        slicePlane(view, c, across, up);
        c[size_t(view)] = sliceCoordinate(view, slice);
        return c;
    }
    // A finished markup of the kind from its own clicks in the view: its
    // points in every view are the clicked points of the slice shown.
    MarkupWidgetGroup *placeAndCheck(Kind k, int view, int slice, const std::vector<std::array<int, 2>> &pixels)
    {
        // The slice given must be the one shown, with the camera unchanged until the return,
        // because the expected points are worked out from the pixels after the clicks.
        MarkupWidgetGroup *g = start(k);
        EXPECT_NE(g, nullptr);
        clickAll(k, view, pixels);
        const double z = sliceCoordinate(view, slice);
        EXPECT_FALSE(waiting(k, g)) << kKindNames[k] << " still waits for clicks";
        // The clicks went to one view, but all four widgets of the group are read, so a widget
        // that missed the update shows up under its own number.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("widget " + std::to_string(i));
            const std::vector<P3> points = pointsOf(k, g, i);
            EXPECT_EQ(points.size(), pixels.size());
            for (size_t n = 0; n < std::min(points.size(), pixels.size()); ++n)
                expectNear(points[n], underPixel(view, pixels[n], z), 1e-3);
        }
        return g;
    }
    // No record of any kind waits for a click, or sits unplaced at the origin.
    void expectNothingPending()
    {
        for (int k = AngleKind; k <= PolylineKind; ++k)
            for (MarkupWidgetGroup *g : managerOf(Kind(k))->groups) {
                EXPECT_FALSE(waiting(Kind(k), g)) << kKindNames[k];
                const std::vector<P3> points = pointsOf(Kind(k), g, Axial);
                EXPECT_FALSE(points.empty()) << kKindNames[k];
            }
    }
};

} // namespace

// Each case puts down a ruler that must survive, begins a markup and leaves it unfinished,
// interrupts it, and then places another one. The new markup must hold just its own clicks, and
// the unfinished one must be gone or, for a polyline of two nodes or more, finished.
TEST_F(Placing, AStartOrCreateOrLayoutSwitchEndsThePlacementBeforeIt)
{
    enum Interrupt { SameStart, OtherStart, MenuCreate, LayoutSwitch };
    const char *const interruptNames[] = {"Start of the same", "Start of another", "Create from the menu",
                                          "layout switch"};
    struct Case
    {
        Kind abandoned;
        size_t clicks; // short of finishing
        Interrupt interrupt;
        Kind next; // for OtherStart
    };
    // Clicks always stay below what finishes the kind. A fiducial or an indicator is complete with
    // one click, so those are abandoned with none.
    const std::vector<Case> cases = {
        {RulerKind, 1, SameStart, RulerKind},         {RulerKind, 1, OtherStart, AngleKind},
        {RulerKind, 1, MenuCreate, RulerKind},        {AngleKind, 2, SameStart, AngleKind},
        {AngleKind, 2, LayoutSwitch, AngleKind},      {PolylineKind, 1, SameStart, PolylineKind},
        {PolylineKind, 2, SameStart, PolylineKind},
        {PolylineKind, 2, OtherStart, RulerKind},     {FiducialKind, 0, OtherStart, IndicatorKind},
        {IndicatorKind, 0, SameStart, IndicatorKind},
    };
    auto *lines = manager<zelLineWidgetManager>(zelQLayoutManager::LineManager);
    showSlice(Axial, 54);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kKindNames[c.abandoned]) + " after " + std::to_string(c.clicks) + " clicks, " +
                     interruptNames[c.interrupt]);
        // The window's history: a finished ruler stays as it is throughout.
        MarkupWidgetGroup *kept = placeAndCheck(RulerKind, Axial, 54, figure(Axial, sliceCentre(Axial, 54), 2, 25));
        const std::vector<P3> keptPoints = pointsOf(RulerKind, kept, Axial);
        // Counts the kept ruler. At the end the number may have grown by one if the next markup is
        // a ruler, and an abandoned ruler must not be in it.
        const size_t rulersBefore = managerOf(RulerKind)->groups.size();

        MarkupWidgetGroup *abandoned = start(c.abandoned);
        ASSERT_NE(abandoned, nullptr);
        const std::vector<std::array<int, 2>> all =
            figure(Axial, along(sliceCentre(Axial, 54), {1, 0, 0}, -20), kFinishingClicks[c.abandoned]);
        // Just the first c.clicks pixels are sent. This never reaches the full figure, so
        // clickAll() adds no right click and the placement stays open.
        clickAll(c.abandoned, Axial, std::vector<std::array<int, 2>>(all.begin(), all.begin() + long(c.clicks)));
        Kind next = c.abandoned;
        switch (c.interrupt) {
        case SameStart: break;
        case OtherStart: next = c.next; break;
        case MenuCreate:
            // Lines are created straight from the panel's button and not by clicks in a view, so
            // the next markup placed after it is again of the abandoned kind.
            t.window.linePanel->findChild<QPushButton *>("p_apply_btn")->click();
            ASSERT_EQ(lines->groups.size(), 1u);
            break;
        case LayoutSwitch:
            t.window.layoutManager->applyLayout(zelQLayoutManager::FourUp);
            // The new layout can change the size of the views, so they are rendered before the
            // pixels of the next markup are computed.
            settle();
            break;
        }
        // A reference to the manager's own list, so the searches below see the groups as they are
        // after the interruption.
        const auto &groups = managerOf(c.abandoned)->groups;
        // The next markup, placed by its own clicks elsewhere on the slice.
        const P3 here = along(sliceCentre(Axial, 54), {0, 1, 0}, 18);
        // The middle point is at y = 18. For a figure of three pixels the last one is at y = 30,
        // past the last voxel row at 27.65, so it also counts on clicks beside the image being
        // accepted.
        MarkupWidgetGroup *g = placeAndCheck(next, Axial, 54, figure(Axial, here, kFinishingClicks[next]));
        // A polyline of two nodes or more is finished with them; the others hold no
        // markup yet and go.
        if (c.abandoned == PolylineKind && c.clicks >= 2) {
            ASSERT_NE(std::find(groups.begin(), groups.end(), abandoned), groups.end()) << "the polyline is lost";
            EXPECT_FALSE(waiting(PolylineKind, abandoned));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(pointsOf(PolylineKind, abandoned, i).size(), c.clicks) << "widget " << i;
        } else {
            // Just the address is compared. The group may have been deleted by now, so nothing may
            // be read through the pointer in this branch.
            EXPECT_EQ(std::find(groups.begin(), groups.end(), abandoned), groups.end()) << "the abandoned record is left";
        }
        expectNothingPending();
        if (next == RulerKind) {
            const std::vector<P3> ends = pointsOf(RulerKind, g, Axial);
            ASSERT_EQ(ends.size(), 2u);
            EXPECT_NEAR(zelDistanceWidget3D::SafeDownCast(g->widgets[Axial])->distanceRepresentation->GetDistance(),
                        std::sqrt(vtkMath::Distance2BetweenPoints(ends[0].data(), ends[1].data())), 1e-3);
        }
        if (next == AngleKind) {
            auto *w = zelAngleWidget3D::SafeDownCast(g->widgets[Axial]);
            w->angleRepresentation->BuildRepresentation();
            const std::vector<P3> p = pointsOf(AngleKind, g, Axial);
            EXPECT_NEAR(vtkMath::DegreesFromRadians(w->angleRepresentation->GetAngle()), angleAt(p[0], p[1], p[2]),
                        0.5);
        }
        // From one kept ruler, a ruler abandoned and followed by another gives two, not three.
        // When the next markup is an angle, the count stays at one.
        EXPECT_EQ(managerOf(RulerKind)->groups.size(), rulersBefore + (next == RulerKind ? 1 : 0));
        const std::vector<P3> keptNow = pointsOf(RulerKind, kept, Axial);
        ASSERT_EQ(keptNow.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            expectNear(keptNow[i], keptPoints[i], 1e-9);

        if (c.interrupt == LayoutSwitch) {
            // Back to the layout the other cases run in, so that the order of the cases does not
            // matter.
            t.window.layoutManager->applyLayout(zelQLayoutManager::Conventional);
            settle();
        }
        for (int k = AngleKind; k <= PolylineKind; ++k)
            managerOf(Kind(k))->deleteAll();
        lines->deleteAll();
        settle();
    }
}

// Begins with a ruler, an angle and a polyline on axial 10 and adds the same three on four more
// slices, with nothing deleted in between. New clicks land where old handles are seen through the
// slice, and must neither take hold of them nor move them.
TEST_F(Placing, NewMarkupsOnOtherSlicesTakeTheirOwnClicksAndTheOldKeepTheirPoints)
{
    const std::vector<Kind> kinds = {RulerKind, AngleKind, PolylineKind};
    // Apart from each other on the screen, around `at` when given.
    const auto pixelsOf = [&](size_t k, int view, int slice, const P3 *at = nullptr) {
        const P3 c = sliceCentre(view, slice);
        P3 centre, across, up;
        slicePlane(view, centre, across, up);
        // The ruler sits 20 mm to one side, the angle 16 mm along the other axis and the polyline
        // 16 mm to the opposite side. With figures of 9 mm they do not overlap: on an axial slice
        // the ruler ends at x = -20 and the polyline begins at x = 7.
        P3 here = k == 0 ? along(c, across, -20) : k == 1 ? along(c, up, 16) : along(c, across, 16);
        if (at) {
            here = *at;
            // Keeps where the old handle is seen in this view but moves the point onto the slice
            // shown, since the handle itself lies at another depth.
            here[size_t(view)] = c[size_t(view)];
        }
        return figure(view, here, kFinishingClicks[kinds[k]], 9);
    };
    showSlice(Axial, 10);
    // placed and points run in parallel: points[m] holds what the axial widget of placed[m] read
    // right after its placement. Add to both together.
    std::vector<std::pair<Kind, MarkupWidgetGroup *>> placed;
    std::vector<std::vector<P3>> points;
    for (size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(std::string(kKindNames[kinds[k]]) + " on axial 10");
        placed.push_back({kinds[k], placeAndCheck(kinds[k], Axial, 10, pixelsOf(k, Axial, 10))});
        points.push_back(pointsOf(kinds[k], placed.back().second, Axial));
    }
    // A copy of the three markups on axial 10, because points goes on growing. Element 1 of each
    // is the ruler's second end, the angle's vertex or the polyline's middle node.
    const std::vector<std::vector<P3>> first = points;
    const std::vector<SliceCase> later = {kSlices[1], kSlices[2], kSlices[3], kSlices[4]};
    for (const SliceCase &s : later) {
        showSlice(s.view, s.slice);
        // With nothing to place, a drag on a handle of a markup of another
        // slice, seen through this one, moves nothing.
        for (const auto &m : placed) {
            const std::vector<P3> handles = pointsOf(m.first, m.second, Axial);
            const std::array<int, 2> from = pixel(s.view, handles[1]);
            // The drag ends 15 pixels to the right and 10 down, as Qt's rows count downwards. A
            // handle that had been caught would move by far more than the 1e-9 allowed below.
            const QPoint a(from[0], height(s.view) - 1 - from[1]), b = a + QPoint(15, 10);
            QWidget *w = widget(s.view);
            QMouseEvent hover(QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &hover);
            QMouseEvent press(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &press);
            // Here the move carries the left button as held, which is what makes it a drag; the
            // hover before the press carries none.
            QMouseEvent drag(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &drag);
            QMouseEvent release(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &release);
        }
        for (size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(std::string(kKindNames[kinds[k]]) + " on " + s.name);
            // In the axial view the very pixels of the slice-10 markup; in the
            // others a figure through where its middle handle is seen.
            const std::vector<std::array<int, 2>> px =
                s.view == Axial ? pixelsOf(k, Axial, 10) : pixelsOf(k, s.view, s.slice, &first[k][1]);
            // Old handles lie under or close to these pixels. The clicks must go to the new markup
            // all the same, which placeAndCheck() proves by finding them as its points.
            MarkupWidgetGroup *g = placeAndCheck(kinds[k], s.view, s.slice, px);
            placed.push_back({kinds[k], g});
            points.push_back(pointsOf(kinds[k], g, Axial));
        }
        // Every markup keeps the points it was placed with.
        for (size_t m = 0; m < placed.size(); ++m) {
            SCOPED_TRACE("markup " + std::to_string(m) + ", after " + s.name);
            const std::vector<P3> now = pointsOf(placed[m].first, placed[m].second, Axial);
            ASSERT_EQ(now.size(), points[m].size());
            for (size_t i = 0; i < now.size(); ++i)
                expectNear(now[i], points[m][i], 1e-9);
        }
    }
    // Each reads its own points: every angle is its figure's right angle.
    for (const auto &m : placed)
        if (m.first == AngleKind) {
            auto *w = zelAngleWidget3D::SafeDownCast(m.second->widgets[Axial]);
            w->angleRepresentation->BuildRepresentation();
            // Every figure has its right angle at the middle point, so 90 is expected whatever the
            // slice or view. The tolerance of one degree takes in the rounding of its corners to
            // pixels.
            EXPECT_NEAR(vtkMath::DegreesFromRadians(w->angleRepresentation->GetAngle()), 90.0, 1.0);
        }
}

TEST_F(Placing, CloseLeftClicksKeepTheirNodesAndTheClosingRightClickAddsNone)
{
    auto *contours = manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager);
    showSlice(Axial, 54);
    const P3 c = sliceCentre(Axial, 54);
    // The nodes aimed at are (-15, 0), (0, 0) and (0, 15) around the slice's centre. The pixel
    // added close to one of them is what could be mistaken for a second click on the same node.
    const std::array<int, 2> a = pixel(Axial, along(c, {1, 0, 0}, -15)), b = pixel(Axial, c),
                             d = pixel(Axial, along(c, {0, 1, 0}, 15));
    const auto near = [](const std::array<int, 2> &p) { return std::array<int, 2>{p[0] + 3, p[1]}; };
    // 3 pixels after the first node, and after the second.
    const std::vector<std::vector<std::array<int, 2>>> cases = {{a, near(a), b, d}, {a, b, near(b), d}};
    for (const auto &clicks : cases) {
        MarkupWidgetGroup *g = contours->createByMouseClicks();
        for (const auto &px : clicks)
            click(Axial, px);
        click(Axial, clicks.back(), Qt::RightButton);
        const std::vector<P3> nodes = nodesOf(contours->widget(g, Axial));
        // Four left clicks must give four nodes: three would mean that the close one was
        // swallowed, and five that the right click added its own.
        ASSERT_EQ(nodes.size(), clicks.size());
        for (size_t i = 0; i < clicks.size(); ++i)
            expectNear(nodes[i], underPixel(Axial, clicks[i], sliceCoordinate(Axial, 54)), 1e-3);
        EXPECT_EQ(nodesOf(contours->widget(g, Coronal)).size(), clicks.size());
        contours->deleteAll();
    }
}

namespace {

// Key events as Qt delivers them to a view, the mouse over the pixel first.
void pressKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // A key event carries no position, so the caller has to move the mouse over the wanted pixel
    // before this call. The text is the character that belongs to the key.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

// A polyline of five clicks not yet closed by a right click is finished with its
// five nodes, in every view, by whatever ends the placement.
TEST_F(Placing, AnUnclosedPolylineOutlivesEveryInterruptWithItsNodes)
{
    auto *contours = manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager);
    auto *lines = manager<zelLineWidgetManager>(zelQLayoutManager::LineManager);
    // A name for the failure message and the action that ends the placement. The actions capture
    // the fixture by reference and are run inside the test, while it still exists.
    struct Interrupt
    {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Interrupt> interrupts = {
        {"Start of an angle", [&] { start(AngleKind); }},
        {"Start of a ruler", [&] { start(RulerKind); }},
        {"Start of a fiducial", [&] { start(FiducialKind); }},
        {"Start of an indicator", [&] { start(IndicatorKind); }},
        {"Start of a polyline", [&] { start(PolylineKind); }},
        {"Create of a line", [&] { t.window.linePanel->findChild<QPushButton *>("p_apply_btn")->click(); }},
        {"layout switch", [&] { t.window.layoutManager->applyLayout(zelQLayoutManager::FourUp); }},
        {"maximise button", [&] { t.window.layoutManager->sliceContainer(Coronal)->maximizeButton->click(); }},
        {"Delete All of the volume",
         [&] {
             // Answers the confirmation with Yes, so that no message box opens and waits for a
             // user.
             t.window.execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
             // This has to remain the last interrupt, because it removes the volume and any later
             // round would have no image to click on.
             t.window.volumePanel->delete_all_cb();
             ASSERT_TRUE(t.view()->volumeList.empty());
         }},
    };
    showSlice(Axial, 54);
    const P3 c = sliceCentre(Axial, 54);
    // A zigzag with x from -16 to 16 in steps of 8 and y going between -6 and 6, so each node
    // turns the line. The pixels are computed once, which is why every round has to end in the
    // layout it began with.
    std::vector<std::array<int, 2>> pixels;
    for (int i = 0; i < 5; ++i)
        pixels.push_back(pixel(Axial, along(along(c, {1, 0, 0}, -16 + 8 * i), {0, 1, 0}, i % 2 ? 6 : -6)));
    for (const Interrupt &interrupt : interrupts) {
        SCOPED_TRACE(interrupt.name);
        MarkupWidgetGroup *g = contours->createByMouseClicks();
        for (const auto &px : pixels)
            click(Axial, px);
        // Makes sure that the polyline is still open, or the interrupt would have nothing to end.
        ASSERT_TRUE(waiting(PolylineKind, g));
        const std::vector<P3> nodes = pointsOf(PolylineKind, g, Axial);
        ASSERT_EQ(nodes.size(), 5u);
        interrupt.run();
        settle();
        // The group is looked up by its address before anything is read from it. If it is no
        // longer in the list, the loop over the views is skipped, because its widgets may have
        // been deleted.
        const bool kept = std::find(contours->groups.begin(), contours->groups.end(), g) != contours->groups.end();
        EXPECT_TRUE(kept) << "the polyline is lost";
        for (int view = 0; kept && view < 4; ++view) {
            SCOPED_TRACE("widget " + std::to_string(view));
            EXPECT_FALSE(waiting(PolylineKind, g));
            const std::vector<P3> now = pointsOf(PolylineKind, g, view);
            EXPECT_EQ(now.size(), nodes.size());
            for (size_t i = 0; i < std::min(now.size(), nodes.size()); ++i)
                expectNear(now[i], nodes[i], 1e-9);
        }
        // Applied after every interrupt, whatever it was, so that the pixels computed before the
        // loop fit the views again.
        t.window.layoutManager->applyLayout(zelQLayoutManager::Conventional);
        // Also removes the placement that a Start among the interrupts has left open, which would
        // otherwise take the first clicks of the next round.
        for (int k = AngleKind; k <= PolylineKind; ++k)
            managerOf(Kind(k))->deleteAll();
        lines->deleteAll();
        settle();
    }
}

// A ruler of one click is dropped by the next Start; one started on a volume that
// is then deleted ends with it: a click in the empty view completes nothing.
TEST_F(Placing, AOneClickRulerIsDroppedAndEndsWithItsVolume)
{
    auto *rulers = manager<zelDistanceWidget3DManager>(zelQLayoutManager::DistanceManager);
    showSlice(Axial, 54);
    const P3 c = sliceCentre(Axial, 54);
    MarkupWidgetGroup *first = start(RulerKind);
    click(Axial, pixel(Axial, c));
    MarkupWidgetGroup *second = start(RulerKind);
    // The first ruler may already be deleted, so its address is looked up and nothing is read
    // through it.
    EXPECT_EQ(std::find(rulers->groups.begin(), rulers->groups.end(), first), rulers->groups.end());
    ASSERT_EQ(rulers->groups.size(), 1u);

    // Gives the second ruler its first point. Deleting the volume then meets a placement that is
    // just one click short of a finished ruler.
    click(Axial, pixel(Axial, c));
    t.window.execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
    t.window.volumePanel->delete_all_cb();
    ASSERT_TRUE(t.view()->volumeList.empty());
    EXPECT_EQ(std::find(rulers->groups.begin(), rulers->groups.end(), second), rulers->groups.end());
    settle();
    // Had the placement survived the deletion, this would be its second click and would complete
    // the ruler.
    click(Axial, pixel(Axial, along(c, {1, 0, 0}, 30)));
    for (MarkupWidgetGroup *g : rulers->groups)
        EXPECT_TRUE(pointsOf(RulerKind, g, Axial).size() < 2) << "a ruler was completed";
    EXPECT_TRUE(rulers->groups.empty());
}

// Delete, BackSpace and Shift+Delete over the nodes of finished polylines change the
// one on the slice shown, in every view, never one on another slice seen through it;
// the polyline stays finished, so the next Start deletes nothing.
TEST_F(Placing, KeysChangeOnlyThePolylineOnTheSliceShownInEveryView)
{
    auto *contours = manager<zelContourWidgetManager>(zelQLayoutManager::ContourManager);
    const P3 c = sliceCentre(Axial, 54);
    // The nodes are (-12, -7), (-4, 7), (4, -7) and (12, 7). An axial view looks along z, so the
    // same pixels hit the same x and y on every axial slice, and the two polylines cover each
    // other on the screen.
    std::vector<std::array<int, 2>> pixels;
    for (int i = 0; i < 4; ++i)
        pixels.push_back(pixel(Axial, along(along(c, {1, 0, 0}, -12 + 8 * i), {0, 1, 0}, i % 2 ? 7 : -7)));
    // The same pixels on slices 10 and 54.
    const auto place = [&](int slice) {
        showSlice(Axial, slice);
        MarkupWidgetGroup *g = contours->createByMouseClicks();
        for (const auto &px : pixels)
            click(Axial, px);
        click(Axial, pixels.back(), Qt::RightButton);
        EXPECT_FALSE(waiting(PolylineKind, g));
        return g;
    };
    MarkupWidgetGroup *low = place(10);
    MarkupWidgetGroup *high = place(54);
    // The number of nodes in each of the four widgets, so that one comparison with all(n) shows
    // whether a key changed every view alike.
    const auto counts = [&](MarkupWidgetGroup *g) {
        std::vector<size_t> n;
        for (int view = 0; view < 4; ++view)
            n.push_back(pointsOf(PolylineKind, g, view).size());
        return n;
    };
    const auto all = [](size_t n) { return std::vector<size_t>(4, n); };
    ASSERT_EQ(counts(low), all(4));
    ASSERT_EQ(counts(high), all(4));
    // The ASCII codes of Delete and BackSpace, passed as the text of the key events.
    const QString del(QChar(0x7f)), backSpace(QChar(0x08));
    struct Step
    {
        const char *name;
        int slice;
        // Index into pixels and so into the nodes as first placed, not into those that are left
        // after earlier steps.
        size_t node;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        size_t lowAfter, highAfter;
    };
    // The steps build on each other and must run in this order. On slice 54, nodes 1, 2 and 0 go
    // one by one and Shift+Delete over node 3 clears the rest: 4, 3, 2, 1, 0. On slice 10, one
    // Delete leaves 3 nodes and Shift+Delete none, while the emptied one stays at 0.
    const Step steps[] = {
        {"Delete on slice 54", 54, 1, Qt::Key_Delete, Qt::NoModifier, del, 4, 3},
        {"BackSpace on slice 54", 54, 2, Qt::Key_Backspace, Qt::NoModifier, backSpace, 4, 2},
        {"Delete on slice 54 to one node", 54, 0, Qt::Key_Delete, Qt::NoModifier, del, 4, 1},
        {"Shift+Delete on slice 54", 54, 3, Qt::Key_Delete, Qt::ShiftModifier, del, 4, 0},
        {"Delete on slice 10", 10, 2, Qt::Key_Delete, Qt::NoModifier, del, 3, 0},
        {"Shift+Delete on slice 10", 10, 0, Qt::Key_Delete, Qt::ShiftModifier, del, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        showSlice(Axial, step.slice);
        // Puts the pointer over the node, since the key acts on what is under the mouse. The other
        // polyline has a node at the same pixel, so just the slice shown can decide which one
        // changes.
        move(Axial, pixels[step.node]);
        pressKey(widget(Axial), step.key, step.modifiers, step.text);
        settle();
        EXPECT_EQ(counts(low), all(step.lowAfter));
        EXPECT_EQ(counts(high), all(step.highAfter));
        // Holds with no nodes left as well: losing nodes must not send a polyline back to waiting
        // for clicks, or the next Start would treat it as abandoned.
        EXPECT_FALSE(waiting(PolylineKind, low));
        EXPECT_FALSE(waiting(PolylineKind, high));
    }
    // Both finished: the next Start keeps them.
    start(PolylineKind);
    const auto &groups = contours->groups;
    // Both have lost all their nodes by now, yet their groups must still be in the list after the
    // Start.
    EXPECT_NE(std::find(groups.begin(), groups.end(), low), groups.end());
    EXPECT_NE(std::find(groups.begin(), groups.end(), high), groups.end());
}
