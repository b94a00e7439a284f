#pragma once
// VTK's 3D angle representation with its angle, arc and label built from the
// three world points alone. VTK 9.1's own build stops (angle 0, arc and label
// left as they were) whenever a ray has no x extent, as every angle drawn on
// a sagittal slice has. Points given as display positions in a slice view
// land on the slice shown, so the ray that follows the mouse while the angle
// is drawn stays on it; elsewhere VTK's rule holds.
#include <vtkAngleRepresentation3D.h>

#include <string>

class vtkHandleRepresentation;

namespace TVX {

class zelAngleRepresentation3D : public vtkAngleRepresentation3D
{
public:
    static zelAngleRepresentation3D *New();
    vtkTypeMacro(zelAngleRepresentation3D, vtkAngleRepresentation3D);

    // The angle at `centre` between the rays to p1 and p2, in radians within
    // [0, pi]; 0 when a ray has no length.
    static double angleAt(const double p1[3], const double centre[3], const double p2[3]);

    void BuildRepresentation() override;
    void SetPoint1DisplayPosition(double pos[3]) override;
    void SetCenterDisplayPosition(double pos[3]) override;
    void SetPoint2DisplayPosition(double pos[3]) override;

    // The label as last built ("" before).
    std::string labelText() const;

protected:
    zelAngleRepresentation3D() = default;
    ~zelAngleRepresentation3D() override = default;

private:
    bool onSlice(const double display[3], double world[3]) const;
    // The handle set through `setWorld` to the slice's point under the display
    // position; false (nothing set) outside a slice view.
    bool placeOnSlice(vtkHandleRepresentation *handle, const double display[3],
                      void (vtkAngleRepresentation3D::*setWorld)(double *));
    // A unit normal of the ray for the arc of two rays in one line: in the view's plane if it can be.
    void turnNormal(const double ray[3], double normal[3]) const;
    // A point, a setting or the window changed since the last build.
    bool stale();

    zelAngleRepresentation3D(const zelAngleRepresentation3D &) = delete;
    void operator=(const zelAngleRepresentation3D &) = delete;
};

} // namespace TVX
