/*
 * Holds one triangle mesh and draws it twice from a single source: the mesh goes through a normals
 * filter whose output feeds both the face actor and an edge extractor with its own actor. New
 * geometry is copied into the same mesh object, so the pipeline wired in the constructor stays
 * valid across loads. The outline boxes and the measures lie outside that pipeline and are brought
 * up to date by separate calls. The free functions manage lists of raw pointers, unique by id, and
 * take a record's actors out of a renderer.
 */
#include "data/zelsurface.h"

#include "data/zelmeshfiles.h"

#include <vtkActor.h>
#include <vtkBoundingBox.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkExtractEdges.h>
#include <vtkFollower.h>
#include <vtkLODActor.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace TVX {

zelSurface::zelSurface(int id_, std::string name_, std::string path_)
    : mesh(vtkSmartPointer<vtkPolyData>::New()),
      normals(vtkSmartPointer<vtkPolyDataNormals>::New()),
      property(vtkSmartPointer<vtkProperty>::New()),
      actor(vtkSmartPointer<vtkLODActor>::New()),
      mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      edges(vtkSmartPointer<vtkExtractEdges>::New()),
      edgesMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      edgesActor(vtkSmartPointer<vtkActor>::New()),
      outline(1, 0, 1),
      cornerOutline(1, 0, 1),
      id(id_),
      name(std::move(name_)),
      path(std::move(path_))
{
    // Edges draw over the faces they lie on.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();

    // The filter is tied to this very mesh object, so later code must refill `mesh` and not point
    // it at another one. With splitting off, sharp edges do not duplicate points.
    normals->SetInputData(mesh);
    normals->AutoOrientNormalsOn();
    normals->ConsistencyOn();
    normals->SplittingOff();

    property->SetDiffuse(0.9);
    property->SetAmbient(0.1);
    property->SetSpecular(0.5);
    property->SetSpecularPower(70);
    property->SetColor(232 / 255.0, 202 / 255.0, 142 / 255.0);
    // Both sides are drawn, so the inside of an open mesh stays visible.
    property->BackfaceCullingOff();
    property->SetInterpolationToPhong();
    property->ShadingOn();

    // Colours stored in the mesh are ignored; the colour set on `property` is what shows.
    mapper->ScalarVisibilityOff();
    mapper->SetInputConnection(normals->GetOutputPort());
    actor->SetProperty(property);
    actor->SetMapper(mapper);
    actor->PickableOff();
    actor->DragableOff();

    // Edges come from the normals output, not from `mesh`, so they use the same points and cell
    // order as the drawn faces.
    edges->SetInputConnection(normals->GetOutputPort());
    edgesMapper->SetInputConnection(edges->GetOutputPort());
    edgesActor->SetMapper(edgesMapper);
    edgesActor->GetProperty()->SetColor(0, 0, 0);
    edgesActor->GetProperty()->SetLineWidth(1.0f);

    outline.outlineActor->GetProperty()->SetColor(0.9, 0, 0.9);
    outline.outlineActor->GetProperty()->SetOpacity(0.7);
    cornerOutline.actor->GetProperty()->SetColor(0.9, 0, 0.9);
    cornerOutline.actor->GetProperty()->SetOpacity(0.8);

    // These are plain owning pointers, unlike the smart pointers above; the destructor has to
    // release each one.
    for (auto &plane : clippingPlanes)
        plane = vtkPlane::New();
}

zelSurface::~zelSurface()
{
    releaseData();
    for (auto &plane : clippingPlanes)
        plane->Delete();
}

// Empties the data objects but keeps them and the pipeline, so the record can be filled again with
// setMesh. The stored area, volume and centroid keep their old values.
void zelSurface::releaseData()
{
    normals->GetOutput()->ReleaseData();
    mesh->ReleaseData();
    edges->GetOutput()->ReleaseData();
    const double reset[6] = {0, 100, 0, 100, 0, 100};
    std::copy(reset, reset + 6, bounds);
    selected = false;
}

