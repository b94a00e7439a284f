#pragma once
// Mesh readers (PLY, STL, OBJ), the STL writer and decimation (the OBJ scene
// export, which writes whole, is fileservice/zelsceneexport.h).
#include <string>

class vtkPolyData;

namespace TVX {

// A new cleaned mesh with point normals (one reference, owned by the caller), or
// null for an empty path, a broken file or fewer than 1 cell or 3 points.
vtkPolyData *readSurfaceSTL(std::string path);
vtkPolyData *readSurfacePLY(std::string path);
vtkPolyData *readSurfaceOBJ(std::string path);

// Triangulates and writes ASCII STL; false for an empty path, a null mesh or a failed write.
bool exportSurfaceSTL(std::string path, vtkPolyData *mesh);

// Binary PLY of the mesh's triangles, and VTK's legacy polydata file; false for an
// empty path, a null mesh or a failed write (an old file is kept then).
bool writeMeshPly(const std::string &path, vtkPolyData *mesh);
bool writeMeshVtk(const std::string &path, vtkPolyData *mesh);

// Reduces the mesh in place by reductionPercent, its polygons and strips triangulated
// first (the decimation passes anything but triangles through untouched); the result
// holds triangles only. False, and the mesh left as it was, when the result would
// have 2 cells or points or fewer, or no fewer triangles than the mesh had.
bool decimateSurface(vtkPolyData *mesh, double featureAngle, double reductionPercent);

// The triangles the mesh's polygons and strips make: n - 2 for each of n points.
long long meshTriangleCount(vtkPolyData *mesh);

} // namespace TVX
