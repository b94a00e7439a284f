// The "Volume" panel's display-feature switches, called by its check boxes and
// by the project tree's volume-row tool bars. Stand-in until the panel's own
// form exists: the check boxes are plain flags.
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zelboxwidget.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <vtkActor.h>
#include <vtkImagePlaneWidget.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

namespace TVX {

namespace {

zelVolumeWindow *volumeView()
{
    zelMainWindow *w = zelMainWindow::g_mainWindow;
    return w && w->layoutManager ? w->layoutManager->volumeWindow : nullptr;
}

// False (with the panel's flag cleared and the message shown) without volumes.
bool haveVolumes(bool &flag)
{
    zelVolumeWindow *view = volumeView();
    if (view && !view->volumeList.empty())
        return true;
    flag = false;
    if (zelMainWindow *w = zelMainWindow::g_mainWindow)
        w->showStatusMessage("Couldn't find dicom or volume data!", 8000);
    return false;
}

// Status message, volume-view render, then the rebuild of the volume rows; the
// rebuild runs while the calling button's signal is still being handled.
void finish(const char *message)
{
    zelMainWindow *w = zelMainWindow::g_mainWindow;
    if (message)
        w->showStatusMessage(message, 8000);
    volumeView()->scheduleRender();
    w->updateProjectTree(2);
}

} // namespace

void zelQBasicVolumeControlWidgetsDialog::cbbox_enabled_cb(bool on)
{
    if (!haveVolumes(cornerBoxChecked))
        return;
    cornerBoxChecked = on;
    vtkRenderer *renderer = volumeView()->renderer();
    for (zelVolume *v : volumeView()->volumeList) {
        if (!v || !v->selected || !v->cornerOutline.actor)
            continue;
        vtkActor *actor = v->cornerOutline.actor;
        if (on && !renderer->HasViewProp(actor))
            renderer->AddActor(actor);
        else if (!on && renderer->HasViewProp(actor))
            renderer->RemoveActor(actor);
        actor->SetVisibility(on ? 1 : 0);
    }
    finish(on ? "Corner bounding box of selected volume is turned on!"
              : "Corner bounding box of selected volume is turned off!");
}

void zelQBasicVolumeControlWidgetsDialog::slice_planes_enabled_cb(bool on)
{
    if (!haveVolumes(slicePlanesChecked))
        return;
    slicePlanesChecked = on;
    for (zelVolume *v : volumeView()->volumeList) {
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
    finish(nullptr);
}

void zelQBasicVolumeControlWidgetsDialog::axes_planes_enabled_cb(bool on)
{
    if (!haveVolumes(axesPlanesChecked))
        return;
    axesPlanesChecked = on;
    vtkRenderer *renderer = volumeView()->renderer();
    for (zelVolume *v : volumeView()->volumeList)
        if (v && v->selected)
            v->slicePlanes.setVisible(renderer, on ? 1 : 0);
    finish(on ? "Axis planes of selected volumes are on!" : "Axis planes of selected volumes are off!");
}

void zelQBasicVolumeControlWidgetsDialog::clipping_widget_enabled_cb(bool on)
{
    if (!haveVolumes(clippingChecked))
        return;
    clippingChecked = on;
    zelMainWindow *w = zelMainWindow::g_mainWindow;
    auto *boxes = static_cast<zelBoxWidgetManager *>(w->layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]);
    if (boxes) {
        for (zelVolume *v : volumeView()->volumeList) {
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
    finish(on ? "Clipping planes of selected volume(s) are turned on!"
              : "Clipping planes of selected volume(s) are turned off!");
}

void zelQBasicVolumeControlWidgetsDialog::shading_enabled_cb(bool on)
{
    if (!haveVolumes(shadingChecked))
        return;
    shadingChecked = on;
    for (zelVolume *v : volumeView()->volumeList)
        if (v && v->selected && v->volumeProperty)
            v->volumeProperty->SetShade(0, on ? 1 : 0);
    finish(on ? "Shading of selected volume(s) is turned on!" : "Shading of selected volume(s) is turned off!");
}

} // namespace TVX