bool zelSurface::readFile()
{
    if (path.empty())
        return false;
    // The dot is searched in the whole path. For "scans.v1/skull" the suffix becomes ".v1/skull",
    // which matches no reader and gives false.
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot);
    // Going through unsigned char matters: tolower is undefined for negative char values, which
    // non-ASCII bytes can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    vtkPolyData *read = nullptr;
    if (ext == ".ply")
        read = readSurfacePLY(path);
    else if (ext == ".stl")
        read = readSurfaceSTL(path);
    else if (ext == ".obj")
        read = readSurfaceOBJ(path);
    else
        return false;
    // A reader that failed hands over null, which setMesh turns into false. After a success the
    // reader's object can be dropped at once, because setMesh took a deep copy.
    const bool replaced = setMesh(read);
    if (read)
        read->Delete();
    return replaced;
}

// Fills the existing object in place so that the normals filter sees the change. Outline, `bounds`
// and measures are left alone; updateOutline and computeMeasures have to follow where they are
// needed.
bool zelSurface::setMesh(vtkPolyData *read)
{
    if (!read)
        return false;
    mesh->ReleaseData();
    mesh->DeepCopy(read);
    mesh->Modified();
    return true;
}

void zelSurface::updateOutline()
{
    double b[6];
    mesh->GetBounds(b);
    outline.setBounds(b);
    cornerOutline.setBounds(mesh, b);
}

namespace {

// Running sums of the triangles' measures; `add` takes them one by one, in cell order.
struct TriangleSums
{
    double a = 0, v = 0, w = 0;
    double sum[3] = {0, 0, 0};
    double areaSum[3] = {0, 0, 0}; // area-weighted triangle centres, for open or flat meshes

    // The area is half the length of the cross product of two edges. The volume is the sum of
    // signed tetrahedra between the origin and each triangle; for a closed, consistently wound
    // mesh the parts outside the body cancel.
    void add(const double p0[3], const double p1[3], const double p2[3])
    {
        double e1[3], e2[3], c[3];
        vtkMath::Subtract(p1, p0, e1);
        vtkMath::Subtract(p2, p0, e2);
        vtkMath::Cross(e1, e2, c);
        const double t = vtkMath::Norm(c) / 2;
        a += t;
        double c12[3];
        vtkMath::Cross(p1, p2, c12);
        // Six times the signed tetrahedron volume. For (1,0,0), (0,1,0), (0,0,1) it is 1, so `v`
        // grows by 1/6.
        const double e = vtkMath::Dot(p0, c12);
        v += e / 6;
        for (int k = 0; k < 3; ++k) {
            // The tetrahedron's centre is s / 4, since its fourth corner is the origin. The
            // division by 4 is left to the end; in the example sum is 1 and w is 1, giving 1/4 on
            // each axis.
            const double s = p0[k] + p1[k] + p2[k];
            sum[k] += s * e;
            areaSum[k] += s / 3 * t;
        }
        w += e;
    }
};

// Straight over the raw arrays: a mesh of millions of triangles is measured on the
// GUI thread right after extraction or import.
template <class Coord, class Id>
void addTriangles(const Coord *xyz, const Id *offsets, vtkIdType cells, const Id *connectivity, TriangleSums &sums)
{
    for (vtkIdType cell = 0; cell < cells; ++cell) {
        // A cell's size is the difference of neighbouring offsets, so the array holds one entry
        // more than there are cells. Offsets 0, 3, 7 mean a triangle, then a four-point cell that
        // is skipped and adds nothing.
        if (offsets[cell + 1] - offsets[cell] != 3)
            continue;
        const Id *ids = connectivity + offsets[cell];
        double p[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                p[j][k] = static_cast<double>(xyz[3 * ids[j] + k]);
        sums.add(p[0], p[1], p[2]);
    }
}

template <class Coord>
void addTriangles(const Coord *xyz, vtkCellArray *polys, TriangleSums &sums)
{
    const vtkIdType cells = polys->GetNumberOfCells();
    // A cell array stores its ids in either 32 or 64 bits, and only the matching getters give
    // usable arrays.
    if (polys->IsStorage64Bit())
        addTriangles(xyz, polys->GetOffsetsArray64()->GetPointer(0), cells,
                     polys->GetConnectivityArray64()->GetPointer(0), sums);
    else
        addTriangles(xyz, polys->GetOffsetsArray32()->GetPointer(0), cells,
                     polys->GetConnectivityArray32()->GetPointer(0), sums);
}

} // namespace

void zelSurface::computeMeasures(double *areaOut, double *volumeOut, double centroidOut[3])
{
    vtkCellArray *polys = mesh->GetPolys();
    vtkPoints *points = mesh->GetPoints();
    // Leaves all three outputs untouched, so callers must give them starting values.
    if (!polys || !points || mesh->GetNumberOfPoints() < 2 || polys->GetNumberOfCells() < 1)
        return;

    TriangleSums sums;
    vtkDataArray *coords = points->GetData();
    auto *floats = vtkFloatArray::FastDownCast(coords);
    auto *doubles = vtkDoubleArray::FastDownCast(coords);
    // The raw path needs x, y, z packed one after another, in float or double. Other coordinate
    // types take the slower loop below, which feeds the same sums.
    if (floats && floats->GetNumberOfComponents() == 3)
        addTriangles(floats->GetPointer(0), polys, sums);
    else if (doubles && doubles->GetNumberOfComponents() == 3)
        addTriangles(doubles->GetPointer(0), polys, sums);
    else {
        // NewIterator hands over ownership; the smart pointer frees the iterator.
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n;
            const vtkIdType *ids;
            it->GetCurrentCell(n, ids);
            if (n != 3)
                continue;
            double p0[3], p1[3], p2[3];
            points->GetPoint(ids[0], p0);
            points->GetPoint(ids[1], p1);
            points->GetPoint(ids[2], p2);
            sums.add(p0, p1, p2);
        }
    }
    const double a = sums.a, w = sums.w;
    *areaOut = a;
    *volumeOut = sums.v;

