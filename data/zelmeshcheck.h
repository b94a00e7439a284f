#pragma once
// Structural checks that run before mesh data reach VTK's readers and filters:
// VTK 9.1's PLY reader reads and frees outside its buffers on a damaged header or
// a body its header does not describe, and an out-of-range face index (accepted
// by the OBJ reader) crashes the cleaner.
#include <string>

class vtkPolyData;

namespace TVX {

// Walks the PLY header and the whole body (ASCII records, binary fixed and list
// sizes) and checks every face index against the vertex count: VTK's reader
// reads and frees outside its buffers on a file that fails (zelPlyGuardRules in
// data/zelguardformats.h). On failure `reason` says why.
bool plyFileIsSound(const std::string &path, std::string *reason = nullptr);

// A file VTK's STL reader takes for binary (by its first 256 bytes, as the reader
// tells) holds the facets its count promises; text files pass. The reader
// allocates by the count before it reads a facet.
bool stlFileIsSound(const std::string &path);

// Faces of an OBJ file name texture coordinates or normals only where the file
// has some: VTK's OBJ reader crashes on an index into a list that is absent.
bool objFileIsSound(const std::string &path);

// Every point id of every cell lies in [0, number of points).
bool meshPointIdsInRange(vtkPolyData *mesh);

// Removes every point or cell attribute that does not hold one tuple per point or
// per cell (a damaged normal or texture list): the cleaner copies them by id.
void dropMismatchedAttributes(vtkPolyData *mesh);

} // namespace TVX
