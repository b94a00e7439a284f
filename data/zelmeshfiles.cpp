/*
 * Reads surface meshes through VTK, writes them out, counts their triangles and thins them. Each
 * reader runs a structural check on its file first, then goes through one shared template that
 * cleans the mesh, adds point normals and hands over an independent copy. The decimation alone
 * changes the mesh it is given, and only once its result has passed the checks.
 */
#include "data/zelmeshfiles.h"

#include "data/zelfilecheck.h"
#include "data/zelmeshcheck.h"
#include "data/zelpolydataprogresscommand.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPolyDataWriter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>

namespace TVX {

namespace {

// The pipeline is updated stage by stage rather than once at the end, because the reader's output
// must be checked and trimmed before the cleaner touches it.
template <typename Reader>
vtkPolyData *readMesh(const std::string &path)
{
    if (path.empty())
        return nullptr;
    try {
        auto reader = vtkSmartPointer<Reader>::New();
        reader->SetFileName(path.c_str());
        auto readProgress = vtkSmartPointer<zelPolyDataProgressCommand>::New();
        // The progress filter is a side branch that nothing downstream uses. Its Update pulls the
        // reader through the pipeline, so the reader's own Update finds the output current and
        // does not parse the file again. The later stages follow the same pattern.
        readProgress->SetInputConnection(reader->GetOutputPort());
        readProgress->Update();
        reader->Update();
        vtkPolyData *read = reader->GetOutput();
        if (!read || read->GetNumberOfCells() < 1 || read->GetNumberOfPoints() < 3)
            return nullptr;
        // Out-of-range ids crash the cleaner.
        if (!meshPointIdsInRange(read))
            return nullptr;
        // This edits the reader's own output, which the cleaner receives through the port. The
        // reader stays up to date, so it does not run again and bring the arrays back.
        dropMismatchedAttributes(read);

        auto cleaner = vtkSmartPointer<vtkCleanPolyData>::New();
        cleaner->PieceInvariantOff();
        // With these conversions off, a cell that collapses when points merge is dropped instead
        // of living on as a line or point: a triangle with two coinciding corners disappears.
        cleaner->ConvertLinesToPointsOff();
        cleaner->ConvertPolysToLinesOff();
        cleaner->ConvertStripsToPolysOff();
        cleaner->PointMergingOn();
        cleaner->SetInputConnection(reader->GetOutputPort());
        auto cleanProgress = vtkSmartPointer<zelPolyDataProgressCommand>::New();
        cleanProgress->SetInputConnection(cleaner->GetOutputPort());
        cleanProgress->Update();
        cleaner->Update();

        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetFeatureAngle(85);
        normals->ConsistencyOn();
        // Splitting would duplicate points along sharp edges and undo the merging above.
        normals->SplittingOff();
        normals->FlipNormalsOff();
        normals->ComputeCellNormalsOff();
        normals->ComputePointNormalsOn();
        normals->SetInputConnection(cleaner->GetOutputPort());
        auto normalsProgress = vtkSmartPointer<zelPolyDataProgressCommand>::New();
        normalsProgress->SetInputConnection(normals->GetOutputPort());
        normalsProgress->Update();
        normals->Update();

        // The cleaner drops degenerate cells and merges points: what is left must
        // still be a mesh, or the read loaded nothing.
        vtkPolyData *cleaned = normals->GetOutput();
        if (!cleaned || cleaned->GetNumberOfCells() < 1 || cleaned->GetNumberOfPoints() < 3)
            return nullptr;
        // The plain New leaves one reference for the caller, and the deep copy shares no arrays
        // with the filters released on return.
        vtkPolyData *result = vtkPolyData::New();
        result->DeepCopy(cleaned);
        return result;
    } catch (const std::exception &e) {
        std::cerr << "Exception in reading the mesh file " << path << ": " << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace

vtkPolyData *readSurfaceSTL(std::string path)
{
    // vtkSTLReader allocates by a binary file's facet count, however large.
    if (path.empty() || !stlFileIsSound(path))
        return nullptr;
    return readMesh<vtkSTLReader>(path);
}

vtkPolyData *readSurfacePLY(std::string path)
{
    // vtkPLYReader reads outside its buffers on a truncated body: walk it first.
    if (path.empty() || !plyFileIsSound(path))
        return nullptr;
    return readMesh<vtkPLYReader>(path);
}

vtkPolyData *readSurfaceOBJ(std::string path)
{
    // vtkOBJReader crashes on faces that index texture coordinates or normals the file lacks.
    if (path.empty() || !objFileIsSound(path))
        return nullptr;
    return readMesh<vtkOBJReader>(path);
}

bool exportSurfaceSTL(std::string path, vtkPolyData *mesh)
{
    if (path.empty() || !mesh)
        return false;
    // An old file is moved aside and comes back unless this write is whole.
    zelWriteTarget target(path);
    try {
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(mesh);
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        writer->SetFileName(path.c_str());
        writer->SetInputConnection(triangles->GetOutputPort());
        if (writer->Write() == 0) {
            target.abandon();
            return false;
        }
        return target.verify();
    } catch (const std::exception &e) {
        std::cerr << "Exception in writing the mesh file " << path << ": " << e.what() << std::endl;
        target.abandon();
        return false;
    }
}

bool writeMeshPly(const std::string &path, vtkPolyData *mesh)
{
    if (path.empty() || !mesh)
        return false;
    return zelWriteVerified(path, [&] {
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(mesh);
        auto writer = vtkSmartPointer<vtkPLYWriter>::New();
        writer->SetFileName(path.c_str());
        writer->SetInputConnection(triangles->GetOutputPort());
        writer->SetFileTypeToBinary();
        return writer->Write() == 1 && writer->GetErrorCode() == 0;
    });
}

bool writeMeshVtk(const std::string &path, vtkPolyData *mesh)
{
    if (path.empty() || !mesh)
        return false;
    return zelWriteVerified(path, [&] {
        auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
        writer->SetFileName(path.c_str());
        // The mesh goes in untriangulated, unlike for PLY and STL, so strips, lines and larger
        // polygons are written as they are.
        writer->SetInputData(mesh);
        return writer->Write() == 1 && writer->GetErrorCode() == 0;
    });
}

long long meshTriangleCount(vtkPolyData *mesh)
{
    if (!mesh)
        return 0;
    long long triangles = 0;
    for (vtkCellArray *cells : {mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells)
            continue;
        const vtkIdType n = cells->GetNumberOfCells();
        // A quad adds 2 and a strip of 5 points adds 3; the clamp keeps a one-point cell from
        // subtracting 1.
        for (vtkIdType i = 0; i < n; ++i)
            triangles += std::max<vtkIdType>(cells->GetCellSize(i) - 2, 0);
    }
    return triangles;
}

bool decimateSurface(vtkPolyData *mesh, double featureAngle, double reductionPercent)
{
    if (!mesh)
        return false;
    // This switch is shared by all VTK objects in the process, not just the filters made here.
    vtkObject::GlobalWarningDisplayOff();
    try {
        // A mesh of triangles alone goes in as it is: no copy on the common path.
        vtkPolyData *input = mesh;
        // Declared outside the branch because input may point at this filter's output, which must
        // live until the mesh is replaced.
        vtkSmartPointer<vtkTriangleFilter> triangulate;
        vtkCellArray *polys = mesh->GetPolys();
        // IsHomogeneous gives the common cell size, or -1 for mixed sizes, so 3 means triangles
        // throughout. Strips lie in another cell array and need their own test.
        if (mesh->GetNumberOfStrips() > 0 || (polys && polys->GetNumberOfCells() > 0 && polys->IsHomogeneous() != 3)) {
            triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
            triangulate->SetInputData(mesh);
            triangulate->PassVertsOff();
            triangulate->PassLinesOff();
            triangulate->Update();
            input = triangulate->GetOutput();
        }
        auto decimate = vtkSmartPointer<vtkDecimatePro>::New();
        decimate->SetInputData(input);
        // These three settings keep the topology and the open borders, so the filter may stop
        // short of the requested reduction.
        decimate->SplittingOff();
        decimate->PreserveTopologyOn();
        decimate->BoundaryVertexDeletionOff();
        // Passed as the dock always has: with ErrorIsAbsolute on, VTK bounds the
        // error by AbsoluteError, not by this MaximumError.
        decimate->SetErrorIsAbsolute(1);
        decimate->SetMaximumError(0.002);
        decimate->SetDegree(10);
        decimate->SetFeatureAngle(featureAngle);
        // 50 percent becomes 0.5; zero or a negative value is raised to 0.001 percent, a target of
        // 0.00001.
        decimate->SetTargetReduction(std::max(reductionPercent, 0.001) / 100.0);
        auto progress = vtkSmartPointer<zelPolyDataProgressCommand>::New();
        progress->SetInputConnection(decimate->GetOutputPort());
        progress->Update();
        decimate->Update();
        vtkPolyData *out = decimate->GetOutput();
        if (!out || out->GetNumberOfCells() <= 2 || out->GetNumberOfPoints() <= 2)
            return false;
        // Nothing removed: the mesh keeps its own cells rather than a triangulated copy.
        if (out->GetNumberOfPolys() >= input->GetNumberOfPolys())
            return false;
        // Up to here the mesh is untouched, so a false return leaves it as it was. The result is
        // copied out first because the mesh may itself be the decimator's input, and Initialize
        // empties it.
        auto result = vtkSmartPointer<vtkPolyData>::New();
        result->DeepCopy(out);
        mesh->Initialize();
        mesh->DeepCopy(result);
        mesh->Modified();
        return true;
    } catch (const std::exception &e) {
        std::cerr << "Exception in decimating the mesh: " << e.what() << std::endl;
        return false;
    }
}

} // namespace TVX
