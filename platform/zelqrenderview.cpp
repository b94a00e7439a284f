/*
 * Shows a VTK renderer in a Qt widget and decides when it draws. A request sets m_renderPending
 * and posts a queued call; when that runs it renders, unless rendering is paused or the view
 * cannot draw yet, in which case the flag stays for resumeRender or showEvent to act on. The
 * renderer's end event clears the flag, whatever caused the frame. The spin and rock timers turn
 * the camera and request a frame themselves, while the zoom, rotation, option and background calls
 * leave that to the caller.
 */
#include "platform/zelqrenderview.h"

#include <QShowEvent>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMath.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>
#include <cstdio>

namespace TVX {

zelQRenderView::zelQRenderView(QWidget *parent)
    : QWidget(parent)
{
    m_renderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    m_renderer = vtkSmartPointer<vtkRenderer>::New();
    m_renderWindow->AddRenderer(m_renderer);
    m_renderer->SetBackground(0.0, 0.0, 0.0);
    m_renderer->SetBackground2(0.0, 0.0, 0.0);
    m_renderer->GradientBackgroundOff();

    // The widget creates the interactor, so everything exists before any
    // subclass constructor runs.
    m_widget = new QVTKOpenGLNativeWidget(m_renderWindow, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_widget);
    // Widgets pick directly: VTK's picking manager stays off unless switched on,
    // yet every widget representation registers its picker with it, in a list
    // searched from its start at each registration (markups come by thousands).
    if (vtkRenderWindowInteractor *i = m_renderWindow->GetInteractor())
        i->SetPickingManager(nullptr);

    m_endObserver = vtkSmartPointer<vtkCallbackCommand>::New();
    m_endObserver->SetCallback(&zelQRenderView::onRendererEnd);
    m_endObserver->SetClientData(this);
    m_renderer->AddObserver(vtkCommand::EndEvent, m_endObserver);

    m_spinTimer.setInterval(SpinIntervalMs);
    connect(&m_spinTimer, &QTimer::timeout, this, &zelQRenderView::spinStep);
    m_rockTimer.setInterval(RockIntervalMs);
    connect(&m_rockTimer, &QTimer::timeout, this, &zelQRenderView::rockStep);
}

// The observer carries a plain pointer to this view as client data, so a renderer that outlives
// the view would call back into freed memory if it were not detached here.
zelQRenderView::~zelQRenderView()
{
    m_spinTimer.stop();
    m_rockTimer.stop();
    // Others may hold the renderer longer than this view lives.
    m_renderer->RemoveObserver(m_endObserver);
    if (m_fpsActor)
        m_renderer->RemoveViewProp(m_fpsActor);
}

vtkRenderer *zelQRenderView::renderer() const
{
    return m_renderer;
}

vtkRenderWindow *zelQRenderView::renderWindow() const
{
    return m_renderWindow;
}

vtkRenderWindowInteractor *zelQRenderView::interactor() const
{
    return m_renderWindow->GetInteractor();
}

// ---- render scheduling -------------------------------------------------------

bool zelQRenderView::canRender() const
{
    // Being visible is not enough: the GL widget is valid once its context has been initialised,
    // which can come later than the show event.
    return isVisible() && m_widget->isValid();
}

void zelQRenderView::renderNow()
{
    m_renderPending = false;
    m_renderWindow->Render();
}

// The request is a posted call rather than a zero timer: posted calls run before
// the window's (low-priority) repaint, so a frame rendered for a step and the
// controls changed with it reach the screen in one composition, not two.
void zelQRenderView::postRenderRequest()
{
    if (m_requestPosted)
        return;
    m_requestPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before rendering, so a request made during the render can post another call.
            // Pause and visibility are tested here and not when posting, as either may change in
            // between.
            m_requestPosted = false;
            if (m_renderPending && m_pauseCount == 0 && canRender())
                renderNow();
        },
        Qt::QueuedConnection);
}

void zelQRenderView::scheduleRender()
{
    m_renderPending = true;
    if (m_pauseCount > 0)
        return;
    postRenderRequest();
}

void zelQRenderView::forceRender()
{
    // Visibility is not asked for here, so a hidden view with a valid context does render.
    if (m_pauseCount > 0 || !m_widget->isValid()) {
        m_renderPending = true;
        return;
    }
    renderNow();
}

void zelQRenderView::pauseRender()
{
    ++m_pauseCount;
}

void zelQRenderView::resumeRender()
{
    // A resume without a pause is ignored, which keeps the count from going negative. After two
    // pauses the first resume goes from 2 to 1 and does nothing more; the second reaches 0 and
    // schedules the frame still owed.
    if (m_pauseCount == 0)
        return;
    if (--m_pauseCount == 0 && m_renderPending)
        scheduleRender();
}

void zelQRenderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_renderPending && m_pauseCount == 0)
        postRenderRequest();
}

void zelQRenderView::onRendererEnd(vtkObject *, unsigned long, void *clientData, void *)
{
    // A frame drawn during a pause may show a half-finished change, so it does not settle the
    // pending request.
    auto *self = static_cast<zelQRenderView *>(clientData);
    // Whatever rendered (a paint, the interactor) answers the pending request.
    if (self->m_pauseCount == 0)
        self->m_renderPending = false;
    if (self->m_fpsVisible)
        self->updateFPS();
}

// ---- camera ------------------------------------------------------------------

void zelQRenderView::zoomIn()
{
    if (1.0 + m_zoomFactor <= 0.0)
        return; // would give an infinite or negative scale
    // Under parallel projection the distance does not affect the size, so the scale changes
    // instead. At the default 0.05 a scale of 100 becomes about 95.2, and zoomOut brings it back
    // to 100.
    vtkCamera *camera = m_renderer->GetActiveCamera();
    if (camera->GetParallelProjection())
        camera->SetParallelScale(camera->GetParallelScale() / (1.0 + m_zoomFactor));
    else
        camera->Dolly(1.0 + m_zoomFactor);
    m_renderer->ResetCameraClippingRange();
}

void zelQRenderView::zoomOut()
{
    if (1.0 + m_zoomFactor <= 0.0)
        return;
    vtkCamera *camera = m_renderer->GetActiveCamera();
    if (camera->GetParallelProjection())
        camera->SetParallelScale(camera->GetParallelScale() * (1.0 + m_zoomFactor));
    else
        camera->Dolly(1.0 / (1.0 + m_zoomFactor));
    m_renderer->ResetCameraClippingRange();
}

void zelQRenderView::rotate(RotateDirection direction)
{
    vtkCamera *camera = m_renderer->GetActiveCamera();
    const double a = PitchRollYawIncrement;
    switch (direction) {
    case PitchUp: camera->Elevation(a); break;
    case PitchDown: camera->Elevation(-a); break;
    case RollLeft: camera->Roll(-a); break;
    case RollRight: camera->Roll(a); break;
    case YawLeft: camera->Azimuth(a); break;
    case YawRight: camera->Azimuth(-a); break;
    }
    // Elevation moves the camera without turning the up vector. Made perpendicular again here, it
    // cannot end up parallel to the view direction after repeated pitches.
    camera->OrthogonalizeViewUp();
    m_renderer->ResetCameraClippingRange();
}

void zelQRenderView::pitch()
{
    rotate(m_pitchDirection);
}

void zelQRenderView::roll()
{
    rotate(m_rollDirection);
}

void zelQRenderView::yaw()
{
    rotate(m_yawDirection);
}

