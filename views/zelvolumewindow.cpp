/*
 * Puts volumes into the 3D scene and keeps the scene's box fitted around them. addVolume hands the
 * volume to addVolumeProps, which applies the window's rendering options and sets up its outlines
 * and planes, then refits the box, frames the camera and schedules a render. A caller using
 * addVolumeProps directly gets none of those last three steps.
 */
#include "views/zelvolumewindow.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "views/zelpolywindow.h"

#include <vtkActor.h>
#include <vtkBoundingBox.h>
#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODProp3D.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVolumeMapper.h>

namespace TVX {

zelVolumeWindow::zelVolumeWindow(QWidget *parent)
    : zelRenderingWindow("Volume", parent)
{
    setUp3DView(this);

    vtkRenderer *ren = renderer();
    boundingBox.setVisible(ren, 1);
    boundingBox.setLabelsVisible(ren, 1);
    boundingBox.outlineActor->GetProperty()->SetColor(1, 0, 1);
}

zelVolumeWindow::~zelVolumeWindow()
{
    deleteAllVolumes(volumeList);
    destroyVolumeList(volumeList);
    destroySurfaceList(volumeSurfaceList);
}

void zelVolumeWindow::addVolumeProps(zelVolume *volume)
{
    if (!volume)
        return;
    vtkRenderer *ren = renderer();
    volume->initVolumeProperty();
    // A volume already on screen is taken out first and added again below, so the call can be
    // repeated after an option has changed.
    if (volume->lodProp && ren->HasViewProp(volume->lodProp))
        ren->RemoveVolume(volume->lodProp);
    volume->setMapperType(static_cast<MapperType>(useGPURendering));
    if (vtkVolumeMapper *mapper = volume->activeMapper())
        mapper->SetBlendMode(blendMode);
    if (volume->lodProp)
        ren->AddVolume(volume->lodProp);
    volume->updateOutline();

    vtkActor *outline = volume->outline.outlineActor;
    if (outline->GetVisibility()) {
        if (ren->HasViewProp(outline))
            ren->RemoveActor(outline);
        outline->VisibilityOff();
    }
    vtkActor *corners = volume->cornerOutline.actor;
    if (!ren->HasViewProp(corners))
        ren->AddActor(corners);
    corners->VisibilityOn();

    for (auto &widget : volume->planeWidgets.widgets)
        widget->SetInteractor(interactor());
    volume->resetSlicePlanes();
    volume->setSlicePlanesOpacity(slicePlanesOpacity);

    if (volume->slicePlanes.isAnyVisible())
        volume->slicePlanes.setVisible(ren, 0);
    // One enabled widget is enough to switch the whole set off, so none is left active here.
    bool anyEnabled = false;
    for (auto &widget : volume->planeWidgets.widgets)
        anyEnabled = anyEnabled || widget->GetEnabled();
    if (anyEnabled)
        for (auto &widget : volume->planeWidgets.widgets)
            widget->SetEnabled(0);
}

void zelVolumeWindow::fitBoundingBoxToVolumes()
{
    // Volumes without an image add nothing. Images spanning 0 to 100 and 50 to 200 along x give a
    // box from 0 to 200.
    vtkBoundingBox box;
    for (zelVolume *v : volumeList)
        if (v && v->image)
            box.AddBounds(v->image->GetBounds());
    double b[6] = {1, -1, 1, -1, 1, -1}; // empty: the box falls back to ±100
    if (box.IsValid())
        box.GetBounds(b);
    boundingBox.setBounds(b);
    updateOriginAxesScale();
}

void zelVolumeWindow::addVolume(zelVolume *volume)
{
    if (!volume)
        return;
    addVolumeProps(volume);
    // The fit reads volumeList, not the argument, so a volume missing from the list would be shown
    // but not counted in the box.
    fitBoundingBoxToVolumes();

    vtkRenderer *ren = renderer();
    if (boundingBox.outlineActor->GetVisibility())
        boundingBox.setVisible(ren, 0);
    if (!boundingBox.labels.labelActors.empty() && boundingBox.labels.labelActors[0]->GetVisibility())
        boundingBox.setLabelsVisible(ren, 0);

    // ResetCamera frames the visible props, so it comes after the box and its labels are hidden.
    ren->ResetCamera();
    updateClippingRange(50);
    scheduleRender();
}

void zelVolumeWindow::updateFollowerCameras()
{
    zelRenderingWindow::updateFollowerCameras();
    vtkCamera *camera = renderer()->GetActiveCamera();
    // Followers face the camera they are given, so the volumes' labels get this renderer's active
    // one.
    for (zelVolume *v : volumeList) {
        v->outline.setLabelsCamera(camera);
        for (auto &label : v->cornerOutline.labels.labelActors)
            label->SetCamera(camera);
    }
}

} // namespace TVX
