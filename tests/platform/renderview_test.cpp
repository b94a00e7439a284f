/*
 * Tests a Qt widget that shows a VTK scene: its colours, the moments at which it draws, its camera
 * moves and animations, and its survival in a new parent. Tests of camera or property state can
 * use a view that is never shown, but tests that read pixels or wait for frames show it first,
 * since a view that was never shown ignores render requests. Camera tests take a snapshot, act and
 * compare, with zero tolerance where nothing may move. Frames are observed through the renderer's
 * end event, and waits run the event loop so that queued renders and timers get their turn.
 */
#include "platform/zelqrenderview.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCubeSource.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRendererCollection.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using TVX::zelQAxes;
using TVX::zelQRenderView;

namespace {

using Vec = std::array<double, 3>;

// A snapshot by value, so it keeps the old state while the live camera moves on. It holds both the
// parallel scale and the view angle, so a change to the one that should have stayed put is noticed
// too.
struct CameraState
{
    Vec position, focal, viewUp;
    double parallelScale, viewAngle;
};

CameraState cameraState(vtkCamera *c)
{
    CameraState s;
    c->GetPosition(s.position.data());
    c->GetFocalPoint(s.focal.data());
    c->GetViewUp(s.viewUp.data());
    s.parallelScale = c->GetParallelScale();
    s.viewAngle = c->GetViewAngle();
    return s;
}

// The tolerance is absolute and applies to each component separately; 0.0 demands identical
// numbers.
void expectNear(const Vec &a, const Vec &b, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

void expectSameCamera(const CameraState &a, const CameraState &b, double tol = 1e-9)
{
    expectNear(a.position, b.position, tol);
    expectNear(a.focal, b.focal, tol);
    expectNear(a.viewUp, b.viewUp, tol);
    EXPECT_NEAR(a.parallelScale, b.parallelScale, tol);
    EXPECT_NEAR(a.viewAngle, b.viewAngle, tol);
}

// Gives an unsigned angle in degrees, from 0 to 180, and the vectors need not have unit length. It
// tells how far something turned, not which way.
double angleBetween(Vec a, Vec b)
{
    return vtkMath::DegreesFromRadians(vtkMath::AngleBetweenVectors(a.data(), b.data()));
}

Vec directionOfProjection(vtkCamera *c)
{
    Vec d;
    c->GetDirectionOfProjection(d.data());
    return d;
}

// Counts the renders of a view's renderer.
struct RenderCounter
{
    explicit RenderCounter(vtkRenderer *renderer)
        : ren(renderer)
    {
        // The callback is a plain function pointer and cannot capture, so the counter travels as
        // client data. The object must therefore stay at its address while it is registered.
        cmd->SetClientData(this);
        cmd->SetCallback([](vtkObject *, unsigned long, void *cd, void *) {
            ++static_cast<RenderCounter *>(cd)->count;
        });
        tag = ren->AddObserver(vtkCommand::EndEvent, cmd);
    }
    // Without this, a later render would increment a counter that no longer exists. The renderer
    // is not owned and must still be alive here, so declare the counter after the view.
    ~RenderCounter() { ren->RemoveObserver(tag); }
    vtkRenderer *ren;
    vtkNew<vtkCallbackCommand> cmd;
    unsigned long tag = 0;
    int count = 0;
};

// Returns a view that is exposed, has a valid GL context and has had time to draw its first frame.
// The final 50 ms matter to callers that count frames: a counter attached too early would include
// the initial one. The checks are EXPECT because ASSERT cannot be used in a function that returns
// a value.
std::unique_ptr<zelQRenderView> shownView(int w = 200, int h = 200)
{
    auto view = std::make_unique<zelQRenderView>();
    view->resize(w, h);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Let the first paint initialise GL and render.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->VTKWidget()->isValid(); }, 5000));
    QTest::qWait(50);
    return view;
}

void setCamera(vtkCamera *c, Vec pos, Vec focal, Vec up)
{
    c->SetPosition(pos.data());
    c->SetFocalPoint(focal.data());
    c->SetViewUp(up.data());
}

