/*
 * Checks the 3D decorations of a view: a cross of three axis lines, two orientation markers and a
 * logo overlay. Each test builds one object, drives it through its calls or fields and reads the
 * resulting VTK state back; no render window is opened. Line positions are read through the
 * actors' matrices, and the cost of redrawing the cube through a counter it keeps. The marker
 * tests own their object by raw pointer, so they call release() first, which detaches the marker
 * from its widget, and Delete() last.
 */
#include "views/zelaxes3d.h"
#include "views/zelaxesactor.h"
#include "views/zellogowidget.h"

#include <vtkActor.h>
#include <vtkAnnotatedCubeActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkProp3DCollection.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using TVX::zelAxes3D;
using TVX::zelAxesActor;
using TVX::zelAxesCubeActor;
using TVX::zelLogoWidget;

namespace {

// World position of a point of the shared unit +Y line, through the actor's matrix.
std::array<double, 3> world(vtkActor *a, double y)
{
    vtkNew<vtkMatrix4x4> m;
    a->GetMatrix(m);
    // The fourth coordinate is 1 so that the matrix's translation applies; with 0 the point would
    // ignore the actor's position.
    const double in[4] = {0, y, 0, 1};
    double out[4];
    m->MultiplyPoint(in, out);
    return {out[0], out[1], out[2]};
}

void expectPoint(const std::array<double, 3> &e, const std::array<double, 3> &a)
{
    // The tolerance absorbs rounding: a quarter turn leaves a cosine near 6e-17 instead of 0.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(e[i], a[i], 1e-9) << i;
}

} // namespace

TEST(Axes3D, CenteredLinesCrossAtPosition)
{
    auto axes = vtkSmartPointer<zelAxes3D>::New();
    EXPECT_STREQ("zelAxes3D", axes->GetClassName());
    EXPECT_TRUE(axes->IsA("vtkObject"));
    // The three lines share one mapper and differ in matrix and colour, which is why world() can
    // feed the same unit line to each of them.
    EXPECT_EQ(axes->xAxisActor->GetMapper(), axes->yAxisActor->GetMapper());
    EXPECT_EQ(axes->xAxisActor->GetMapper(), axes->zAxisActor->GetMapper());
    EXPECT_EQ(0.8, axes->xAxisActor->GetProperty()->GetColor()[0]);
    EXPECT_EQ(0.8, axes->yAxisActor->GetProperty()->GetColor()[1]);
    EXPECT_EQ(0.8, axes->zAxisActor->GetProperty()->GetColor()[2]);

    const double p[3] = {10, 20, 30};
    axes->SetPosition(p);
    // Writing the doubles runs no setter, so UpdateAxes() follows to carry the scale to the
    // actors. Centring then puts half of the length on each side: with length 4 at x = 10 the line
    // runs from 8 to 12.
    for (double &s : axes->axisScale)
        s = 4;
    axes->UpdateAxes();
    axes->CenterAxes();
    expectPoint({8, 20, 30}, world(axes->xAxisActor, 0));
    expectPoint({12, 20, 30}, world(axes->xAxisActor, 1));
    expectPoint({10, 18, 30}, world(axes->yAxisActor, 0));
    expectPoint({10, 22, 30}, world(axes->yAxisActor, 1));
    expectPoint({10, 20, 28}, world(axes->zAxisActor, 0));
    expectPoint({10, 20, 32}, world(axes->zAxisActor, 1));

    // Moving keeps the centring.
    const double q[3] = {0, 0, 0};
    // Neither UpdateAxes() nor CenterAxes() is called again, so SetPosition() itself has to keep
    // the half-length shift: 0 - 2 gives -2, where an uncentred line would start at 0.
    axes->SetPosition(q);
    expectPoint({-2, 0, 0}, world(axes->xAxisActor, 0));

    axes->SetLineWidth(3);
    EXPECT_EQ(3.0f, axes->zAxisActor->GetProperty()->GetLineWidth());

    vtkNew<vtkRenderer> r;
    vtkNew<vtkActor> other;
    r->AddActor(other);
    axes->SetVisible(r, true);
    // Showing twice must not add the lines twice: three lines and the other actor make 4 props.
    // Hiding then takes out the three lines and leaves the foreign actor in place.
    axes->SetVisible(r, true);
    EXPECT_EQ(4, r->GetViewProps()->GetNumberOfItems());
    EXPECT_TRUE(axes->yAxisActor->GetVisibility());
    axes->SetVisible(r, false);
    EXPECT_EQ(1, r->GetViewProps()->GetNumberOfItems());
    EXPECT_TRUE(r->HasViewProp(other));
    EXPECT_FALSE(axes->yAxisActor->GetVisibility());
}

