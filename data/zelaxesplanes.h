#pragma once
// The three 200 x 200 wireframe planes through the origin, in the plane colours.
#include <vtkSmartPointer.h>

class vtkActor;
class vtkPlaneSource;
class vtkPolyDataMapper;
class vtkRenderer;

namespace TVX {

class zelAxesPlanes
{
public:
    zelAxesPlanes();
    ~zelAxesPlanes();
    zelAxesPlanes(const zelAxesPlanes &) = delete;
    zelAxesPlanes &operator=(const zelAxesPlanes &) = delete;

    // 1 shows, 0 hides; other values do nothing.
    void setVisible(vtkRenderer *renderer, int visible);
    bool isAnyVisible() const;

    vtkSmartPointer<vtkPolyDataMapper> xPlaneMapper, yPlaneMapper, zPlaneMapper;
    vtkSmartPointer<vtkPlaneSource> xPlaneSource, yPlaneSource, zPlaneSource;
    vtkSmartPointer<vtkActor> xPlaneActor, yPlaneActor, zPlaneActor;
};

} // namespace TVX
