/*
 * Carries out the view commands that the controller panels share: background, look direction,
 * ruler and axes cube. The functions keep no state of their own and do nothing to a null view.
 * Those that change the view directly finish by scheduling a render, so callers needn't request
 * one.
 */
#include "gui/zelqcontrollercommon.h"

#include "gui/zelbackgroundcolordialog.h"
#include "views/zelaxesactor.h"
#include "views/zelrenderingwindow.h"

#include <QAction>
#include <QColor>
#include <QWidget>

#include <vtkCamera.h>
#include <vtkLegendScaleActor.h>
#include <vtkRenderer.h>

static void initResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so initControllerResources reaches it
    // through this global function.
    Q_INIT_RESOURCE(resources);
}

namespace TVX {

const double kPanelLightBlue[3] = {0.70196, 0.70196, 0.90588};
const double kPanelBlack[3] = {0.0, 0.0, 0.0};
const double kPanelWhite[3] = {1.0, 1.0, 1.0};

void initControllerResources()
{
    initResources();
}

void setPanelPopupSize(QWidget *panel)
{
    // With a fixed policy a layout takes the panel's size hint, which the maximum below then caps.
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    panel->setMaximumSize(251, 98);
}

bool applyPanelBackground(zelRenderingWindow *view, const double *c, QAction *lightBlue, QAction *black,
                          QAction *white)
{
    if (!view || !c)
        return false;
    // Exact comparisons: only the presets themselves check white or black.
    const bool isWhite = c[0] == 1.0 && c[1] == 1.0 && c[2] == 1.0;
    const bool isBlack = c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0;
    white->setChecked(isWhite);
    black->setChecked(isBlack);
    // Light blue is the catch-all: a grey of 0.5, 0.5, 0.5 checks it too. The check marks
    // therefore don't prove that the light blue preset is in use.
    lightBlue->setChecked(!isWhite && !isBlack);
    // The components must be fractions from 0 to 1, not bytes up to 255.
    const QColor colour = QColor::fromRgbF(c[0], c[1], c[2], 1.0);
    view->setBackgroundColor(colour);
    view->setBackgroundColor2(colour);
    view->scheduleRender();
    return true;
}

void runBackgroundColorDialog(zelRenderingWindow *view)
{
    if (!view)
        return;
    zelBackgroundColorDialog dialog(view);
    dialog.setModal(true);
    dialog.exec();
    dialog.raise();
}

void lookFromAxisKeepingZoom(zelRenderingWindow *view, zelQAxes::Axis axis, bool updateClipping)
{
    // The axes widget falls back to None after a pick: that is no direction.
    if (!view || axis == zelQAxes::None)
        return;
    vtkRenderer *ren = view->renderer();
    vtkCamera *camera = ren->GetActiveCamera();
    // Zoom is read before the camera moves, because ResetCamera recomputes the parallel scale to
    // fit the scene. A scale of 80 that the reset turns into 150 is written back as 80 below.
    const double scale = camera->GetParallelScale();
    const double angle = camera->GetViewAngle();
    view->lookFromAxis(axis, 30.0);
    ren->ResetCamera();
    // Has to follow ResetCamera, which sets a clipping range of its own and would overwrite this
    // one.
    if (updateClipping)
        view->updateClippingRange(1000.0);
    camera->SetParallelScale(scale);
    camera->SetViewAngle(angle);
    view->scheduleRender();
}

void setRulerVisible(zelRenderingWindow *view, bool visible)
{
    if (!view || !view->ruler)
        return;
    vtkRenderer *ren = view->renderer();
    if (visible) {
        // The ruler is added only when absent and removed only when present, so repeated calls
        // with the same value don't stack it.
        if (!ren->HasViewProp(view->ruler))
            ren->AddViewProp(view->ruler);
        view->ruler->VisibilityOn();
    } else {
        view->ruler->VisibilityOff();
        if (ren->HasViewProp(view->ruler))
            ren->RemoveViewProp(view->ruler);
    }
    view->scheduleRender();
}

void setAxesCubeVisible(zelRenderingWindow *view, bool visible)
{
    if (!view)
        return;
    if (view->axesCube && view->axesCube->markerWidget) {
        vtkOrientationMarkerWidget *marker = view->axesCube->markerWidget;
        if (visible) {
            // The VTK widget can't be enabled without an interactor, so this comes before
            // SetEnabled. Disabling needs no such step.
            marker->SetInteractor(view->interactor());
            marker->SetEnabled(1);
        } else {
            marker->SetEnabled(0);
        }
    }
    view->scheduleRender();
}

} // namespace TVX
