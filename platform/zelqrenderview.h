#pragma once
#include "platform/zelqaxes.h"
#include "platform/zelqbackgroundview.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vtkSmartPointer.h>

class QVTKOpenGLNativeWidget;
class vtkCallbackCommand;
class vtkGenericOpenGLRenderWindow;
class vtkObject;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;
class vtkTextActor;

namespace TVX {

// A Qt widget showing one VTK renderer: a QVTKOpenGLNativeWidget on a
// vtkGenericOpenGLRenderWindow, plus the camera moves, animations and render
// scheduling the views and their controller panels use.
//
// Rendering goes through scheduleRender(): any number of requests in one
// event-loop turn give one render, requests on a hidden view wait until it is
// shown, and pauseRender()/resumeRender() (nesting) hold them back meanwhile.
class zelQRenderView : public QWidget, public zelQBackgroundView
{
    Q_OBJECT
public:
    enum RotateDirection { PitchUp = 0, PitchDown, RollLeft, RollRight, YawLeft, YawRight };
    Q_ENUM(RotateDirection)

    // Values the program leaves to the platform.
    static constexpr double PitchRollYawIncrement = 5.0; // degrees per pitch/roll/yaw call
    static constexpr double DefaultZoomFactor = 0.05;
    static constexpr int SpinIntervalMs = 40;            // spin: 2 degrees of azimuth every 40 ms
    static constexpr double SpinIncrement = 2.0;
    static constexpr int RockIntervalMs = 40;            // rock: +-15 degrees of azimuth, sine, 2 s period
    static constexpr double RockAmplitude = 15.0;
    static constexpr int RockPeriodMs = 2000;

    explicit zelQRenderView(QWidget *parent = nullptr);
    ~zelQRenderView() override;

    QVTKOpenGLNativeWidget *VTKWidget() const { return m_widget; }
    vtkRenderer *renderer() const;
    vtkRenderWindow *renderWindow() const;
    vtkRenderWindowInteractor *interactor() const;

    // Stored only: the program draws its own orientation marker (the axes cube).
    void setOrientationWidgetVisible(bool visible) { m_orientationWidgetVisible = visible; }
    bool orientationWidgetVisible() const { return m_orientationWidgetVisible; }

    void setZoomFactor(double factor) { m_zoomFactor = factor; }
    double zoomFactor() const { return m_zoomFactor; }
    // Parallel scale / (1 + f) or Dolly(1 + f); zoomOut is the exact inverse.
    void zoomIn();
    void zoomOut();

    void setPitchDirection(RotateDirection d) { m_pitchDirection = d; }
    RotateDirection pitchDirection() const { return m_pitchDirection; }
    void setRollDirection(RotateDirection d) { m_rollDirection = d; }
    RotateDirection rollDirection() const { return m_rollDirection; }
    void setYawDirection(RotateDirection d) { m_yawDirection = d; }
    RotateDirection yawDirection() const { return m_yawDirection; }
    // Elevation / Roll / Azimuth by PitchRollYawIncrement in the set direction.
    void pitch();
    void roll();
    void yaw();

    // Focal point to the centre of the visible props, the position moved along.
    void resetFocalPoint();
    // Puts the camera on the axis through the focal point, at its current
    // distance, with the field of view `fov` (degrees) as view angle.
    // R +X, L -X, A +Y, P -Y, S +Z, I -Z. None does nothing.
    void lookFromAxis(zelQAxes::Axis axis, double fov = 30.0);

    void setSpinEnabled(bool enabled);
    bool spinEnabled() const { return m_spinTimer.isActive(); }
    void setRockEnabled(bool enabled);
    bool rockEnabled() const { return m_rockTimer.isActive(); }

    void setUseDepthPeeling(bool use);
    bool useDepthPeeling() const;

    // Frame rate of the last render, in the lower right corner.
    void setFPSVisible(bool visible);
    bool isFPSVisible() const { return m_fpsVisible; }

    // zelQBackgroundView: colour 1 is the bottom, colour 2 the top of a gradient.
    QColor backgroundColor() const override;
    QColor backgroundColor2() const override;
    void setBackgroundColor(const QColor &color) override;
    void setBackgroundColor2(const QColor &color) override;
    void setGradientBackground(bool gradient);
    bool gradientBackground() const;

    void scheduleRender() override;
    // Renders at once when a GL context exists; otherwise (or while paused) the
    // request is kept for later.
    void forceRender();
    void pauseRender();
    void resumeRender();
    bool isRenderPaused() const { return m_pauseCount > 0; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool canRender() const;
    void renderNow();
    void rotate(RotateDirection direction);
    void spinStep();
    void rockStep();
    void updateFPS();
    static void onRendererEnd(vtkObject *, unsigned long, void *clientData, void *);

    QVTKOpenGLNativeWidget *m_widget = nullptr;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> m_renderWindow;
    vtkSmartPointer<vtkRenderer> m_renderer;
    vtkSmartPointer<vtkTextActor> m_fpsActor;
    vtkSmartPointer<vtkCallbackCommand> m_endObserver;

    bool m_orientationWidgetVisible = false;
    double m_zoomFactor = DefaultZoomFactor;
    RotateDirection m_pitchDirection = PitchUp;
    RotateDirection m_rollDirection = RollRight;
    RotateDirection m_yawDirection = YawLeft;
    bool m_fpsVisible = false;

    // One queued call per event-loop turn answers every request made in it.
    void postRenderRequest();
    bool m_requestPosted = false;
    bool m_renderPending = false;
    int m_pauseCount = 0;

    QTimer m_spinTimer;
    QTimer m_rockTimer;
    QElapsedTimer m_rockClock;
    double m_rockAngle = 0.0;
};

// Pauses a view's rendering for a scope: pause and resume nest, and every path
// out of the scope resumes what it paused.
class zelRenderPause
{
public:
    explicit zelRenderPause(zelQRenderView *view) : m_view(view) { m_view->pauseRender(); }
    ~zelRenderPause() { m_view->resumeRender(); }
    zelRenderPause(const zelRenderPause &) = delete;
    zelRenderPause &operator=(const zelRenderPause &) = delete;

private:
    zelQRenderView *m_view; // not owned
};

} // namespace TVX
