#pragma once
// The surface view's scene exports (OBJ with its MTL, VRML 2.0, Open Inventor,
// X3D). Their exporters need the live render window, so they run in the program,
// not in a worker, and write whole through zelWriteWhole as the worker's exports
// do. A file of its own: the service executable never calls it and so links no
// exporter and nothing they render with.
#include <string>

class vtkRenderWindow;
class vtkRenderer;

namespace TVX {

enum class zelSceneFormat
{
    Obj,
    Vrml,
    Inventor,
    X3d
};

// The scene format of a file suffix ("obj", "wrl", "iv", "x3d"); false for any other.
bool zelSceneFormatOf(const std::string &suffix, zelSceneFormat &format);

// Exports the scene of `renderer` (null: the window's first renderer, as the
// exporters take it) to `path`; the OBJ as <folder>/<stem>.obj and .mtl. The files
// are judged by the bytes the program saw written and replace the old ones
// (a link among them is replaced, not written through) only when all are whole;
// otherwise the old files keep their bytes, nothing is left beside them and
// `reason` holds one short line.
bool zelExportScene(const std::string &path, zelSceneFormat format, vtkRenderWindow *window, vtkRenderer *renderer,
                    std::string &reason);

// The OBJ scene export of a window alone: false for an empty path or a null window.
bool exportSceneOBJ(std::string path, vtkRenderWindow *window);

} // namespace TVX
