/*
 * Loads meshes into a 3D view and keeps one list entry for each. A load first checks the id, then
 * creates the entry around the file read, computes normals and measures, and only then adds the
 * actor and reframes the camera. A failure once the entry exists takes it out of the list again,
 * so the renderer never receives a half-loaded mesh.
 */
#include "views/zelpolywindow.h"

#include "data/zelsurface.h"

#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkLODActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace TVX {

void setUp3DView(zelRenderingWindow *view)
{
    const QColor background(82, 87, 110);
    view->setBackgroundColor2(background);
    view->setBackgroundColor(background);
    view->setGradientBackground(true);

    view->createAxesCube(true);

    const double box[6] = {-100, 100, -100, 100, -100, 100};
    view->boundingBox.setBounds(box);
    setPatientSideLetters(view->boundingBox.labels);
}

zelPolyWindow::zelPolyWindow(QWidget *parent)
    : zelRenderingWindow("Surface", parent)
{
    setUp3DView(this);
}

zelPolyWindow::~zelPolyWindow()
{
    releaseAllSurfaces(surfaceList);
    destroySurfaceList(surfaceList);
}

zelSurface *zelPolyWindow::loadMesh(int id, std::string name, std::string path)
{
    if (!canAddSurface(surfaceList, id))
        return nullptr;
    // The entry and its views' objects are built while the worker reads.
    zelSurface *surface = nullptr;
    // Captures by reference: the reader has to run it before returning, and the pointer it sets is
    // what the code below tests.
    const auto build = [&] { surface = addSurface(surfaceList, id, name, path); };
    bool read = false;
    if (meshReader) {
        vtkSmartPointer<vtkPolyData> mesh = meshReader(path, build);
        read = surface && surface->setMesh(mesh);
    } else {
        build();
        read = surface && surface->readFile();
    }
    if (!surface)
        return nullptr;

    auto discard = [this, surface] {
        // The pointer leaves the list before the delete, so the list never holds a dangling entry;
        // the other entries keep their order.
        surfaceList.erase(std::remove(surfaceList.begin(), surfaceList.end(), surface), surfaceList.end());
        delete surface;
        return nullptr;
    };
    if (!read)
        return discard();
    try {
        surface->normals->SetInputData(surface->mesh);
        // Edges where neighbouring faces turn by more than 80 degrees stay sharp; gentler ones are
        // shaded smoothly.
        surface->normals->SetFeatureAngle(80);
        surface->normals->Update();
    } catch (const std::exception &e) {
        std::cerr << "Couldn't compute the mesh normals: " << e.what() << std::endl;
        return discard();
    }
    surface->computeMeasures(&surface->area, &surface->volume, surface->centroid);

    vtkRenderer *ren = renderer();
    ren->AddActor(surface->actor);
    surface->updateOutline();

    // Comes after AddActor so that the new mesh counts in the bounds. The clipping call follows
    // because it keeps the near distance that this reset chooses.
    ren->ResetCamera();
    updateClippingRange(50);
    scheduleRender();
    return surface;
}

void zelPolyWindow::updateFollowerCameras()
{
    // A follower turns towards the camera object it was given, so this has to run again whenever
    // the renderer gets another active camera.
    zelRenderingWindow::updateFollowerCameras();
    vtkCamera *camera = renderer()->GetActiveCamera();
    for (zelSurface *s : surfaceList) {
        s->outline.setLabelsCamera(camera);
        for (auto &label : s->cornerOutline.labels.labelActors)
            label->SetCamera(camera);
    }
}

} // namespace TVX
