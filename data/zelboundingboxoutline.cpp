/*
 * Draws a wireframe box around given bounds, with six text labels that turn to face the camera,
 * one outside each face. The bounds are first adjusted by outlineBox and compared with the stored
 * box; a changed box goes to the outline source and moves the labels. Outline and labels are shown
 * and hidden separately, and both start hidden. Text, follower and position are matched by index,
 * in the order +x, +y, +z, -x, -y, -z.
 */
#include "data/zelboundingboxoutline.h"

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkOutlineSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkVectorText.h>

namespace TVX {

zelBoundingBoxLabels::zelBoundingBoxLabels(double r, double g, double b)
{
    for (const char *name : {"Left", "Top", "Front", "Right", "Bottom", "Back"}) {
        auto text = vtkSmartPointer<vtkVectorText>::New();
        text->SetText(name);
        auto follower = vtkSmartPointer<vtkFollower>::New();
        vtkProperty *p = follower->GetProperty();
        p->SetColor(r, g, b);
        // Flat, unlit colour: the labels read the same from every side.
        p->SetDiffuse(0);
        p->SetAmbient(1);
        p->SetSpecular(0);
        follower->VisibilityOff();
        follower->PickableOff();
        labelTexts.push_back(text);
        labelActors.push_back(follower);
    }
}

zelBoundingBoxLabels::~zelBoundingBoxLabels() = default;

void zelBoundingBoxLabels::makeMappers()
{
    // Followers that already have a mapper are skipped, so repeated calls are cheap. The mapper is
    // connected to the text source's output, so a later SetText still reaches it.
    for (size_t i = 0; i < labelActors.size() && i < labelTexts.size(); ++i) {
        if (labelActors[i]->GetMapper())
            continue;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(labelTexts[i]->GetOutputPort());
        labelActors[i]->SetMapper(mapper);
    }
}

void zelBoundingBoxLabels::placeAroundBounds(const vtkBoundingBox &box)
{
    double bounds[6], c[3];
    box.GetBounds(bounds);
    box.GetCenter(c);
    // Size and gap both scale with the box diagonal. If s comes to 10, the first label sits at x =
    // bounds[1] + 15, level with the box centre in y and z.
    const double s = box.GetDiagonalLength() * labelSizeFactor;
    const double m = 1.5 * s;
    const double positions[6][3] = {{bounds[1] + m, c[1], c[2]}, {c[0], bounds[3] + m, c[2]},
                                    {c[0], c[1], bounds[5] + m}, {bounds[0] - m, c[1], c[2]},
                                    {c[0], bounds[2] - m, c[2]}, {c[0], c[1], bounds[4] - m}};
    for (size_t i = 0; i < labelActors.size(); ++i) {
        vtkFollower *f = labelActors[i];
        f->SetScale(s, s, s);
        // Scaling and turning towards the camera pivot on this point of the text instead of its
        // zero point.
        f->SetOrigin(0.5, 0.5, 0.5);
        f->SetPosition(positions[i][0], positions[i][1], positions[i][2]);
    }
}

// Same order as the label positions: +x is patient left, +y posterior, +z superior.
const char *const patientSideLetters[6] = {"L", "P", "S", "R", "A", "I"};

void setPatientSideLetters(zelBoundingBoxLabels &labels)
{
    for (size_t i = 0; i < labels.labelTexts.size() && i < 6; ++i)
        labels.labelTexts[i]->SetText(patientSideLetters[i]);
}

void setLabelsVisible(zelBoundingBoxLabels &labels, vtkRenderer *renderer, int visible)
{
    if (!renderer || (visible != 0 && visible != 1))
        return;
    // GetActiveCamera() would create a camera: only follow one that exists.
    vtkCamera *camera = visible && renderer->IsActiveCameraCreated() ? renderer->GetActiveCamera() : nullptr;
    if (visible)
        labels.makeMappers();
    for (auto &f : labels.labelActors) {
        // Hiding passes null, so the followers drop their camera; showing again picks up the
        // renderer's current one. With no camera yet, they are shown without turning.
        f->SetCamera(camera);
        if (visible) {
            if (!renderer->HasViewProp(f))
                renderer->AddActor(f);
            f->VisibilityOn();
        } else {
            if (renderer->HasViewProp(f))
                renderer->RemoveActor(f);
            f->VisibilityOff();
        }
    }
}

void outlineBox(const double bounds[6], bool flatAxesOnly, double box[6])
{
    // Inverted x bounds, such as VTK's empty 1 to -1, give a 200-unit cube around the origin, with
    // no growth.
    if (bounds[1] - bounds[0] < 0) {
        for (int i = 0; i < 3; ++i) {
            box[2 * i] = -100;
            box[2 * i + 1] = 100;
        }
        return;
    }
    // Bounds 0..30, 0..40, 0..0 have diagonal 50, so grow is 2.5. With flatAxesOnly, z becomes
    // -2.5..2.5 and x and y stay; without it, x also becomes -2.5..32.5. A single point has
    // diagonal 0 and stays a point.
    const double grow = 0.05 * vtkBoundingBox(bounds).GetDiagonalLength();
    for (int i = 0; i < 3; ++i) {
        box[2 * i] = bounds[2 * i];
        box[2 * i + 1] = bounds[2 * i + 1];
        if (!flatAxesOnly || bounds[2 * i + 1] - bounds[2 * i] == 0) {
            box[2 * i] -= grow;
            box[2 * i + 1] += grow;
        }
    }
}

zelBoundingBoxOutline::zelBoundingBoxOutline(double r, double g, double b)
    : outlineTransform(vtkSmartPointer<vtkTransform>::New()),
      transformFilter(vtkSmartPointer<vtkTransformPolyDataFilter>::New()),
      outlineActor(vtkSmartPointer<vtkActor>::New()),
      outlineMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      outlineSource(vtkSmartPointer<vtkOutlineSource>::New()),
      currentBounds(10, 10, 10, 10, 10, 10),
      labels(1, 1, 1)
{
    // Matches the initial currentBounds, so the comparison in setBounds starts from what the
    // source holds.
    outlineSource->SetBounds(10, 10, 10, 10, 10, 10);
    transformFilter->SetInputConnection(outlineSource->GetOutputPort());
    transformFilter->SetTransform(outlineTransform);
    outlineMapper->SetInputConnection(transformFilter->GetOutputPort());
    outlineActor->SetMapper(outlineMapper);
    outlineActor->SetScale(1, 1, 1);
    outlineActor->GetProperty()->SetColor(r, g, b);
    outlineActor->PickableOff();
    outlineActor->VisibilityOff();
}

zelBoundingBoxOutline::~zelBoundingBoxOutline() = default;

void zelBoundingBoxOutline::setBounds(const double bounds[6])
{
    const vtkTypeBool wasVisible = outlineActor->GetVisibility();
    outlineActor->VisibilityOff();

    double box[6];
    outlineBox(bounds, true, box);

    double current[6];
    currentBounds.GetBounds(current);
    // The exact comparison uses the adjusted box, not the caller's bounds, because currentBounds
    // stores the adjusted one.
    bool same = true;
    for (int i = 0; i < 6; ++i)
        same = same && current[i] == box[i];
    if (!same) {
        currentBounds.SetBounds(box);
        outlineSource->SetBounds(box);
        outlineSource->Update();
        transformFilter->Update();
        labels.placeAroundBounds(currentBounds);
    }
    outlineActor->SetVisibility(wasVisible);
}

void zelBoundingBoxOutline::setVisible(vtkRenderer *renderer, int visible)
{
    if (!renderer)
        return;
    if (visible == 1) {
        if (!renderer->HasViewProp(outlineActor))
            renderer->AddActor(outlineActor);
        outlineActor->VisibilityOn();
    } else if (visible == 0) {
        if (renderer->HasViewProp(outlineActor))
            renderer->RemoveActor(outlineActor);
        outlineActor->VisibilityOff();
    }
}

void zelBoundingBoxOutline::setLabelsVisible(vtkRenderer *renderer, int visible)
{
    // Qualified to reach the free function; the bare name would find this member.
    TVX::setLabelsVisible(labels, renderer, visible);
}

void zelBoundingBoxOutline::setLabelsCamera(vtkCamera *camera)
{
    // Holds until the next valid setLabelsVisible call, which sets the camera again.
    for (auto &f : labels.labelActors)
        f->SetCamera(camera);
}

} // namespace TVX