// The local cube and mapper may go out of scope: the actor holds a reference to the mapper, and
// the mapper's input connection keeps the cube source alive.
vtkSmartPointer<vtkActor> cubeActor(Vec centre, double size)
{
    vtkNew<vtkCubeSource> cube;
    cube->SetCenter(centre.data());
    cube->SetXLength(size);
    cube->SetYLength(size);
    cube->SetZLength(size);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(cube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Compares 8-bit channels one by one; the small default tolerance absorbs rounding between
// floating-point colours and the framebuffer.
void expectColor(const QColor &got, const QColor &want, int tol = 3)
{
    EXPECT_NEAR(got.red(), want.red(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.green(), want.green(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.blue(), want.blue(), tol) << got.name().toStdString() << " vs " << want.name().toStdString();
}

} // namespace

TEST(RenderView, ObjectsExistAndDefaultsAreBlackWithoutGradient)
{
    zelQRenderView view;
    ASSERT_NE(view.VTKWidget(), nullptr);
    ASSERT_NE(view.renderer(), nullptr);
    ASSERT_NE(view.renderWindow(), nullptr);
    ASSERT_NE(view.interactor(), nullptr);
    EXPECT_EQ(view.VTKWidget()->renderWindow(), view.renderWindow());
    EXPECT_EQ(view.renderWindow()->GetRenderers()->GetFirstRenderer(), view.renderer());
    EXPECT_EQ(view.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(view.backgroundColor(), QColor(0, 0, 0));
    EXPECT_EQ(view.backgroundColor2(), QColor(0, 0, 0));
    EXPECT_FALSE(view.gradientBackground());
    EXPECT_DOUBLE_EQ(view.zoomFactor(), zelQRenderView::DefaultZoomFactor);

    view.setOrientationWidgetVisible(true);
    EXPECT_TRUE(view.orientationWidgetVisible());

    const QColor c = QColor::fromRgbF(0.2, 0.4, 0.6);
    view.setBackgroundColor(c);
    view.setBackgroundColor2(QColor(82, 87, 110));
    view.setGradientBackground(true);
    EXPECT_EQ(view.backgroundColor(), c);
    EXPECT_EQ(view.backgroundColor2(), QColor(82, 87, 110));
    EXPECT_TRUE(view.gradientBackground());
    // 0.6 is 39321 of the 65535 steps in QColor's 16-bit channel, a whole number, so storing it
    // loses nothing and a strict comparison works.
    EXPECT_DOUBLE_EQ(view.renderer()->GetBackground()[2], 0.6);
}

TEST(RenderView, NeverShownViewIgnoresRenderRequests)
{
    zelQRenderView view;
    RenderCounter counter(view.renderer());
    view.forceRender();
    view.scheduleRender();
    view.pauseRender();
    view.resumeRender();
    view.resumeRender(); // unbalanced resume is harmless
    // Runs the event loop so that a render wrongly queued above would show up in the count.
    QTest::qWait(30);
    EXPECT_EQ(counter.count, 0);
    EXPECT_FALSE(view.isRenderPaused());
}

TEST(RenderView, RendersBackgroundColoursAndGradient)
{
    auto view = shownView();
    // The first background colour belongs at the bottom and the second at the top. Row 0 of the
    // grabbed image is its top row.
    const QColor bottom(200, 30, 20), top(10, 40, 220);
    view->setBackgroundColor(bottom);
    view->setBackgroundColor2(top);

    view->setGradientBackground(false);
    view->forceRender();
    QImage plain = view->VTKWidget()->grabFramebuffer();
    ASSERT_FALSE(plain.isNull());
    expectColor(pixel(plain, 2, 2), bottom);
    expectColor(pixel(plain, plain.width() / 2, plain.height() / 2), bottom);
    expectColor(pixel(plain, plain.width() - 3, plain.height() - 3), bottom);

    view->setGradientBackground(true);
    view->forceRender();
    QImage gradient = view->VTKWidget()->grabFramebuffer();
    const int w = gradient.width(), h = gradient.height();
    // The tolerance is wider than for the plain fill because even the outermost row lies slightly
    // inside the gradient.
    expectColor(pixel(gradient, w / 2, 0), top, 6);
    expectColor(pixel(gradient, w / 2, h - 1), bottom, 6);
    // Halfway up, halfway between.
    const QColor mid = pixel(gradient, w / 2, h / 2);
    // The expected middle is (105, 35, 120): (200 + 10) / 2, (30 + 40) / 2 and (20 + 220) / 2.
    expectColor(mid, QColor((bottom.red() + top.red()) / 2, (bottom.green() + top.green()) / 2,
                            (bottom.blue() + top.blue()) / 2), 8);
}

TEST(RenderView, ScheduledRendersCoalesceAndPausesNest)
{
    auto view = shownView();
    RenderCounter counter(view->renderer());

    for (int i = 0; i < 5; ++i)
        view->scheduleRender();
    EXPECT_EQ(counter.count, 0) << "a scheduled render waits for the event loop";
    QTest::qWait(50);
    // Five requests, one frame: a request made while another is waiting adds nothing.
    EXPECT_EQ(counter.count, 1);

    counter.count = 0;
    // Two pauses need two resumes. The three requests made meanwhile, the forced one included,
    // shrink to a single pending render. The first resume must not release it, and the second
    // gives exactly one frame.
    view->pauseRender();
    view->pauseRender();
    view->scheduleRender();
    view->forceRender();
    view->scheduleRender();
    QTest::qWait(30);
    EXPECT_EQ(counter.count, 0);
    view->resumeRender();
    QTest::qWait(30);
    EXPECT_EQ(counter.count, 0) << "still paused once";
    EXPECT_TRUE(view->isRenderPaused());
    view->resumeRender();
    QTest::qWait(50);
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(view->isRenderPaused());

    // Nothing recorded while paused: resuming renders nothing.
    counter.count = 0;
    view->pauseRender();
    view->resumeRender();
    QTest::qWait(30);
    EXPECT_EQ(counter.count, 0);

    // forceRender renders at once on a shown view.
    view->forceRender();
    // No event loop runs between the call and this check, so the frame must have been drawn inside
    // forceRender.
    EXPECT_EQ(counter.count, 1);
}

// A control changed together with a render request (a slice slider beside its view)
// must reach the screen in the same window repaint as the new frame, not one before it.
TEST(RenderView, ScheduledRenderRunsBeforeThePendingWindowRepaint)
{
    // Stands in for the control beside the view and notes when it is painted. Its events pointer
    // must be set before the window is shown, because paintEvent uses it without a null check.
    struct Recorder : QWidget
    {
        std::vector<std::string> *events = nullptr;
        void paintEvent(QPaintEvent *) override { events->push_back("paint"); }
    };
    std::vector<std::string> events;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *control = new Recorder;
    control->events = &events;
    control->setMinimumHeight(20);
    layout->addWidget(control);
    auto *view = new zelQRenderView;
    layout->addWidget(view);
    window.resize(200, 220);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets the initial paints and renders pass, so that each round records only what it asked for.
    QTest::qWait(50);

    vtkNew<vtkCallbackCommand> onEnd;
    onEnd->SetClientData(&events);
    onEnd->SetCallback([](vtkObject *, unsigned long, void *cd, void *) {
        static_cast<std::vector<std::string> *>(cd)->push_back("render");
    });
    view->renderer()->AddObserver(vtkCommand::EndEvent, onEnd);
    for (int round = 0; round < 2; ++round) {
        events.clear();
        // Either order of asking: the control first (a slider's value), or the view first.
        if (round == 0) {
            control->update();
            view->scheduleRender();
        } else {
            view->scheduleRender();
            control->update();
        }
        // Waits for the control's paint, not for the render. By then the list holds whatever came
        // earlier, so a frame that was late would leave "paint" at the front.
        QTRY_VERIFY_WITH_TIMEOUT(std::count(events.begin(), events.end(), "paint") >= 1, 3000);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "render") << "round " << round;
    }
    view->renderer()->RemoveObserver(onEnd);
}

TEST(RenderView, HiddenViewKeepsItsRequestUntilShown)
{
    auto view = shownView();
    view->hide();
    // Lets the hiding settle before the counter is attached, so leftover work from the visible
    // phase is not counted.
    QTest::qWait(20);
    RenderCounter counter(view->renderer());
    view->scheduleRender();
    QTest::qWait(50);
    EXPECT_EQ(counter.count, 0);
    view->show();
    // A lower bound, since being shown may cause further paints on top of the request that was
    // kept.
    QTRY_VERIFY_WITH_TIMEOUT(counter.count >= 1, 3000);
}

TEST(RenderView, LookFromAxisPutsCameraOnTheAxisThroughTheFocalPoint)
{
    struct Case
    {
        zelQAxes::Axis axis;
        Vec direction; // from the focal point to the camera
        // For the head and foot views z is the viewing axis itself, so it cannot serve as view-up;
        // +y takes its place.
        Vec viewUp;
    };
    const Case cases[] = {
        // Patient sides in the views' frame: +x left, +y back, +z head.
        {zelQAxes::Right, {-1, 0, 0}, {0, 0, 1}},    {zelQAxes::Left, {1, 0, 0}, {0, 0, 1}},
        {zelQAxes::Anterior, {0, -1, 0}, {0, 0, 1}}, {zelQAxes::Posterior, {0, 1, 0}, {0, 0, 1}},
        {zelQAxes::Superior, {0, 0, 1}, {0, 1, 0}}, {zelQAxes::Inferior, {0, 0, -1}, {0, 1, 0}},
    };
    zelQRenderView view;
    vtkCamera *camera = view.renderer()->GetActiveCamera();
    const Vec focal{5, -3, 7};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.axis));
        // Each case restarts from the same slanted camera, so a component left over from the old
        // pose would show.
        setCamera(camera, {40, 30, 20}, focal, {0.3, 0.3, 0.9});
        camera->OrthogonalizeViewUp();
        const double distance = camera->GetDistance();
        view.lookFromAxis(c.axis, 25.0);
        Vec pos, up, f;
        camera->GetPosition(pos.data());
        camera->GetViewUp(up.data());
        camera->GetFocalPoint(f.data());
        expectNear(f, focal);
        EXPECT_NEAR(camera->GetDistance(), distance, 1e-9);
        // The offset from focal point to camera is (35, 33, 13), a distance of about 49.83. Seen
        // from the right side, the camera must thus land near (-44.83, -3, 7). Dividing by the
        // distance gives the unit vector in the table.
        expectNear({(pos[0] - f[0]) / distance, (pos[1] - f[1]) / distance, (pos[2] - f[2]) / distance},
                   c.direction);
        expectNear(up, c.viewUp);
        EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 25.0);
    }

    setCamera(camera, {40, 30, 20}, focal, {0, 0, 1});
    camera->OrthogonalizeViewUp();
    const CameraState before = cameraState(camera);
    // None is not a direction: the camera must stay numerically identical, not merely close.
    view.lookFromAxis(zelQAxes::None, 25.0);
    expectSameCamera(cameraState(camera), before, 0.0);
}

