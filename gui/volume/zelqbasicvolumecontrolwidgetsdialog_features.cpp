// The "Volume" dock's display-feature switches, called by its check boxes and
// by the project tree's volume-row tool bars.
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"

#include "ui_zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zelboxwidget.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QSignalBlocker>

#include <vtkActor.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

namespace TVX {

namespace {

void setBoxBlocked(QCheckBox *box, bool on)
{
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

// The volume view, with the box set to `on`; null without a main window, and
// with the box cleared and the message shown without volumes.
zelVolumeWindow *featureView(QMainWindow *mainWindow, QCheckBox *box, bool on)
{
    auto *w = static_cast<zelMainWindow *>(mainWindow);
    if (!w)
        return nullptr;
    zelVolumeWindow *view = w->volumeView();
    if (!view || view->volumeList.empty()) {
        setBoxBlocked(box, false);
        w->showStatusMessage("Couldn't find dicom or volume data!", 8000);
        return nullptr;
    }
    setBoxBlocked(box, on);
    return view;
}

// Status message, volume-view render, then the rebuild of the volume rows; the
// rebuild runs while the calling button's signal is still being handled.
void finish(QMainWindow *mainWindow, zelVolumeWindow *view, const char *message)
{
    auto *w = static_cast<zelMainWindow *>(mainWindow);
    if (message)
        w->showStatusMessage(message, 8000);
    view->scheduleRender();
    w->updateProjectTree(2);
}

} // namespace

void zelQBasicVolumeControlWidgetsDialog::cbbox_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_cbbox_checkbox, on);
    if (!view)
        return;
    vtkRenderer *renderer = view->renderer();
    for (zelVolume *v : view->volumeList) {
        if (!v || !v->selected || !v->cornerOutline.actor)
            continue;
        vtkActor *actor = v->cornerOutline.actor;
        if (on && !renderer->HasViewProp(actor))
            renderer->AddActor(actor);
        else if (!on && renderer->HasViewProp(actor))
            renderer->RemoveActor(actor);
        actor->SetVisibility(on ? 1 : 0);
    }
    finish(m_mainWindow, view, on ? "Corner bounding box of selected volume is turned on!"
              : "Corner bounding box of selected volume is turned off!");
}

void zelQBasicVolumeControlWidgetsDialog::slice_planes_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_slice_planes_checkbox, on);
    if (!view)
        return;
    for (zelVolume *v : view->volumeList) {
        if (!v || !v->selected)
            continue;
        for (int i = 0; i < 3; ++i) {
            vtkImagePlaneWidget *widget = v->planeWidgets.widgets[i];
            if (!widget || !widget->GetInteractor() || !widget->GetInput())
                continue;
            if (on) {
                widget->SetSliceIndex(v->currentSlice[i]);
                widget->SetEnabled(1);
                v->syncSlicePlane(i);
            } else {
                widget->SetEnabled(0);
            }
        }
    }
    finish(m_mainWindow, view, nullptr);
}

void zelQBasicVolumeControlWidgetsDialog::axes_planes_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_axes_planes_checkbox, on);
    if (!view)
        return;
    vtkRenderer *renderer = view->renderer();
    for (zelVolume *v : view->volumeList)
        if (v && v->selected)
            v->slicePlanes.setVisible(renderer, on ? 1 : 0);
    finish(m_mainWindow, view, on ? "Axis planes of selected volumes are on!" : "Axis planes of selected volumes are off!");
}

void zelQBasicVolumeControlWidgetsDialog::clipping_widget_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_clip_planes_checkbox, on);
    if (!view)
        return;
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    auto *boxes = static_cast<zelBoxWidgetManager *>(w->layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]);
    if (boxes) {
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected)
                continue;
            if (on) {
                boxes->volume = v;
                boxes->setEnabled(true);
            } else {
                boxes->setEnabled(false);
            }
        }
    }
    if (zelSliceViewsManager *slices = w->layoutManager->sliceViewsManager)
        slices->renderAll();
    finish(m_mainWindow, view, on ? "Clipping planes of selected volume(s) are turned on!"
              : "Clipping planes of selected volume(s) are turned off!");
}

void zelQBasicVolumeControlWidgetsDialog::shading_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_shading_checkbox, on);
    if (!view)
        return;
    for (zelVolume *v : view->volumeList)
        if (v && v->selected && v->volumeProperty)
            v->volumeProperty->SetShade(0, on ? 1 : 0);
    finish(m_mainWindow, view, on ? "Shading of selected volume(s) is turned on!" : "Shading of selected volume(s) is turned off!");
}

} // namespace TVX
