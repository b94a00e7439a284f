#pragma once
// One loaded triangle mesh with its rendering pipeline and measures, and the
// surface-list functions. The lists never delete their records: the commands
// that remove a mesh do.
#include "data/zelboundingboxoutline.h"
#include "data/zelcorneroutline.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkActor;
class vtkExtractEdges;
class vtkLODActor;
class vtkPlane;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkPolyDataNormals;
class vtkProperty;
class vtkRenderer;

namespace TVX {

class zelSurface
{
public:
    zelSurface(int id, std::string name, std::string path);
    ~zelSurface();
    zelSurface(const zelSurface &) = delete;
    zelSurface &operator=(const zelSurface &) = delete;

    // Drops the mesh data; bounds back to (0, 100, ...), not selected.
    void releaseData();
    // Reads `path` by its lower-cased last suffix (.ply, .stl, .obj); true when
    // the mesh was replaced. On false the mesh stays as it was.
    bool readFile();
    // Replaces the mesh by a copy of `read`; false, the mesh unchanged, for null.
    bool setMesh(vtkPolyData *read);
    void updateOutline();
    // Area, signed enclosed volume and volume-weighted centroid of the triangles.
    void computeMeasures(double *area, double *volume, double centroid[3]);

    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyDataNormals> normals;
    vtkSmartPointer<vtkProperty> property;
    vtkSmartPointer<vtkLODActor> actor;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkExtractEdges> edges;
    vtkSmartPointer<vtkPolyDataMapper> edgesMapper;
    vtkSmartPointer<vtkActor> edgesActor;
    zelBoundingBoxOutline outline;
    zelCornerOutline cornerOutline;
    vtkPlane *clippingPlanes[6] = {};
    double bounds[6] = {0, 100, 0, 100, 0, 100};
    int id = 0;
    std::string name;
    std::string path;
    bool selected = true;
    double area = 0;
    double volume = 0;
    double centroid[3] = {0, 0, 0};
};

// Whether addSurface would take the id (no entry holds it).
bool canAddSurface(const std::vector<zelSurface *> &list, int id);
// Null when the id is taken; an empty name is accepted.
zelSurface *addSurface(std::vector<zelSurface *> &list, int id, std::string name, std::string path);
// Takes the surface's actors out of the renderer and releases its data; no delete.
void removeSurfaceFromRenderer(vtkRenderer *renderer, zelSurface *surface);
// Releases every record's data and empties the list; no delete.
void releaseAllSurfaces(std::vector<zelSurface *> &list);
void destroySurfaceList(std::vector<zelSurface *> &list);

} // namespace TVX