TEST(RenderView, TurnsAndZoomsStepAndUndoExactly)
{
    zelQRenderView view;
    view.renderer()->AddActor(cubeActor({0, 0, 0}, 10));
    view.renderer()->ResetCamera();
    vtkCamera *camera = view.renderer()->GetActiveCamera();

    // One row describes a kind of turn through member function pointers, so the same steps run for
    // all three: set a direction, turn, check the angle, set the opposite direction, turn back.
    struct Turn
    {
        const char *name;
        zelQRenderView::RotateDirection forward, backward;
        void (zelQRenderView::*setDirection)(zelQRenderView::RotateDirection);
        void (zelQRenderView::*turn)();
        bool changesDirection; // roll keeps the direction of projection
    };
    const Turn turns[] = {
        {"pitch", zelQRenderView::PitchUp, zelQRenderView::PitchDown, &zelQRenderView::setPitchDirection,
         &zelQRenderView::pitch, true},
        {"roll", zelQRenderView::RollRight, zelQRenderView::RollLeft, &zelQRenderView::setRollDirection,
         &zelQRenderView::roll, false},
        {"yaw", zelQRenderView::YawLeft, zelQRenderView::YawRight, &zelQRenderView::setYawDirection,
         &zelQRenderView::yaw, true},
    };
    for (const Turn &t : turns) {
        SCOPED_TRACE(t.name);
        const CameraState before = cameraState(camera);
        (view.*t.setDirection)(t.forward);
        (view.*t.turn)();
        const CameraState turned = cameraState(camera);
        if (t.changesDirection) {
            // The old viewing direction is rebuilt from the snapshot as focal point minus
            // position, because the camera has already moved. For a roll that direction does not
            // change, so the other branch measures the angle between the view-ups instead.
            EXPECT_NEAR(angleBetween(directionOfProjection(camera),
                                     {before.focal[0] - before.position[0], before.focal[1] - before.position[1],
                                      before.focal[2] - before.position[2]}),
                        zelQRenderView::PitchRollYawIncrement, 1e-6);
        } else {
            EXPECT_NEAR(angleBetween(turned.viewUp, before.viewUp), zelQRenderView::PitchRollYawIncrement, 1e-6);
        }
        EXPECT_NEAR(vtkMath::Dot(turned.viewUp.data(), directionOfProjection(camera).data()), 0.0, 1e-9)
            << "view-up stays orthogonal";
        (view.*t.setDirection)(t.backward);
        (view.*t.turn)();
        // The step back must restore the whole camera, which also means the next row starts from
        // the same pose.
        expectSameCamera(cameraState(camera), before, 1e-9);
    }

    // Perspective: Dolly by 1 + f; parallel: scale / (1 + f). Out undoes in.
    view.setZoomFactor(0.25);
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "perspective");
        camera->SetParallelProjection(parallel);
        const CameraState before = cameraState(camera);
        const double distance = camera->GetDistance();
        // With a factor of 0.25, a distance of 100 goes to 80 and zooming out brings it back to
        // 100. Zooming out by dividing by 1 - 0.25 would give about 106.7, so the two steps would
        // not cancel.
        view.zoomIn();
        if (parallel) {
            EXPECT_NEAR(camera->GetParallelScale(), before.parallelScale / 1.25, 1e-9);
            EXPECT_NEAR(camera->GetDistance(), distance, 1e-9);
        } else {
            EXPECT_NEAR(camera->GetDistance(), distance / 1.25, 1e-9);
            EXPECT_NEAR(camera->GetParallelScale(), before.parallelScale, 1e-12);
        }
        view.zoomOut();
        expectSameCamera(cameraState(camera), before, 1e-9);
    }

    // A factor of -1 or less has no meaningful zoom: nothing moves.
    view.setZoomFactor(-1.0);
    // At -1 the divisor 1 + f is 0. The loop above ended in parallel projection, so this exercises
    // the branch where the scale would be divided by it.
    const CameraState before = cameraState(camera);
    view.zoomIn();
    view.zoomOut();
    expectSameCamera(cameraState(camera), before, 0.0);
}

