// The "Volume" dock's Edit > Volume commands: selection and visibility of every
// loaded volume, deleting all or the ticked ones, and intensity inversion.
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog_p.h"

#include "ui_zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zelboxwidget.h"
#include "data/zelintensityinversion.h"
#include "data/zeltransferfunction.h"
#include "data/zelvolume.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zel3dmodelpropertiestreewidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojecttree.h"
#include "gui/zelqviewcontainerwidget.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <vtkLODProp3D.h>
#include <vtkLookupTable.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>
#include <vtkVolumeProperty.h>

namespace TVX {

namespace {

// Unchecked cast: the window must really be a zelMainWindow.
zelMainWindow *windowOf(QMainWindow *mainWindow) { return static_cast<zelMainWindow *>(mainWindow); }

// Sets every volume's flag or prop visibility, then the optional render, the
// message and the rebuild of the tree's volume rows.
template <class Apply>
void forEveryVolume(QMainWindow *mainWindow, bool render, const char *message, Apply apply)
{
    // Null entries are skipped, but the selection is not looked at; an action that depends on it
    // has to test the flag itself. Without volumes nothing runs, not even the rebuild of the tree.
    zelVolumeWindow *view = volumesOrReport(mainWindow);
    if (!view)
        return;
    for (zelVolume *v : view->volumeList)
        if (v)
            apply(v);
    if (render)
        view->scheduleRender();
    windowOf(mainWindow)->showStatusMessage(message, 8000);
    windowOf(mainWindow)->updateProjectTree(2);
}

void setUnchecked(QCheckBox *box)
{
    // Clears the box without running its toggled slot, which would otherwise act on the volumes.
    const QSignalBlocker blocker(box);
    box->setChecked(false);
}

// With no volume left no plane of any is shown: the boxes say so, and the first
// click after an import switches them on.
void uncheckPlaneSwitchesWithoutVolumes(Ui::QBasicVolumeControlWidgetsDialog *ui, const zelVolumeWindow *view)
{
    if (!view->volumeList.empty())
        return;
    setUnchecked(ui->p_slice_planes_checkbox);
    setUnchecked(ui->p_axes_planes_checkbox);
}

void setPropVisible(zelVolume *v, bool on)
{
    // Works on the prop only and leaves the selection flag alone, so a hidden volume can still be
    // selected. A volume without a prop is skipped.
    if (v->lodProp)
        v->lodProp->SetVisibility(on ? 1 : 0);
}

} // namespace

void zelQBasicVolumeControlWidgetsDialog::select_all_cb()
{
    // No render is asked for, because the flag changes nothing in the scene; only the tree rows
    // have to follow.
    forEveryVolume(m_mainWindow, false, "All Volumes have been selected!", [](zelVolume *v) { v->selected = true; });
}

void zelQBasicVolumeControlWidgetsDialog::invert_selection_cb()
{
    forEveryVolume(m_mainWindow, false, "Invert selection of Volumes is done!",
                   [](zelVolume *v) { v->selected = !v->selected; });
}

void zelQBasicVolumeControlWidgetsDialog::showAll(int _arg)
{
    // Any value other than zero means on, for both the message and the visibility.
    forEveryVolume(m_mainWindow, true, _arg ? "All Volumes are turned on!" : "All Volumes are turned off!",
                   [on = _arg != 0](zelVolume *v) { setPropVisible(v, on); });
}

void zelQBasicVolumeControlWidgetsDialog::hideUnselected()
{
    forEveryVolume(m_mainWindow, true, "Unselected Volumes are turned off!", [](zelVolume *v) {
        // Selected volumes keep the visibility they have; one that was already hidden is not
        // brought back.
        if (!v->selected)
            setPropVisible(v, false);
    });
}

void zelQBasicVolumeControlWidgetsDialog::toggleVisibility()
{
    forEveryVolume(m_mainWindow, true, "Toggle Volume(s) visibility done!", [](zelVolume *v) {
        // Each volume flips its own state, so a mixed set stays mixed: on, off, on becomes off,
        // on, off.
        if (v->lodProp)
            setPropVisible(v, !v->lodProp->GetVisibility());
    });
}

bool zelQBasicVolumeControlWidgetsDialog::confirm(const QString &question)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), question, QMessageBox::Yes | QMessageBox::No);
    box.setFixedSize(box.sizeHint());
    zelMainWindow *w = windowOf(m_mainWindow);
    // If execQuestionBox is set, it answers in place of the modal box.
    const int answer = w->execQuestionBox ? w->execQuestionBox(box) : box.exec();
    return answer == QMessageBox::Yes;
}

