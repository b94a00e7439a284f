/*
 * Extends VTK's oriented polygonal handle with a translucent grey plate and a white outline around
 * its text label. Both are unit squares that UpdateLabelFrame stretches to the text's bounds
 * whenever the handle or the label is updated. The squares are separate props: addLabelPropsTo
 * puts them into a renderer, and removeLabelProps or the destructor takes them out. They start
 * hidden; setLabelFrameShown records whether they are wanted, and setLabelPropsSuspended hides
 * them without losing that choice.
 */
#include "markups/zelorientedpolygonalhandlerepresentation3d.h"

#include "markups/zelslicepointplacer.h"

#include <vtkCamera.h>
#include <vtkFollower.h>
#include <vtkObjectFactory.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>

namespace TVX {

vtkStandardNewMacro(zelOrientedPolygonalHandleRepresentation3D);

zelLabelFrameGeometry labelFrameGeometry(const double b[4], const double s[3], const double pos[3], double p)
{
    // The padding p is added after scaling, so it does not grow with the text. For bounds 0 to 4
    // by 0 to 1, scale 2, position (10, 20, 5) and p 0.4, the width is 4 * 2 + 1 = 9, the height 1
    // * 2 + 0.8 = 2.8 and the corner (9.6, 19.5, 5). A zero scale gives size 0 without padding, so
    // no empty frame is left around vanished text.
    zelLabelFrameGeometry g;
    g.width = s[0] == 0 ? 0 : (b[1] - b[0]) * s[0] + 2.5 * p;
    g.height = s[1] == 0 ? 0 : (b[3] - b[2]) * s[1] + 2 * p;
    g.position[0] = pos[0] - p;
    g.position[1] = pos[1] - 1.25 * p;
    g.position[2] = pos[2];
    return g;
}

namespace {

// A follower drawing its own unit square, lit only by its ambient colour.
vtkSmartPointer<vtkFollower> unitSquare(const double color[3], double opacity)
{
    // With side 1 and a corner at the origin, the follower's scale is directly the width and
    // height, and its position places that corner.
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(0, 0, 0);
    plane->SetPoint1(1, 0, 0);
    plane->SetPoint2(0, 1, 0);
    plane->SetResolution(1, 1);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(plane->GetOutputPort());
    auto follower = vtkSmartPointer<vtkFollower>::New();
    follower->SetMapper(mapper);
    vtkProperty *property = follower->GetProperty();
    property->SetDiffuse(0);
    property->SetAmbient(1);
    property->SetSpecular(0);
    property->SetColor(color[0], color[1], color[2]);
    property->SetOpacity(opacity);
    // Unpickable, so that a pick goes past the square to what the user can grab.
    follower->PickableOff();
    follower->VisibilityOff();
    return follower;
}

} // namespace

zelOrientedPolygonalHandleRepresentation3D::zelOrientedPolygonalHandleRepresentation3D()
{
    const double grey[3] = {0.5, 0.5, 0.5};
    const double white[3] = {1, 1, 1};
    labelPlate = unitSquare(grey, 0.3);
    labelFrame = unitSquare(white, 1.0);
    vtkProperty *frame = labelFrame->GetProperty();
    frame->SetRepresentationToWireframe();
    frame->SetLineWidth(2.0);
    frame->SetLineStipplePattern(0xFFFF);

    SetUniformScale(1.0);
    LabelVisibilityOn();
    GetProperty()->SetColor(0, 0.9, 0);
    GetSelectedProperty()->SetColor(0.5, 0.5, 0);
    LabelTextActor->GetProperty()->SetColor(1, 1, 1);
    LabelTextActor->GetProperty()->SetEdgeColor(1, 1, 1);
    SetPointPlacer(zelSlicePointPlacer::wrapping(GetPointPlacer()));
}

// The renderer holds its own references to the squares, so they would stay in the scene after the
// handle is gone.
zelOrientedPolygonalHandleRepresentation3D::~zelOrientedPolygonalHandleRepresentation3D() { removeLabelProps(); }

void zelOrientedPolygonalHandleRepresentation3D::UpdateLabelFrame()
{
    // VTK hides the label by not drawing its actor, whose own flag stays on.
    if (!LabelVisibility || !LabelTextActor->GetVisibility())
        return;
    LabelTextActor->GetCenter(); // brings the bounds up to date
    // These bounds are the text's own, before the actor's scale, which labelFrameGeometry applies
    // itself.
    LabelTextInput->Update();
    double b[6];
    LabelTextInput->GetOutput()->GetBounds(b);
    const zelLabelFrameGeometry g =
        labelFrameGeometry(b, LabelTextActor->GetScale(), LabelTextActor->GetPosition(), framePadding);
    labelPlate->SetScale(g.width, g.height, 0);
    labelPlate->SetPosition(g.position[0], g.position[1], g.position[2]);
    labelPlate->SetOrigin(LabelTextActor->GetOrigin());
    // Copied from the plate, so outline and fill coincide.
    labelFrame->SetScale(labelPlate->GetScale());
    labelFrame->SetPosition(labelPlate->GetPosition());
    labelFrame->SetOrigin(labelPlate->GetOrigin());
}

void zelOrientedPolygonalHandleRepresentation3D::UpdateHandle()
{
    // The base runs first, so the cameras and label placement read below are the ones it leaves.
    // If the handle's actor is a follower, its camera takes precedence over the label's.
    vtkOrientedPolygonalHandleRepresentation3D::UpdateHandle();
    labelPlate->SetCamera(LabelTextActor->GetCamera());
    if (auto *follower = vtkFollower::SafeDownCast(Actor))
        labelPlate->SetCamera(follower->GetCamera());
    labelFrame->SetCamera(labelPlate->GetCamera());
    UpdateLabelFrame();
}

void zelOrientedPolygonalHandleRepresentation3D::UpdateLabel()
{
    vtkOrientedPolygonalHandleRepresentation3D::UpdateLabel();
    UpdateLabelFrame();
}

void zelOrientedPolygonalHandleRepresentation3D::addLabelPropsTo(vtkRenderer *renderer)
{
    if (!renderer)
        return;
    if (labelPropsRenderer && labelPropsRenderer != renderer)
        removeLabelProps();
    // Set only after removeLabelProps, which needs the old renderer and then clears this member.
    labelPropsRenderer = renderer;
    for (vtkFollower *prop : {labelPlate.Get(), labelFrame.Get()})
        if (!renderer->HasViewProp(prop))
            renderer->AddViewProp(prop);
}

void zelOrientedPolygonalHandleRepresentation3D::removeLabelProps()
{
    // With no renderer recorded this does nothing, so repeated calls are harmless.
    if (vtkRenderer *renderer = labelPropsRenderer) {
        renderer->RemoveViewProp(labelPlate);
        renderer->RemoveViewProp(labelFrame);
    }
    labelPropsRenderer = nullptr;
}

void zelOrientedPolygonalHandleRepresentation3D::setLabelFrameShown(bool on)
{
    frameShown = on;
    labelPlate->SetVisibility(on ? 1 : 0);
    labelFrame->SetVisibility(on ? 1 : 0);
    // Fits the squares at once instead of waiting for the next handle or label update.
    if (on)
        UpdateLabelFrame();
}

void zelOrientedPolygonalHandleRepresentation3D::setLabelPropsSuspended(bool suspended)
{
    // frameShown is only read here: a wanted frame goes to 0 while suspended and back to 1
    // afterwards, and an unwanted one stays at 0 throughout.
    const int visible = !suspended && frameShown ? 1 : 0;
    labelPlate->SetVisibility(visible);
    labelFrame->SetVisibility(visible);
}

} // namespace TVX