void zelQRenderView::resetFocalPoint()
{
    double bounds[6];
    m_renderer->ComputeVisiblePropBounds(bounds);
    // An empty scene has no centre, so the camera stays where it is.
    if (!vtkMath::AreBoundsInitialized(bounds))
        return;
    vtkCamera *camera = m_renderer->GetActiveCamera();
    double focal[3], position[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    for (int i = 0; i < 3; ++i) {
        const double centre = 0.5 * (bounds[2 * i] + bounds[2 * i + 1]);
        // The shift has to be taken from the old focal point before the next line replaces it.
        // With x bounds 0 to 100 and a focal x of 20, both x values move by 30, which keeps the
        // view direction and distance.
        position[i] += centre - focal[i];
        focal[i] = centre;
    }
    camera->SetFocalPoint(focal);
    camera->SetPosition(position);
    m_renderer->ResetCameraClippingRange();
}

void zelQRenderView::lookFromAxis(zelQAxes::Axis axis, double fov)
{
    // The views' frame is the patient's as DICOM gives it: +x towards the left,
    // +y towards the back, +z towards the head.
    static const double directions[7][3] = {
        {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
    if (axis <= zelQAxes::None || axis > zelQAxes::Posterior)
        return;
    vtkCamera *camera = m_renderer->GetActiveCamera();
    const double distance = camera->GetDistance();
    double focal[3];
    camera->GetFocalPoint(focal);
    // The table is indexed by the enumerator's value, so its rows must follow the enum's order.
    // With the focal point at (10, 20, 30), a distance of 100 and the row {0, -1, 0}, the camera
    // goes to (10, -80, 30).
    const double *d = directions[axis];
    camera->SetPosition(focal[0] + distance * d[0], focal[1] + distance * d[1],
                        focal[2] + distance * d[2]);
    // Looking along z, an up vector on z would be parallel to the view direction, so y is used.
    if (axis == zelQAxes::Superior || axis == zelQAxes::Inferior)
        camera->SetViewUp(0, 1, 0);
    else
        camera->SetViewUp(0, 0, 1);
    if (fov > 0.0 && fov < 180.0)
        camera->SetViewAngle(fov);
    camera->OrthogonalizeViewUp();
    m_renderer->ResetCameraClippingRange();
}

// ---- animation ---------------------------------------------------------------

void zelQRenderView::setSpinEnabled(bool enabled)
{
    if (enabled)
        m_spinTimer.start();
    else
        m_spinTimer.stop();
}

void zelQRenderView::setRockEnabled(bool enabled)
{
    // Starting again while running would zero m_rockAngle with the camera still swung out, and so
    // shift the centre of the swing.
    if (enabled == m_rockTimer.isActive())
        return;
    if (enabled) {
        m_rockAngle = 0.0;
        m_rockClock.start();
        m_rockTimer.start();
    } else {
        m_rockTimer.stop();
    }
}

void zelQRenderView::spinStep()
{
    m_renderer->GetActiveCamera()->Azimuth(SpinIncrement);
    m_renderer->ResetCameraClippingRange();
    scheduleRender();
}

void zelQRenderView::rockStep()
{
    // Taken from the clock, so late ticks do not change the period. At 500 ms the phase is pi/2
    // and the angle 15; at 1000 ms the angle is back to 0.
    const double phase = 2.0 * vtkMath::Pi() * double(m_rockClock.elapsed()) / RockPeriodMs;
    const double angle = RockAmplitude * std::sin(phase);
    // Azimuth is relative, so the difference since the last step is applied; camera moves made in
    // between are kept.
    m_renderer->GetActiveCamera()->Azimuth(angle - m_rockAngle);
    m_rockAngle = angle;
    m_renderer->ResetCameraClippingRange();
    scheduleRender();
}

// ---- render options ----------------------------------------------------------

void zelQRenderView::setUseDepthPeeling(bool use)
{
    m_renderer->SetUseDepthPeeling(use ? 1 : 0);
    // Depth peeling needs alpha planes and no multisampling. Both are set for either value of
    // `use`, so switching it off does not bring multisampling back.
    m_renderWindow->SetAlphaBitPlanes(1);
    m_renderWindow->SetMultiSamples(0);
}

bool zelQRenderView::useDepthPeeling() const
{
    return m_renderer->GetUseDepthPeeling() != 0;
}

void zelQRenderView::setFPSVisible(bool visible)
{
    if (visible == m_fpsVisible)
        return;
    m_fpsVisible = visible;
    // The first call to get past the early return switches the text on, so updateFPS finds an
    // actor whenever a frame ends with m_fpsVisible set.
    if (!m_fpsActor) {
        m_fpsActor = vtkSmartPointer<vtkTextActor>::New();
        m_fpsActor->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
        m_fpsActor->SetPosition(0.99, 0.01);
        vtkTextProperty *text = m_fpsActor->GetTextProperty();
        text->SetJustificationToRight();
        text->SetVerticalJustificationToBottom();
        text->SetFontSize(14);
        text->SetColor(1.0, 1.0, 1.0);
        m_fpsActor->PickableOff();
    }
    if (visible) {
        updateFPS();
        if (!m_renderer->HasViewProp(m_fpsActor))
            m_renderer->AddViewProp(m_fpsActor);
    } else if (m_renderer->HasViewProp(m_fpsActor)) {
        m_renderer->RemoveViewProp(m_fpsActor);
    }
}

void zelQRenderView::updateFPS()
{
    const double seconds = m_renderer->GetLastRenderTimeInSeconds();
    char text[32];
    // A frame of 0.04 s reads 25.0 fps. Before the first render the time is 0, which must not be
    // divided by.
    if (seconds > 0.0)
        std::snprintf(text, sizeof text, "%.1f fps", 1.0 / seconds);
    else
        std::snprintf(text, sizeof text, "-- fps");
    m_fpsActor->SetInput(text);
}

// ---- background --------------------------------------------------------------

QColor zelQRenderView::backgroundColor() const
{
    const double *c = m_renderer->GetBackground();
    return QColor::fromRgbF(c[0], c[1], c[2]);
}

QColor zelQRenderView::backgroundColor2() const
{
    const double *c = m_renderer->GetBackground2();
    return QColor::fromRgbF(c[0], c[1], c[2]);
}

void zelQRenderView::setBackgroundColor(const QColor &color)
{
    m_renderer->SetBackground(color.redF(), color.greenF(), color.blueF());
}

void zelQRenderView::setBackgroundColor2(const QColor &color)
{
    m_renderer->SetBackground2(color.redF(), color.greenF(), color.blueF());
}

void zelQRenderView::setGradientBackground(bool gradient)
{
    m_renderer->SetGradientBackground(gradient);
}

bool zelQRenderView::gradientBackground() const
{
    return m_renderer->GetGradientBackground();
}

} // namespace TVX
