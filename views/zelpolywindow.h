#pragma once
// The "Surface" view: the loaded meshes.
#include "views/zelrenderingwindow.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <string>
#include <vector>

class vtkPolyData;

namespace TVX {

class zelSurface;

class zelPolyWindow : public zelRenderingWindow
{
public:
    explicit zelPolyWindow(QWidget *parent = nullptr);
    // Releases the meshes' data and frees the list; the records themselves
    // belong to the commands that created them.
    ~zelPolyWindow() override;

    // Creates, reads and shows one mesh. Null for a taken id (the file is not
    // touched) or a file that can't be read (the new entry is removed and
    // destroyed, the list keeps its length).
    zelSurface *loadMesh(int id, std::string name, std::string path);

    void updateFollowerCameras() override;

    // Reads a mesh file (the program: through the file service's worker), running
    // `meanwhile` exactly once, while it reads where it can; null when it could not
    // be read. Empty: zelSurface::readFile in this process.
    std::function<vtkSmartPointer<vtkPolyData>(const std::string &path, const std::function<void()> &meanwhile)>
        meshReader;

    std::vector<zelSurface *> surfaceList;
};

// The surroundings both 3D views share: gradient background, axes cube on,
// a ±100 view box with the letters R, A, S, L, P, I.
void setUp3DView(zelRenderingWindow *view);

} // namespace TVX