TEST(RenderView, ResetFocalPointCentresOnVisiblePropsOnly)
{
    zelQRenderView view;
    vtkCamera *camera = view.renderer()->GetActiveCamera();
    setCamera(camera, {0, 0, 100}, {0, 0, 0}, {0, 1, 0});

    // Empty scene (an FPS text is a 2D prop and has no bounds): nothing moves.
    view.setFPSVisible(true);
    const CameraState before = cameraState(camera);
    view.resetFocalPoint();
    expectSameCamera(cameraState(camera), before, 0.0);

    view.renderer()->AddActor(cubeActor({10, 20, 30}, 4));
    // If hidden props counted, the x bounds would run from -502 to 12 and the centre would fall at
    // -245 instead of 10.
    auto hidden = cubeActor({-500, 0, 0}, 4);
    hidden->VisibilityOff();
    view.renderer()->AddActor(hidden);
    view.resetFocalPoint();
    Vec f, p;
    camera->GetFocalPoint(f.data());
    camera->GetPosition(p.data());
    expectNear(f, {10, 20, 30});
    // The position shifts by the same (10, 20, 30) as the focal point, from (0, 0, 100) to (10,
    // 20, 130), so viewing direction and distance are kept.
    expectNear(p, {10, 20, 130});
}

TEST(RenderView, SpinAndRockTurnTheCameraUntilStopped)
{
    auto view = shownView(120, 120);
    view->renderer()->AddActor(cubeActor({0, 0, 0}, 10));
    view->renderer()->ResetCamera();
    vtkCamera *camera = view->renderer()->GetActiveCamera();
    const Vec startDirection = directionOfProjection(camera);

    view->setSpinEnabled(true);
    EXPECT_TRUE(view->spinEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(angleBetween(directionOfProjection(camera), startDirection) > 1.0, 1000);
    view->setSpinEnabled(false);
    EXPECT_FALSE(view->spinEnabled());
    // Taken after the stop. The 300 ms wait then gives a timer that is still running the chance to
    // move the camera, and the comparison allows no difference.
    CameraState stopped = cameraState(camera);
    QTest::qWait(300);
    expectSameCamera(cameraState(camera), stopped, 0.0);

    // Rock swings around where it started, never further than its amplitude.
    const Vec rockStart = directionOfProjection(camera);
    view->setRockEnabled(true);
    double widest = 0.0;
    QElapsedTimer clock;
    clock.start();
    // Samples the swing about every 20 ms and keeps the largest angle. The angle is unsigned, so
    // swings to both sides count.
    while (clock.elapsed() < 700) {
        QTest::qWait(20);
        widest = std::max(widest, angleBetween(directionOfProjection(camera), rockStart));
    }
    // The lower bound proves that the camera moves at all; the upper one allows half a degree over
    // the amplitude.
    EXPECT_GT(widest, 3.0);
    EXPECT_LE(widest, zelQRenderView::RockAmplitude + 0.5);

    // Stopping one animation leaves the other running.
    view->setSpinEnabled(true);
    view->setRockEnabled(false);
    EXPECT_TRUE(view->spinEnabled());
    EXPECT_FALSE(view->rockEnabled());
    view->setSpinEnabled(false);
    stopped = cameraState(camera);
    QTest::qWait(300);
    expectSameCamera(cameraState(camera), stopped, 0.0);

    // A view destroyed mid-animation takes its timers with it.
    view->setSpinEnabled(true);
    view->setRockEnabled(true);
    // The wait that follows runs the event loop, where a timer that outlived the view would fire
    // into freed memory.
    view.reset();
    QTest::qWait(100);
}

TEST(RenderView, DepthPeelingAndFrameRateDisplay)
{
    auto view = shownView(120, 120);
    view->setUseDepthPeeling(true);
    EXPECT_TRUE(view->useDepthPeeling());
    EXPECT_TRUE(view->renderer()->GetUseDepthPeeling());
    // Depth peeling in VTK needs alpha bit planes and no multisampling, so the setting has to
    // reach the render window as well as the renderer.
    EXPECT_EQ(view->renderWindow()->GetAlphaBitPlanes(), 1);
    EXPECT_EQ(view->renderWindow()->GetMultiSamples(), 0);
    view->setUseDepthPeeling(false);
    EXPECT_FALSE(view->renderer()->GetUseDepthPeeling());

    // Counted first because the renderer may already hold 2D actors; the check is then on the
    // difference.
    const int before = view->renderer()->GetActors2D()->GetNumberOfItems();
    view->setFPSVisible(true);
    EXPECT_TRUE(view->isFPSVisible());
    EXPECT_EQ(view->renderer()->GetActors2D()->GetNumberOfItems(), before + 1);
    view->forceRender();
    view->forceRender();
    QImage shot = view->VTKWidget()->grabFramebuffer();
    // Some text pixel in the lower right corner on the black background.
    bool lit = false;
    // Scans the last 30 rows and 70 columns and stops at the first bright pixel. It proves that
    // something is drawn there, not what the text says.
    for (int y = shot.height() - 30; y < shot.height() && !lit; ++y)
        for (int x = shot.width() - 70; x < shot.width() && !lit; ++x)
            lit = qGray(shot.pixel(x, y)) > 100;
    EXPECT_TRUE(lit);
    view->setFPSVisible(false);
    EXPECT_EQ(view->renderer()->GetActors2D()->GetNumberOfItems(), before);
}

TEST(RenderView, KeepsRenderingWhenMovedIntoANewSplitter)
{
    // Views move between layout splitters; the shared GL contexts set at start-up
    // keep a moved view drawing.
    QWidget window;
    auto *view = new zelQRenderView(&window);
    view->setBackgroundColor(QColor(0, 200, 0));
    window.resize(200, 200);
    view->resize(200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->VTKWidget()->isValid(); }, 5000));

    QSplitter splitter;
    // addWidget reparents the view, so the splitter now owns it and the first window no longer
    // deletes it.
    splitter.addWidget(view);
    splitter.resize(200, 200);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    // Moving to another top-level window can change the widget's GL state, so validity is awaited
    // again before anything is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->VTKWidget()->isValid(); }, 5000));
    EXPECT_NE(view->VTKWidget()->context(), nullptr);
    // A new colour after the move means that a leftover green frame from the first window cannot
    // pass for a fresh one.
    view->setBackgroundColor(QColor(0, 0, 200));
    view->forceRender();
    const QImage shot = view->VTKWidget()->grabFramebuffer();
    ASSERT_FALSE(shot.isNull());
    expectColor(pixel(shot, shot.width() / 2, shot.height() / 2), QColor(0, 0, 200));
}
