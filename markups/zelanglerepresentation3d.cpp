/*
 * Measures the angle between two rays from three world points and builds the rays, the arc and the
 * label from it. A build runs when stale() finds a change newer than BuildTime; it sets Angle
 * first, because the arc's sweep and the label text both take it. The display-position setters
 * first try to put the point on the slice shown and rebuild at once, and otherwise hand over to
 * VTK. Renderer supplies window, camera and slice, and may be null.
 */
#include "markups/zelanglerepresentation3d.h"

#include "markups/zelslicepointplacer.h"

#include <vtkActor.h>
#include <vtkArcSource.h>
#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkHandleRepresentation.h>
#include <vtkLineSource.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>
#include <vtkWindow.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TVX {

vtkStandardNewMacro(zelAngleRepresentation3D);

// The result is the arc cosine of the dot product of the two unit rays. With p1 (1, 0, 0), the
// centre at the origin and p2 (0, 2, 0) the product is 0 and the angle pi/2, whatever the rays'
// lengths.
double zelAngleRepresentation3D::angleAt(const double p1[3], const double centre[3], const double p2[3])
{
    double u[3], v[3];
    vtkMath::Subtract(p1, centre, u);
    vtkMath::Subtract(p2, centre, v);
    // Normalize scales in place and returns the former length, so this test also makes the unit
    // vectors used below.
    if (vtkMath::Normalize(u) == 0.0 || vtkMath::Normalize(v) == 0.0)
        return 0.0;
    // Rounding can take the product of two unit vectors past +-1.
    return std::acos(std::clamp(vtkMath::Dot(u, v), -1.0, 1.0));
}

// Reads the handles without a null check, so a caller must have tested them first.
bool zelAngleRepresentation3D::stale()
{
    if (GetMTime() > BuildTime || Point1Representation->GetMTime() > BuildTime ||
        CenterRepresentation->GetMTime() > BuildTime || Point2Representation->GetMTime() > BuildTime)
        return true;
    vtkWindow *window = Renderer ? Renderer->GetVTKWindow() : nullptr;
    return window && window->GetMTime() > BuildTime;
}

void zelAngleRepresentation3D::BuildRepresentation()
{
    // stale() has to stay last here: the tests before it guard the handles it dereferences.
    if (!Point1Representation || !CenterRepresentation || !Point2Representation || !ArcSource || !stale())
        return;
    // Calls the grandparent's build by name to skip that of vtkAngleRepresentation3D, whose work
    // the lines below do instead.
    vtkAngleRepresentation::BuildRepresentation();

    double p1[3], c[3], p2[3];
    Point1Representation->GetWorldPosition(p1);
    CenterRepresentation->GetWorldPosition(c);
    Point2Representation->GetWorldPosition(p2);
    Line1Source->SetPoint1(p1);
    Line1Source->SetPoint2(c);
    Line2Source->SetPoint1(c);
    Line2Source->SetPoint2(p2);

    Angle = angleAt(p1, c, p2);

    // Arc and label at half the shorter ray, as VTK places them. The arc turns
    // about the rays' normal; two rays in one line (a straight angle, often
    // clicked along a pixel row) have none, and VTK's arc then has a NaN
    // point, so it turns about the view's normal instead.
    const double l1 = std::sqrt(vtkMath::Distance2BetweenPoints(p1, c));
    const double l2 = std::sqrt(vtkMath::Distance2BetweenPoints(p2, c));
    // Rays of 10 and 4 give length 4, hence an arc of radius 2.
    const double length = std::min(l1, l2);
    // The label falls back to the vertex when a ray has no length or the arc yields no points.
    std::copy(c, c + 3, TextPosition);
    if (length > 0.0) {
        double u[3], v[3], normal[3];
        vtkMath::Subtract(p1, c, u);
        vtkMath::Subtract(p2, c, v);
        vtkMath::Normalize(u);
        vtkMath::Normalize(v);
        vtkMath::Cross(u, v, normal);
        // The cross product of two unit vectors is as long as the sine of their angle, so a tiny
        // length means 0 or 180 degrees.
        if (vtkMath::Normalize(normal) < 1e-9)
            turnNormal(u, normal);
        // The polar vector leads from the centre to the arc's start on the first ray; its length
        // is the radius.
        double polar[3] = {0.5 * length * u[0], 0.5 * length * u[1], 0.5 * length * u[2]};
        ArcSource->UseNormalAndAngleOn();
        ArcSource->SetCenter(c);
        ArcSource->SetPolarVector(polar);
        ArcSource->SetNormal(normal);
        ArcSource->SetAngle(vtkMath::DegreesFromRadians(Angle));
        ArcSource->Update();
        vtkPoints *points = ArcSource->GetOutput()->GetPoints();
        // The middle point carries the label: of 7 points, the one at index 3.
        if (points && points->GetNumberOfPoints() > 0)
            points->GetPoint(points->GetNumberOfPoints() / 2, TextPosition);
    }

    char text[512] = "";
    // The format must consume exactly one double. An empty format leaves the text empty, which is
    // how the label is switched off.
    if (LabelFormat && *LabelFormat)
        std::snprintf(text, sizeof(text), LabelFormat, vtkMath::DegreesFromRadians(Angle));
    TextInput->SetText(text);
    if (Renderer)
        TextActor->SetCamera(Renderer->GetActiveCamera());
    TextActor->SetPosition(TextPosition);
    // Until a scale has been set explicitly, the text follows the shorter ray: length 40 gives
    // scale 4. A zero length is skipped, as it would shrink the text to nothing.
    if (!ScaleInitialized && length > 0.0)
        TextActor->SetScale(length / 10.0, length / 10.0, length / 10.0);
    // Stamped last, so that nothing this build changed counts as newer than it.
    BuildTime.Modified();
}