TEST(AxesActor, SetUpAndTrueBounds)
{
    // A plain VTK actor supplies the default radii, so the ratios below hold whatever values VTK
    // starts with.
    vtkNew<vtkAxesActor> stock;
    zelAxesActor *axes = zelAxesActor::New();
    EXPECT_STREQ("zelAxesActor", axes->GetClassName());
    EXPECT_TRUE(axes->IsA("vtkAxesActor"));
    EXPECT_TRUE(axes->IsA("vtkProp3D"));
    EXPECT_EQ(1.2, axes->GetTotalLength()[0]);
    EXPECT_DOUBLE_EQ(stock->GetCylinderRadius() * 0.5, axes->GetCylinderRadius());
    EXPECT_DOUBLE_EQ(stock->GetConeRadius() * 1.025, axes->GetConeRadius());
    EXPECT_DOUBLE_EQ(stock->GetSphereRadius() * 1.5, axes->GetSphereRadius());

    vtkCaptionActor2D *caption = axes->GetXAxisCaptionActor2D();
    // The text actor and the caption have separate text properties; the size is read from the
    // first and the style from the second.
    EXPECT_EQ(24, caption->GetTextActor()->GetTextProperty()->GetFontSize());
    vtkTextProperty *tp = caption->GetCaptionTextProperty();
    EXPECT_TRUE(tp->GetBold());
    EXPECT_FALSE(tp->GetItalic());
    EXPECT_FALSE(tp->GetShadow());
    EXPECT_EQ(VTK_ARIAL, tp->GetFontFamily());
    EXPECT_STREQ("Y", axes->GetYAxisLabelText());
    const double *tip = axes->GetZAxisTipProperty()->GetColor();
    EXPECT_EQ(0.2, tip[1]);
    EXPECT_EQ(0.8, tip[2]);

    ASSERT_NE(nullptr, axes->markerWidget);
    EXPECT_STREQ("zelvtkOrientationMarkerWidget", axes->markerWidget->GetClassName());
    EXPECT_TRUE(axes->markerWidget->IsA("vtkOrientationMarkerWidget"));
    EXPECT_EQ(axes, axes->markerWidget->GetOrientationMarker());
    // A viewport is stored as xmin, ymin, xmax, ymax, so entries 2 and 3 are the marker's upper
    // right corner.
    const double *vp = axes->markerWidget->GetViewport();
    EXPECT_EQ(0.17, vp[2]);
    EXPECT_EQ(0.17, vp[3]);

    // The stock box mirrors the maxima (xmin -1.2); ours is the real extent.
    double b[6];
    axes->GetBounds(b);
    EXPECT_NEAR(-0.098, b[0], 0.01);
    EXPECT_NEAR(1.2, b[1], 1e-9);
    EXPECT_LT(b[0], 0);
    // The stock length is set to 1.2 as well, so the two minima differ by how the box is computed
    // and not by size.
    stock->SetTotalLength(1.2, 1.2, 1.2);
    EXPECT_NEAR(-1.2, stock->GetBounds()[0], 1e-9);

    // The widget holds a reference to its marker, so this link has to be cut before Delete() can
    // drop the last one. The second call checks that releasing again does no harm.
    axes->release();
    EXPECT_EQ(nullptr, axes->markerWidget->GetOrientationMarker());
    axes->release();
    axes->Delete();
}

