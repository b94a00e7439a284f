// The "Volume" dock's display-feature switches, called by its check boxes and
// by the project tree's volume-row tool bars.
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog_p.h"

#include "ui_zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zelboxwidget.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QSignalBlocker>

#include <vtkActor.h>
#include <vtkImageMapToColors.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODProp3D.h>
#include <vtkLookupTable.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

namespace TVX {

namespace {

// The blocker keeps the box silent until the function returns, so correcting a box from inside a
// switch does not run that switch a second time.
void setBoxBlocked(QCheckBox *box, bool on)
{
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

// The volume view, with the box set to `on` when `setsBox`; null without a main
// window, and with the box cleared and the message shown without volumes.
zelVolumeWindow *featureView(QMainWindow *mainWindow, QCheckBox *box, bool on, bool setsBox = true)
{
    // The cast is unchecked, so the window passed in has to be a zelMainWindow. Casting null gives
    // null, which the next test catches.
    auto *w = static_cast<zelMainWindow *>(mainWindow);
    if (!w)
        return nullptr;
    zelVolumeWindow *view = w->volumeView();
    // The box is cleared here even when setsBox is false: a check mark must not stand for a
    // feature that no volume can show.
    if (!view || view->volumeList.empty()) {
        setBoxBlocked(box, false);
        w->showStatusMessage("Couldn't find dicom or volume data!", 8000);
        return nullptr;
    }
    if (setsBox)
        setBoxBlocked(box, on);
    return view;
}

// Status message, volume-view render, then the rebuild of the volume rows; the
// rebuild runs while the calling button's signal is still being handled.
void finish(QMainWindow *mainWindow, zelVolumeWindow *view, const char *message)
{
    auto *w = static_cast<zelMainWindow *>(mainWindow);
    // Null leaves the status bar as it is. The clipping switch passes null because it has already
    // shown its own text before rendering the slice views.
    if (message)
        w->showStatusMessage(message, 8000);
    view->scheduleRender();
    w->updateProjectTree(2);
}

// "Add": into the renderer unless there, then visible; "remove": out, then hidden.
void showProp(vtkRenderer *renderer, vtkProp *prop, bool on)
{
    // A volume without this prop is passed over, so the loop in toggleSelected still reaches the
    // volumes after it.
    if (!prop)
        return;
    if (on && !renderer->HasViewProp(prop))
        renderer->AddViewProp(prop);
    else if (!on && renderer->HasViewProp(prop))
        renderer->RemoveViewProp(prop);
    // Visibility is set even when the prop was already in or out of the renderer, so that
    // membership and visibility agree after each call.
    prop->SetVisibility(on ? 1 : 0);
}

// The common path of the switches: `apply` on each selected volume between the
// box and the message.
template <class Apply>
void toggleSelected(QMainWindow *mainWindow, QCheckBox *box, bool on, bool setsBox, const char *onText,
                    const char *offText, Apply apply)
{
    // On null, featureView has already corrected the box and reported what it could, so no volume
    // is touched and no render or rebuild follows.
    zelVolumeWindow *view = featureView(mainWindow, box, on, setsBox);
    if (!view)
        return;
    // Null entries and unselected volumes are skipped. The finish call stays outside the loop, so
    // several selected volumes cost one render request and one rebuild of the rows.
    for (zelVolume *v : view->volumeList)
        if (v && v->selected)
            apply(v, view->renderer());
    finish(mainWindow, view, on ? onText : offText);
}

} // namespace

// Passes setsBox as true, so the dock's box follows the new state when the call comes from the
// project tree. The captured flag drives both renderer membership and visibility through showProp.
void zelQBasicVolumeControlWidgetsDialog::cbbox_enabled_cb(bool on)
{
    toggleSelected(m_mainWindow, ui->p_cbbox_checkbox, on, true, "Corner bounding box of selected volume is turned on!",
                   "Corner bounding box of selected volume is turned off!",
                   [on](zelVolume *v, vtkRenderer *r) { showProp(r, v->cornerOutline.actor, on); });
}

void zelQBasicVolumeControlWidgetsDialog::bbox_enabled_cb(bool on)
{
    // With setsBox false the box keeps the state it has; featureView touches it just to clear it
    // when there is no volume.
    toggleSelected(m_mainWindow, ui->p_bbox_checkbox, on, false,
                   "Axis bounding box of selected volume(s) is turned on!",
                   "Axis bounding box of selected volume(s) is turned off!",
                   [on](zelVolume *v, vtkRenderer *r) { showProp(r, v->outline.outlineActor, on); });
}

void zelQBasicVolumeControlWidgetsDialog::visibility_enabled_cb(bool on)
{
    toggleSelected(m_mainWindow, ui->p_visibility_checkbox, on, false,
                   "Visibility of the selected volume(s) is turned on!",
                   "Visibility of the selected volume(s) is turned off!", [on](zelVolume *v, vtkRenderer *) {
                       // Only the visibility flag changes and the prop stays in the renderer,
                       // unlike the outlines handled by showProp. The outlines, labels and planes
                       // of the volume have their own switches and keep their state.
                       if (v->lodProp)
                           v->lodProp->SetVisibility(on ? 1 : 0);
                   });
}

void zelQBasicVolumeControlWidgetsDialog::axes_labels_enabled_cb(bool on)
{
    // The labels belong to the same cornerOutline object whose actor cbbox_enabled_cb shows, but
    // they are switched through its own method, which is given the renderer.
    toggleSelected(m_mainWindow, ui->p_axes_labels_checkbox, on, false,
                   "Axes labels of selected volumes are turned on!", "Axes labels of selected volumes are turned off!",
                   [on](zelVolume *v, vtkRenderer *r) { v->cornerOutline.setLabelsVisible(r, on ? 1 : 0); });
}

void zelQBasicVolumeControlWidgetsDialog::axes_planes_enabled_cb(bool on)
{
    // These are the volume's slicePlanes, a different set from the planeWidgets that
    // slice_planes_enabled_cb switches.
    toggleSelected(m_mainWindow, ui->p_axes_planes_checkbox, on, true, "Axis planes of selected volumes are on!",
                   "Axis planes of selected volumes are off!",
                   [on](zelVolume *v, vtkRenderer *r) { v->slicePlanes.setVisible(r, on ? 1 : 0); });
}

void zelQBasicVolumeControlWidgetsDialog::slice_planes_enabled_cb(bool on)
{
    // This lookup runs before toggleSelected makes its own checks, so each link is tested here. If
    // one is null, viewer is null and the planes just keep their own colour table.
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    zelSliceViewsManager *slices = w ? w->sliceViewsManager() : nullptr;
    vtkResliceImageViewer *viewer = slices && slices->sliceWindows[0] ? slices->sliceWindows[0]->viewer.Get() : nullptr;
    toggleSelected(m_mainWindow, ui->p_slice_planes_checkbox, on, true,
                   "Slice planes of selected volumes are turned on!", "Slice planes of selected volumes are turned off!",
                   [on, viewer](zelVolume *v, vtkRenderer *) {
                       for (int i = 0; i < 3; ++i) {
                           vtkImagePlaneWidget *widget = v->planeWidgets.widgets[i];
                           // A plane widget can't be enabled or disabled without an interactor,
                           // and has nothing to show without an input image, so such a widget is
                           // left alone in both directions.
                           if (!widget || !widget->GetInteractor() || !widget->GetInput())
                               continue;
                           if (!on) {
                               widget->SetEnabled(0);
                               continue;
                           }
                           // The index goes in before the widget is enabled, so the plane comes up
                           // at the volume's current slice and not at the place where it was last
                           // shown.
                           widget->SetSliceIndex(v->currentSlice[i]);
                           widget->SetEnabled(1);
                           // Shown only: the planes follow the slice views, not the mouse.
                           widget->SetInteraction(0);
                           v->syncSlicePlane(i);
                       }
                       // The second pass gives colours and contrast, which matter just for planes
                       // being shown. Its GetEnabled test drops the widgets that did not come on
                       // in the first pass.
                       if (!on)
                           return;
                       for (int i = 0; i < 3; ++i) {
                           vtkImagePlaneWidget *widget = v->planeWidgets.widgets[i];
                           if (!widget || !widget->GetEnabled())
                               continue;
                           // The table is shared and not copied: a later change to the first slice
                           // view's table also shows on the planes.
                           if (viewer && viewer->GetLookupTable())
                               widget->GetColorMap()->SetLookupTable(viewer->GetLookupTable());
                           // With 0 as the last argument the widget applies the window and level
                           // to its image instead of merely storing them.
                           widget->SetWindowLevel(v->window, v->level, 0);
                       }
                   });
}

void zelQBasicVolumeControlWidgetsDialog::clipping_widget_enabled_cb(bool on)
{
    // This switch does not go through toggleSelected, because one box manager serves all volumes
    // and the slice views need refreshing too.
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_clip_planes_checkbox, on);
    if (!view)
        return;
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    auto *boxes = static_cast<zelBoxWidgetManager *>(w->layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]);
    if (boxes) {
        if (on) {
            // In list order: the last selected volume stays the box's volume.
            for (zelVolume *v : view->volumeList) {
                if (!v || !v->selected)
                    continue;
                // The manager holds one volume at a time, so it is assigned before each setEnabled
                // call. With the first and third volumes selected, the box is enabled for the
                // first, then for the third, and stays with the third.
                boxes->volume = v;
                boxes->setEnabled(true);
            }
        } else {
            // Off whatever the selection: no box or cropping stays under a clear box.
            boxes->setEnabled(false);
        }
    }
    w->showStatusMessage(on ? "Clipping planes of selected volume(s) are turned on!"
                            : "Clipping planes of selected volume(s) are turned off!",
                         8000);
    if (zelSliceViewsManager *slices = w->layoutManager->sliceViewsManager) {
        // Images are refitted just when the slice views have a current volume; the render below
        // happens either way.
        if (slices->currentVolume)
            for (const auto &slice : slices->sliceWindows)
                if (slice)
                    slice->fitImageToView();
        slices->renderAll();
    }
    finish(m_mainWindow, view, nullptr);
}

// The value is a percentage that ends up as an opacity: 25 becomes 0.25 and 100 becomes 1.0, so a
// larger number makes the planes more solid. Without volumes it returns silently, and a change
// schedules a render without a message or a rebuild of the rows.
void zelQBasicVolumeControlWidgetsDialog::slice_planes_transparency_cb(double _v)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    if (!view)
        return;
    for (zelVolume *v : view->volumeList)
        if (v && v->selected)
            v->setSlicePlanesOpacity(_v / 100.0);
    view->scheduleRender();
}

void zelQBasicVolumeControlWidgetsDialog::shading_enabled_cb(bool on)
{
    zelVolumeWindow *view = featureView(m_mainWindow, ui->p_shading_checkbox, on);
    if (!view)
        return;
    // Shading is set for component 0 of the property, and a volume that has no property yet is
    // skipped.
    for (zelVolume *v : view->volumeList)
        if (v && v->selected && v->volumeProperty)
            v->volumeProperty->SetShade(0, on ? 1 : 0);
    finish(m_mainWindow, view, on ? "Shading of selected volume(s) is turned on!" : "Shading of selected volume(s) is turned off!");
}

} // namespace TVX
