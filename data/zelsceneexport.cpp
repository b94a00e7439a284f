// The scene's OBJ export: it needs the live render window, so it runs in the
// program itself, and in a file of its own so that the file service, which links
// the mesh roads, does not bring in VTK's exporters and everything they render with.
#include "data/zelmeshfiles.h"

#include "data/zelfilecheck.h"

#include <vtkOBJExporter.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include <exception>
#include <filesystem>
#include <iostream>

namespace TVX {

bool exportSceneOBJ(std::string path, vtkRenderWindow *window)
{
    if (path.empty() || !window)
        return false;
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const std::string prefix = folder.string() + "/" + p.stem().string();
    // The two files succeed or fail together; old ones come back on failure.
    zelWriteTarget obj(prefix + ".obj"), mtl(prefix + ".mtl");
    try {
        auto exporter = vtkSmartPointer<vtkOBJExporter>::New();
        exporter->SetFilePrefix(prefix.c_str());
        exporter->SetRenderWindow(window);
        exporter->Write();
    } catch (const std::exception &e) {
        std::cerr << "Exception in exporting the scene " << path << ": " << e.what() << std::endl;
        obj.abandon();
        mtl.abandon();
        return false;
    }
    // The exporter reports nothing: judge it by its two files.
    if (!obj.check() || !mtl.check()) {
        obj.abandon();
        mtl.abandon();
        return false;
    }
    obj.commit();
    mtl.commit();
    return true;
}

} // namespace TVX
