// The "Volume" dock's "Surface Extraction" tab: the live iso-surface previews of
// the selected volumes, their tuning, and their extraction into meshes.
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog_p.h"

#include "ui_zelqbasicvolumecontrolwidgetsdialog.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QMessageBox>
#include <QStatusBar>

#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

#include <future>
#include <string>

namespace TVX {

namespace {

// `apply` on the preview of every selected volume that shows one, then a render;
// silent without volumes.
template <class Apply>
void tuneShownPreviews(QMainWindow *mainWindow, Apply apply)
{
    zelVolumeWindow *view = volumesOrReport(mainWindow, false);
    if (!view)
        return;
    // The property is tested here, so the callbacks below may use p.property freely. A selected
    // volume whose preview is hidden keeps its old settings.
    for (zelVolume *v : view->volumeList)
        if (v && v->selected && v->isoSurfacePreview.visible && v->isoSurfacePreview.property)
            apply(v->isoSurfacePreview);
    view->scheduleRender();
}

// Clearing the flag makes tuneShownPreviews pass over this preview from now on. The prop just
// leaves the renderer; the preview object keeps it.
void hidePreview(zelIsoSurfacePreview &preview, vtkRenderer *renderer)
{
    preview.visible = false;
    if (preview.prop && renderer->HasViewProp(preview.prop))
        renderer->RemoveViewProp(preview.prop);
}

} // namespace

void zelQBasicVolumeControlWidgetsDialog::surface_extraction_preview_cb(bool _b)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    if (!view) {
        // Without volumes nothing can be previewed, so the check mark is taken back instead of
        // standing for a preview that does not exist.
        uncheckSurfacePreview();
        return;
    }
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    // Only turning on is blocked: turning off always releases what is shown.
    if (_b) {
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected)
                continue;
            // A surface needs cells with depth, hence at least two samples in each direction: 512
            // x 512 x 1 is refused. The check covers all selected volumes before any preview is
            // shown, so one flat volume stops the request with nothing half done.
            if (v->dimensions[0] < 2 || v->dimensions[1] < 2 || v->dimensions[2] < 2) {
                uncheckSurfacePreview();
                w->showStatusMessage("Couldn't find three-dimensional data!", 8000);
                return;
            }
        }
    }
    {
        // The pause lasts to the end of this block, so the render requested after it comes once
        // previews, widgets and message are all up to date.
        zelRenderPause pause(view);
        // The slider's present value is handed over, so a new preview starts at the surface the
        // slider already points to.
        showIsoSurfacePreviews(view->volumeList, _b, ui->p_slider_iso->value(), view->renderer());
        setSurfaceWidgetsEnabled(_b);
        w->showStatusMessage(_b ? "Live surface preview has turned on!" : "Live surface preview has turned off!", 8000);
    }
    view->scheduleRender();
}

void zelQBasicVolumeControlWidgetsDialog::slider_iso_cb(int _v)
{
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    if (!view)
        return;
    zelRenderPause pause(view);
    // The slider number is the scalar value itself, unscaled, and goes into contour 0, the slot
    // that the transfer function editor's writeIso also sets.
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.property->GetIsoSurfaceValues()->SetValue(0, _v); });
}

void zelQBasicVolumeControlWidgetsDialog::surface_color_cb()
{
    const QColor c = ui->p_color_btn->color();
    // An invalid colour would otherwise be painted as black.
    if (!c.isValid())
        return;
    tuneShownPreviews(m_mainWindow, [c](zelIsoSurfacePreview &p) {
        if (!p.color)
            return;
        // One point colours the whole surface.
        p.color->RemoveAllPoints();
        // Colour channels go from 0..255 to 0..1, so 51 becomes 0.2. The old points have to go
        // first, or the surface would take a blend of old and new colours.
        p.color->AddRGBPoint(0, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
        p.color->Modified();
    });
}

void zelQBasicVolumeControlWidgetsDialog::surface_opacity_cb(int _v)
{
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.setOpacity(_v); });
}