    double b[6];
    mesh->GetBounds(b);
    // The threshold grows with the cube of the size, as a volume does: an extent of 100 gives
    // 1e-6. Below it `w` is treated as rounding noise, and dividing by it would throw the centroid
    // far away.
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    if (std::abs(w) > 1e-12 * extent * extent * extent && w != 0) {
        for (int k = 0; k < 3; ++k)
            centroidOut[k] = sums.sum[k] / (4 * w);
    } else if (a > 0) {
        // No enclosed volume to weight by: the surface's own centre.
        for (int k = 0; k < 3; ++k)
            centroidOut[k] = sums.areaSum[k] / a;
    } else {
        // Without any triangle area, the middle of the bounding box is used.
        for (int k = 0; k < 3; ++k)
            centroidOut[k] = (b[2 * k] + b[2 * k + 1]) / 2;
    }
}

bool canAddSurface(const std::vector<zelSurface *> &list, int id)
{
    return std::none_of(list.begin(), list.end(), [id](const zelSurface *s) { return s->id == id; });
}

zelSurface *addSurface(std::vector<zelSurface *> &list, int id, std::string name, std::string path)
{
    // The check comes before the allocation, so a refused id creates nothing.
    if (!canAddSurface(list, id))
        return nullptr;
    auto *surface = new zelSurface(id, std::move(name), std::move(path));
    list.push_back(surface);
    return surface;
}

// Hides and detaches faces, edges, both outlines and their labels, then empties the data. The
// record stays allocated and stays in its list.
void removeSurfaceFromRenderer(vtkRenderer *renderer, zelSurface *surface)
{
    if (!renderer || !surface)
        return;
    surface->actor->VisibilityOff();
    if (renderer->HasViewProp(surface->actor))
        renderer->RemoveActor(surface->actor);
    if (renderer->HasViewProp(surface->edgesActor))
        renderer->RemoveActor(surface->edgesActor);
    for (vtkActor *a : {static_cast<vtkActor *>(surface->outline.outlineActor), surface->cornerOutline.actor.Get()}) {
        if (renderer->HasViewProp(a))
            renderer->RemoveActor(a);
        a->VisibilityOff();
    }
    setLabelsVisible(surface->outline.labels, renderer, 0);
    setLabelsVisible(surface->cornerOutline.labels, renderer, 0);
    surface->releaseData();
}

void releaseAllSurfaces(std::vector<zelSurface *> &list)
{
    for (zelSurface *s : list)
        s->releaseData();
    list.clear();
}

void destroySurfaceList(std::vector<zelSurface *> &list)
{
    releaseAllSurfaces(list);
    // clear() keeps the vector's capacity; swapping with an empty vector gives that memory back.
    std::vector<zelSurface *>().swap(list);
}

} // namespace TVX
