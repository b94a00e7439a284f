/*
 * Builds the corner orientation marker: captioned axes, alone or joined with a lettered cube,
 * together with the widget that shows them. The base constructor makes the widget and gives it the
 * axes as marker; the cube constructor then puts an assembly of axes and cube in their place.
 * Widget and marker keep each other alive, so teardown starts with release(), which breaks the
 * ring, and ends with the owner's Delete. The cube's render calls pass through placeFaces(), which
 * repeats the costly placement only after a change.
 */
#include "views/zelaxesactor.h"

#include "data/zelboundingboxoutline.h"

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkBoundingBox.h>
#include <vtkCallbackCommand.h>
#include <vtkCaptionActor2D.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <algorithm>

vtkStandardNewMacro(zelvtkOrientationMarkerWidget);

zelvtkOrientationMarkerWidget::zelvtkOrientationMarkerWidget()
{
    // vtkCallbackCommand skips a null callback, so mouse events reach nothing.
    EventCallbackCommand->SetCallback(nullptr);
}

namespace TVX {

vtkStandardNewMacro(zelAxesActor);
vtkStandardNewMacro(zelAxesCubeActor);
vtkStandardNewMacro(zelAnnotatedCubeActor);

void zelAnnotatedCubeActor::placeFaces()
{
    // Compared by value: the cube's modification time moves on with every render.
    std::array<double, 20> values{FaceTextScale, XFaceTextRotation, YFaceTextRotation, ZFaceTextRotation};
    const double *matrix = &GetMatrix()->Element[0][0];
    std::copy(matrix, matrix + 16, values.begin() + 4);
    std::string texts;
    // The closing zero byte keeps the faces apart: AB on one face and nothing on the next gives A
    // B 0 0, while A and B on the two give A 0 B 0. A null text counts as an empty one.
    for (const char *t : {XPlusFaceText, XMinusFaceText, YPlusFaceText, YMinusFaceText, ZPlusFaceText, ZMinusFaceText})
        texts.append(t ? t : "").push_back('\0');
    // The count forces the first placement, when there are no earlier values to compare with.
    if (m_placements > 0 && values == m_placedFor && texts == m_placedTexts)
        return;
    UpdateProps();
    m_placedFor = values;
    m_placedTexts.swap(texts);
    ++m_placements;
}

int zelAnnotatedCubeActor::RenderOpaqueGeometry(vtkViewport *viewport)
{
    // Each of the three render calls places the faces itself, so none depends on another having
    // run first. It then calls Assembly directly, because going through the base method would
    // place them again.
    placeFaces();
    return Assembly->RenderOpaqueGeometry(viewport);
}

int zelAnnotatedCubeActor::RenderTranslucentPolygonalGeometry(vtkViewport *viewport)
{
    placeFaces();
    return Assembly->RenderTranslucentPolygonalGeometry(viewport);
}

vtkTypeBool zelAnnotatedCubeActor::HasTranslucentPolygonalGeometry()
{
    placeFaces();
    return Assembly->HasTranslucentPolygonalGeometry();
}

zelAxesActor::zelAxesActor()
{
    SetTotalLength(1.2, 1.2, 1.2);
    // The radii are multiples of the current ones, so this must run just once, on a fresh actor.
    // The sphere radius counts only if the tips are switched from cones to spheres.
    SetCylinderRadius(0.5 * GetCylinderRadius());
    SetConeRadius(1.025 * GetConeRadius());
    SetSphereRadius(1.5 * GetSphereRadius());

    for (vtkCaptionActor2D *caption :
         {GetXAxisCaptionActor2D(), GetYAxisCaptionActor2D(), GetZAxisCaptionActor2D()}) {
        caption->GetTextActor()->GetTextProperty()->SetFontSize(24);
        vtkTextProperty *text = caption->GetCaptionTextProperty();
        text->ItalicOff();
        text->ShadowOff();
        text->SetFontFamilyToArial();
        text->BoldOn();
        text->SetColor(1, 1, 1);
    }

    SetShaftTypeToCylinder();
    SetTipTypeToCone();
    SetXAxisLabelText("X");
    SetYAxisLabelText("Y");
    SetZAxisLabelText("Z");
    AxisLabelsOn();

    // The same three colours as the lines of zelAxes3D; changing them in one place makes marker
    // and cursor disagree.
    const double colors[3][3] = {{0.8, 0.2, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    vtkProperty *tips[3] = {GetXAxisTipProperty(), GetYAxisTipProperty(), GetZAxisTipProperty()};
    for (int i = 0; i < 3; ++i) {
        tips[i]->SetRepresentationToSurface();
        tips[i]->SetColor(colors[i][0], colors[i][1], colors[i][2]);
    }

    // New() leaves this object with one reference to the widget, which the destructor gives back.
    // The widget in turn takes one on the axes, and that closes the ring.
    markerWidget = zelvtkOrientationMarkerWidget::New();
    markerWidget->SetOrientationMarker(this);
    markerWidget->SetViewport(0, 0, 0.17, 0.17);
}

zelAxesActor::~zelAxesActor()
{
    if (markerWidget)
        markerWidget->Delete();
}

void zelAxesActor::release()
{
    if (!markerWidget)
        return;
    // Switched off first, while the widget still has the marker it must take out of its renderer.
    if (markerWidget->GetEnabled())
        markerWidget->SetEnabled(0);
    // Drops the widget's reference to the axes, or to the assembly that holds them. The caller
    // must still own a reference of its own, or this object would be destroyed inside its own
    // method.
    markerWidget->SetOrientationMarker(nullptr);
}

double *zelAxesActor::GetBounds()
{
    vtkBoundingBox box;
    for (vtkActor *a : {XAxisShaft, YAxisShaft, ZAxisShaft, XAxisTip, YAxisTip, ZAxisTip})
        box.AddBounds(a->GetBounds());
    // The result lands in the inherited Bounds array: the pointer is good only while the actor
    // lives, and the next call overwrites the numbers. The captions are not counted.
    box.GetBounds(Bounds);
    return Bounds;
}

zelAxesCubeActor::zelAxesCubeActor()
{
    annotatedCube = zelAnnotatedCubeActor::New();
    // The same letters as the face labels of the boxes (+x, +y, +z, -x, -y, -z).
    const char *const *letters = TVX::patientSideLetters;
    // The letters list the three plus sides before the three minus sides, so the face opposite
    // entry i takes entry i + 3.
    annotatedCube->SetXPlusFaceText(letters[0]);
    annotatedCube->SetXMinusFaceText(letters[3]);
    annotatedCube->SetYPlusFaceText(letters[1]);
    annotatedCube->SetYMinusFaceText(letters[4]);
    annotatedCube->SetZPlusFaceText(letters[2]);
    annotatedCube->SetZMinusFaceText(letters[5]);
    annotatedCube->SetZFaceTextRotation(90);
    annotatedCube->SetFaceTextScale(0.5);
    annotatedCube->GetTextEdgesProperty()->SetColor(0.5, 1, 1);

    vtkProperty *cube = annotatedCube->GetCubeProperty();
    cube->SetLineWidth(1);
    // With no diffuse and full ambient light the cube keeps the same colour however it is turned.
    cube->SetDiffuse(0);
    cube->SetAmbient(1);
    cube->SetColor(0.18, 0.28, 0.23);

    const std::pair<vtkProperty *, std::array<double, 3>> faces[6] = {
        {annotatedCube->GetXPlusFaceProperty(), {1, 0, 0}},  {annotatedCube->GetXMinusFaceProperty(), {1, 0, 0}},
        {annotatedCube->GetYPlusFaceProperty(), {0, 1, 0}},  {annotatedCube->GetYMinusFaceProperty(), {0, 1, 0}},
        {annotatedCube->GetZPlusFaceProperty(), {0, 0, 1}},  {annotatedCube->GetZMinusFaceProperty(), {0, 0, 1}}};
    for (const auto &[p, c] : faces) {
        p->SetColor(c[0], c[1], c[2]);
        p->SetInterpolationToFlat();
    }

    auto assembly = vtkSmartPointer<vtkPropAssembly>::New();
    assembly->AddPart(this);
    assembly->AddPart(annotatedCube);
    // This drops the reference the widget took on the axes in the base constructor. The assembly
    // now holds axes and cube, and the widget holds the assembly, so the ring is one link longer
    // and release() is still needed.
    markerWidget->SetOrientationMarker(assembly);
    markerWidget->SetOutlineColor(0.93, 0.57, 0.13);
    markerWidget->SetViewport(0, 0, 0.17, 0.17);
}

zelAxesCubeActor::~zelAxesCubeActor()
{
    // Gives back the reference from New(); the assembly had a separate one.
    annotatedCube->Delete();
}

} // namespace TVX