// Must run while the volumes still exist, since hiding the previews goes through the list. The
// layout manager has to be present, because it is used without a test.
void zelQBasicVolumeControlWidgetsDialog::releaseVolumeLinks(zelVolumeWindow *view)
{
    // First, so that no later activation rebuilds a preview behind a clear box and
    // no later box switch crops a freed volume.
    showIsoSurfacePreviews(view->volumeList, false, 0, view->renderer());
    uncheckSurfacePreview();
    setSurfaceWidgetsEnabled(false);
    // The editor holds plain pointers into a volume; cleared here, they cannot outlive it.
    transferFunctionEditor->volumeProperty = nullptr;
    transferFunctionEditor->scalarOpacityFunction = nullptr;
    zelMainWindow *w = windowOf(m_mainWindow);
    if (auto *boxes = static_cast<zelBoxWidgetManager *>(w->layoutManager->managerTable[zelQLayoutManager::BoxWidgetManager]))
        boxes->setEnabled(false);
    // Off for every volume, those that stay included.
    setUnchecked(ui->p_clip_planes_checkbox);
}

void zelQBasicVolumeControlWidgetsDialog::delete_all_cb()
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view || !confirm(QCoreApplication::translate("zelQBasicVolumeControlWidgetsDialog",
                                                      "Are you sure you want to delete all Volumes?")))
        return;
    zelMainWindow *w = windowOf(m_mainWindow);
    zelQLayoutManager *layout = w->layoutManager;
    {
        zelRenderPause pause(view);
        releaseVolumeLinks(view);
        std::vector<zelVolume *> volumes;
        // The view's list is emptied first, so code that runs during the deletion finds no volume
        // in it. The local vector keeps the pointers for the two loops.
        volumes.swap(view->volumeList);
        // Everything that points at a volume forgets it before any is freed.
        for (zelVolume *v : volumes)
            w->forgetVolume(v);
        for (zelVolume *v : volumes) {
            // Taken out of the renderer before the delete, while the volume can still be read.
            removeVolumeFromRenderer(view->renderer(), v);
            delete v;
        }
        view->setInteractiveQuality(view->interactiveQuality);

        vtkRenderer *renderer = view->renderer();
        // With no volume left to measure, camera and bounding box share a fixed cube of 200 units
        // per side, centred on the origin.
        const double bounds[6] = {-100, 100, -100, 100, -100, 100};
        renderer->ResetCamera(bounds);
        view->updateClippingRange(50);
        view->boundingBox.setBounds(bounds);
        view->boundingBox.setVisible(renderer, 1);
        view->boundingBox.setLabelsVisible(renderer, 1);
    }
    // The list is empty by now, which is the condition this helper tests.
    uncheckPlaneSwitchesWithoutVolumes(ui, view);
    if (layout->sliceViewsManager)
        layout->sliceViewsManager->clearVolume();
    layout->renderAllViews();
    for (int i = 0; i < 3; ++i) {
        zelQSliceViewContainerWidget *container = layout->sliceContainer(i);
        if (!container)
            continue;
        // Blocked so that the reset does not run whatever is connected to the slice controls, now
        // that no volume is loaded.
        const QSignalBlocker sliderBlocker(container->sliceSlider);
        const QSignalBlocker spinBlocker(container->sliceSpinBox);
        // The range comes before the value because setValue clamps to the range in force.
        container->sliceSlider->setRange(0, 65535);
        container->sliceSlider->setValue(0);
        container->sliceSpinBox->setRange(0, 65535);
        container->sliceSpinBox->setValue(0);
    }
    w->showStatusMessage("Volume and slice views have been cleaned up!", 8000);
    if (w->propertiesTable)
        w->propertiesTable->showVolumeProperties(nullptr);
    w->updateProjectTree(2);
}