// Takes the part of the view's normal that is perpendicular to the ray, which must be a unit
// vector. For the normal (0, 0, 1) and the ray (0.6, 0, 0.8), `along` is 0.8, the rest (-0.48, 0,
// 0.36), and the result (-0.8, 0, 0.6).
void zelAngleRepresentation3D::turnNormal(const double ray[3], double normal[3]) const
{
    vtkCamera *camera = Renderer ? Renderer->GetActiveCamera() : nullptr;
    if (camera) {
        camera->GetViewPlaneNormal(normal);
        const double along = vtkMath::Dot(normal, ray);
        for (int k = 0; k < 3; ++k)
            normal[k] -= along * ray[k];
        if (vtkMath::Normalize(normal) > 1e-6)
            return;
    }
    // Without a camera, or when looking along the ray so that nothing is left to normalize, any
    // perpendicular will do.
    vtkMath::Perpendiculars(ray, normal, nullptr, 0.0);
    vtkMath::Normalize(normal);
}

bool zelAngleRepresentation3D::onSlice(const double display[3], double world[3]) const
{
    const double at[2] = {display[0], display[1]};
    return zelSlicePointPlacer::onSlice(Renderer, at, world);
}

// `handle` is only tested for null; the writing is done by `setWorld`, which must belong to the
// same point.
bool zelAngleRepresentation3D::placeOnSlice(vtkHandleRepresentation *handle, const double display[3],
                                            void (vtkAngleRepresentation3D::*setWorld)(double *))
{
    double world[3];
    if (!handle || !onSlice(display, world))
        return false;
    (this->*setWorld)(world);
    BuildRepresentation();
    return true;
}

void zelAngleRepresentation3D::SetPoint1DisplayPosition(double pos[3])
{
    if (!placeOnSlice(Point1Representation, pos, &vtkAngleRepresentation3D::SetPoint1WorldPosition))
        Superclass::SetPoint1DisplayPosition(pos);
}

void zelAngleRepresentation3D::SetCenterDisplayPosition(double pos[3])
{
    if (!placeOnSlice(CenterRepresentation, pos, &vtkAngleRepresentation3D::SetCenterWorldPosition))
        Superclass::SetCenterDisplayPosition(pos);
}

void zelAngleRepresentation3D::SetPoint2DisplayPosition(double pos[3])
{
    if (!placeOnSlice(Point2Representation, pos, &vtkAngleRepresentation3D::SetPoint2WorldPosition))
        Superclass::SetPoint2DisplayPosition(pos);
}

std::string zelAngleRepresentation3D::labelText() const
{
    const char *text = TextInput ? TextInput->GetText() : nullptr;
    return text ? text : "";
}

} // namespace TVX