TEST(AxesCubeActor, CubeAndMarkerAssembly)
{
    zelAxesCubeActor *cube = zelAxesCubeActor::New();
    EXPECT_STREQ("zelAxesCubeActor", cube->GetClassName());
    EXPECT_TRUE(cube->IsA("zelAxesActor"));
    EXPECT_TRUE(cube->IsA("vtkAxesActor"));
    vtkAnnotatedCubeActor *c = cube->annotatedCube;
    EXPECT_STREQ("L", c->GetXPlusFaceText());
    EXPECT_STREQ("R", c->GetXMinusFaceText());
    EXPECT_STREQ("P", c->GetYPlusFaceText());
    EXPECT_STREQ("A", c->GetYMinusFaceText());
    EXPECT_STREQ("S", c->GetZPlusFaceText());
    EXPECT_STREQ("I", c->GetZMinusFaceText());
    EXPECT_EQ(90, c->GetZFaceTextRotation());
    EXPECT_EQ(0.5, c->GetFaceTextScale());
    EXPECT_EQ(0.18, c->GetCubeProperty()->GetColor()[0]);
    // Full ambient and no diffuse light keep the cube's colour the same whichever way it turns.
    EXPECT_EQ(1, c->GetCubeProperty()->GetAmbient());
    EXPECT_EQ(0, c->GetCubeProperty()->GetDiffuse());
    EXPECT_EQ(1, c->GetYMinusFaceProperty()->GetColor()[1]);
    EXPECT_EQ(VTK_FLAT, c->GetZPlusFaceProperty()->GetInterpolation());

    // Here the widget's marker is an assembly of two parts and not the actor itself; the cast
    // yields null for another type.
    auto *assembly = vtkPropAssembly::SafeDownCast(cube->markerWidget->GetOrientationMarker());
    ASSERT_NE(nullptr, assembly);
    EXPECT_EQ(2, assembly->GetParts()->GetNumberOfItems());
    EXPECT_EQ(0.93, cube->markerWidget->GetOutlineColor()[0]);
    cube->release();
    cube->Delete();
}

// The marker draws and measures the cube every frame: its faces (vector texts,
// transforms, feature edges) are placed again only when what they show changes.
TEST(AxesCubeActor, FacesArePlacedAgainOnlyWhenTheyChange)
{
    zelAxesCubeActor *cube = zelAxesCubeActor::New();
    TVX::zelAnnotatedCubeActor *c = cube->annotatedCube;
    int placed = 0;
    const auto frames = [&] {
        // The renderer asks this of its props while drawing, so five calls stand for five frames
        // without a window.
        for (int i = 0; i < 5; ++i)
            c->HasTranslucentPolygonalGeometry();
        // Gives the placements since the last call and stores the new total: with a count of 1 the
        // first call returns 1 - 0, the next 1 - 1.
        return c->placements() - std::exchange(placed, c->placements());
    };
    EXPECT_EQ(1, frames()) << "first frames";
    EXPECT_EQ(0, frames()) << "nothing changed";
    // The rows run in order on one cube, so the second one relies on the "X" set by the first.
    const struct
    {
        const char *what;
        std::function<void()> change;
        int placements;
    } changes[] = {
        {"a face text", [&] { c->SetXPlusFaceText("X"); }, 1},
        {"the same text again", [&] { c->SetXPlusFaceText("X"); }, 0},
        {"the text scale", [&] { c->SetFaceTextScale(0.25); }, 1},
        {"a text turn", [&] { c->SetZFaceTextRotation(0); }, 1},
        {"the cube's position", [&] { c->SetPosition(1, 0, 0); }, 1},
    };
    for (const auto &row : changes) {
        row.change();
        EXPECT_EQ(row.placements, frames()) << row.what;
    }
    cube->release();
    cube->Delete();
}

TEST(LogoWidget, IgnoresTheMouse)
{
    auto logo = vtkSmartPointer<zelLogoWidget>::New();
    EXPECT_STREQ("zelLogoWidget", logo->GetClassName());
    EXPECT_TRUE(logo->IsA("vtkLogoWidget"));
    EXPECT_TRUE(logo->IsA("vtkBorderWidget"));
    auto *rep = logo->logoRepresentation;
    EXPECT_STREQ("zelLogoRepresentation", rep->GetClassName());
    EXPECT_TRUE(rep->IsA("vtkLogoRepresentation"));
    EXPECT_EQ(rep, logo->GetRepresentation());
    EXPECT_EQ(0, rep->GetPosition()[0]);
    EXPECT_EQ(0.1, rep->GetPosition()[1]);
    // Position2 is relative to Position, so it is the logo's size as a fraction of the viewport,
    // not its far corner.
    EXPECT_EQ(0.2, rep->GetPosition2()[0]);
    EXPECT_EQ(0.2, rep->GetPosition2()[1]);
    EXPECT_EQ(0.7, rep->GetImageProperty()->GetOpacity());
    EXPECT_TRUE(rep->GetProportionalResize());
    EXPECT_EQ(0, rep->GetShowBorder());
    // Dragging, picking and the picking manager are separate switches; all are off on the
    // representation, and the widget itself stays out of the manager too.
    EXPECT_FALSE(rep->GetDragable());
    EXPECT_FALSE(rep->GetPickable());
    EXPECT_FALSE(rep->GetPickingManaged());
    EXPECT_FALSE(logo->GetPickingManaged());
}