void zelQBasicVolumeControlWidgetsDialog::delete_selected_cb()
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    // A single volume takes the delete-all path, which resets the views as well. It is handed over
    // before the question below, so the user is asked only once.
    if (view->volumeList.size() == 1) {
        delete_all_cb();
        return;
    }
    if (!confirm(QCoreApplication::translate("zelQBasicVolumeControlWidgetsDialog", "Are you sure you want to delete?")))
        return;
    zelMainWindow *w = windowOf(m_mainWindow);
    zelQLayoutManager *layout = w->layoutManager;
    {
        zelRenderPause pause(view);
        // The tree's delete frees volumes, so the links have to go before it runs.
        releaseVolumeLinks(view);
        // Each deleted volume is forgotten by the tree's own delete.
        ProjectTreeNodes::deleteCheckedItems(w, 2);
        uncheckPlaneSwitchesWithoutVolumes(ui, view);
        view->setInteractiveQuality(view->interactiveQuality);
        // Must precede activateVolume, or the volume activated below would be cleared from the
        // slice views again.
        if (layout->sliceViewsManager)
            layout->sliceViewsManager->clearVolume();
        if (!view->volumeList.empty()) {
            // Clearing every flag first leaves exactly one volume selected: with A, B and C loaded
            // and B deleted, only C is selected and active.
            setAllVolumesSelected(view->volumeList, false);
            view->volumeList.back()->selected = true;
            w->activateVolume(view->volumeList.back());
        }
        // Unlike the delete-all path, this fits the camera to the visible props that remain.
        view->renderer()->ResetCamera();
        view->updateClippingRange(50);
        view->fitBoundingBoxToVolumes();
    }
    layout->renderAllViews();
    w->showStatusMessage("All selected volumes have been deleted and the last volume has been activated!", 8000);
    if (w->propertiesTable)
        w->propertiesTable->showVolumeProperties(layout->sliceViewsManager ? layout->sliceViewsManager->currentVolume
                                                                           : nullptr);
    w->updateProjectTree(2);
}

void zelQBasicVolumeControlWidgetsDialog::invert_volume_cb()
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow);
    if (!view)
        return;
    zelMainWindow *w = windowOf(m_mainWindow);
    int inverted = 0;
    // The test for selection comes first, so the voxels of unselected volumes are not touched.
    // Only inversions that report success are counted.
    for (zelVolume *v : view->volumeList)
        if (v && v->selected && invertIntensities(v->image, v->scalarMaximum))
            ++inverted;
    // The outcome reported is what happened to the voxels.
    if (!inverted) {
        w->showStatusMessage("Couldn't find any selected volume data!", 8000);
        return;
    }
    zelSliceViewsManager *slices = w->layoutManager->sliceViewsManager;
    if (zelVolume *current = slices ? slices->currentVolume : nullptr) {
        // Its own table, copied: the transfer function deep-copies what it is given.
        vtkSmartPointer<vtkLookupTable> table;
        // If the volume has no transfer function or no table, a null table is passed on below.
        if (current->transferFunction && current->transferFunction->GetLookupTable()) {
            table = vtkSmartPointer<vtkLookupTable>::New();
            // Copied once before the loop, so every viewer is given the same content even though
            // applying it writes to the volume's own table.
            table->DeepCopy(current->transferFunction->GetLookupTable());
        }
        for (const auto &slice : slices->sliceWindows)
            if (slice)
                current->applyLookupTable(table, slice->viewer);
    }
    if (slices)
        slices->renderAll();
    view->scheduleRender();
    w->showStatusMessage("Volume intensity has been inverted successfully!", 8000);
}

} // namespace TVX
