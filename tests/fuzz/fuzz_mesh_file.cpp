// The input as a mesh file of each suffix in turn, read into a surface that
// already holds a mesh: a failed read must leave that mesh as it was.
#include "fuzzsupport.h"

#include "data/zelsurface.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

vtkSmartPointer<vtkPolyData> triangle()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    polys->InsertNextCell(3, ids);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qvfuzz::initLibraries();
    static const vtkSmartPointer<vtkPolyData> loaded = triangle();
    for (const char *ext : {".stl", ".ply", ".obj"}) {
        qvfuzz::clearScratch();
        const std::string path = qvfuzz::writeScratch(std::string("mesh") + ext, data, size);
        TVX::zelSurface surface(1, "mesh", path);
        surface.mesh->DeepCopy(loaded);
        if (!surface.readFile()) {
            if (surface.mesh->GetNumberOfPoints() != 3 || surface.mesh->GetNumberOfCells() != 1)
                qvfuzz::broken("a failed read changed the loaded mesh");
        } else if (surface.mesh->GetNumberOfPoints() < 3 || surface.mesh->GetNumberOfCells() < 1) {
            qvfuzz::broken("a successful read gave no mesh");
        }
    }
    qvfuzz::clearScratch();
    return 0;
}
