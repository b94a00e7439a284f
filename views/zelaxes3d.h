#pragma once
// Three coloured lines through one point: the 3D cursor of a view and the drag
// marker of the markups.
#include <vtkObject.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkLineSource;
class vtkPolyDataMapper;
class vtkRenderer;

namespace TVX {

class zelAxes3D : public vtkObject
{
public:
    static zelAxes3D *New();
    vtkTypeMacro(zelAxes3D, vtkObject);

    // Orientation, scale (axisScale) and position of the three lines.
    void UpdateAxes();
    // Shifts each line back by half its length, so the lines cross at their middles.
    void CenterAxes();
    void SetPosition(const double p[3]);
    void SetVisible(vtkRenderer *renderer, bool visible);
    void SetLineWidth(double width);

    vtkSmartPointer<vtkLineSource> lineSource; // one unit +Y line shared by the three actors
    vtkSmartPointer<vtkActor> xAxisActor;
    vtkSmartPointer<vtkActor> yAxisActor;
    vtkSmartPointer<vtkActor> zAxisActor;
    vtkSmartPointer<vtkPolyDataMapper> lineMapper;
    double axisScale[3] = {1, 1, 1};
    double position[3] = {0, 0, 0};

protected:
    zelAxes3D();
    ~zelAxes3D() override;

private:
    zelAxes3D(const zelAxes3D &) = delete;
    void operator=(const zelAxes3D &) = delete;
};

} // namespace TVX