void zelQBasicVolumeControlWidgetsDialog::surface_ambient_cb(int _v)
{
    // The slider counts in percent and the property in fractions, so 30 becomes 0.3, set on
    // component 0. Diffuse and specular below are scaled the same way.
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.property->SetAmbient(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::surface_diffuse_cb(int _v)
{
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.property->SetDiffuse(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::surface_specular_cb(int _v)
{
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.property->SetSpecular(0, _v / 100.0); });
}

void zelQBasicVolumeControlWidgetsDialog::surface_power_cb(int _v)
{
    // The power is an exponent and not a fraction, so it is not divided: 20 stays 20, and larger
    // values give a smaller, sharper highlight.
    tuneShownPreviews(m_mainWindow, [_v](zelIsoSurfacePreview &p) { p.property->SetSpecularPower(0, _v); });
}

// Turns the preview of each selected volume into a mesh in the surface view. A volume that yields
// no surface is skipped and the others still go through; the result is reported as a failure just
// when no mesh at all was added.
void zelQBasicVolumeControlWidgetsDialog::surface_extraction_cb()
{
    auto *w = static_cast<zelMainWindow *>(m_mainWindow);
    if (!w)
        return;
    zelVolumeWindow *view = volumesOrReport(m_mainWindow, false);
    zelPolyWindow *meshes = w->surfaceView();
    if (!view || !meshes) {
        QMessageBox box(QMessageBox::Information, "Information", "Couldn't find dicom or volume data!", QMessageBox::Ok);
        // When the main window has an execQuestionBox hook, the hook handles the box; otherwise
        // exec blocks here until the user closes it.
        if (w->execQuestionBox)
            w->execQuestionBox(box);
        else
            box.exec();
        return;
    }
    // The timeout of six minutes is there to outlast the work; the message is replaced by the
    // result or the failure text at the end.
    w->showStatusMessage("Extracting surfaces (please wait...)!", 360000);
    // Painted now: the work below holds the event loop.
    w->statusBar()->repaint();

    vtkIdType triangles = 0, vertices = 0;
    bool extracted = false;
    {
        zelRenderPause volumePause(view);
        zelRenderPause meshPause(meshes);
        vtkRenderer *meshRenderer = meshes->renderer();
        for (zelVolume *v : view->volumeList) {
            if (!v || !v->selected)
                continue;
            // Take adopts the reference that extractSurface returns without adding one, so the
            // data is released when this pointer leaves scope.
            auto surface = vtkSmartPointer<vtkPolyData>::Take(v->isoSurfacePreview.extractSurface());
            if (!surface)
                continue;
            // Hidden just after a surface was obtained: a volume that gave none has already been
            // skipped and keeps its preview.
            hidePreview(v->isoSurfacePreview, view->renderer());
            const int id = w->nextMeshId;
            // The name is shown only; no file is written under it.
            zelSurface *mesh = addSurface(meshes->surfaceList, id, "surface-" + std::to_string(id) + ".stl", "");
            if (mesh) {
                // A shallow copy shares the arrays: the same mesh without a second copy.
                mesh->mesh->ShallowCopy(surface);
                mesh->mesh->Modified();
                mesh->normals->SetInputData(mesh->mesh);
                // Edges where neighbouring faces differ by less than 80 degrees are shaded
                // smoothly; sharper ones count as creases.
                mesh->normals->SetFeatureAngle(80);
                // The measures read only the mesh, as the single-threaded normals filter
                // does: both at once. The bounds first, here: cached, they are only read there.
                double bounds[6];
                mesh->mesh->GetBounds(bounds);
                auto measures = std::async(std::launch::async, [mesh] {
                    mesh->computeMeasures(&mesh->area, &mesh->volume, mesh->centroid);
                });
                mesh->normals->Update();
                // Both readers have to be done before the mesh goes to the renderer and the
                // outline. The task holds a plain pointer to the mesh, so the mesh must also
                // outlive it.
                measures.wait();
                meshRenderer->AddActor(mesh->actor);
                mesh->updateOutline();
                meshRenderer->ResetCamera();
                meshes->updateClippingRange(50);
                meshes->scheduleRender();
                // The counter moves just after a mesh was really added, so a refused one does not
                // use up a number.
                w->nextMeshId = id + 1;
                // Counted on the mesh itself and not on the output of the normals filter, which
                // can duplicate vertices along creases.
                triangles += mesh->mesh->GetNumberOfCells();
                vertices += mesh->mesh->GetNumberOfPoints();
                extracted = true;
            }
            // Drops this object's hold on the arrays before the next volume is extracted; those
            // the new mesh shares live on in it.
            surface->ReleaseData();
        }
        if (extracted) {
            // The selection ends on the last entry of the list alone: after three extractions the
            // third mesh is selected and the older ones are not.
            for (zelSurface *s : meshes->surfaceList)
                s->selected = false;
            meshes->surfaceList.back()->selected = true;
            uncheckSurfacePreview();
            setSurfaceWidgetsEnabled(false);
            meshRenderer->ResetCamera();
            meshes->updateClippingRange(50);
            view->setInteractiveQuality(view->interactiveQuality);
            meshes->setInteractiveQuality(meshes->interactiveQuality);
        }
    }
    // Both render pauses have ended with the block above, so this early return leaves neither view
    // paused.
    if (!extracted) {
        w->showStatusMessage("Something went wrong, couldn't extract the surfaces!", 8000);
        return;
    }
    meshes->scheduleRender();
    view->scheduleRender();
    w->updateProjectTree(8);
    w->applyLayout(4);
    w->showStatusMessage(QString("Surfaces have been extracted! (%1 triangles and %2 vertices are added to the renderer.")
                             .arg(static_cast<qint64>(triangles))
                             .arg(static_cast<qint64>(vertices)),
                         360000);
}

} // namespace TVX
