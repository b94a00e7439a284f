/*
 * Draws corner marks around a data set and places six labels around a padded box. Geometry runs
 * from the corner filter through the transform filter to the mapper; setBounds makes the first of
 * these links and rebuilds only when the padded box differs from the one it remembers.
 */
#include "data/zelcorneroutline.h"

#include <vtkActor.h>
#include <vtkBoundingBox.h>
#include <vtkDataObject.h>
#include <vtkOutlineCornerFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace TVX {

zelCornerOutline::zelCornerOutline(double r, double g, double b)
    : transform(vtkSmartPointer<vtkTransform>::New()),
      transformFilter(vtkSmartPointer<vtkTransformPolyDataFilter>::New()),
      actor(vtkSmartPointer<vtkActor>::New()),
      mapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      cornerFilter(vtkSmartPointer<vtkOutlineCornerFilter>::New()),
      labels(1, 1, 1)
{
    transform->PreMultiply();
    transformFilter->SetTransform(transform);
    // Each mark covers 15 % of its edge: an edge of 200 gets 30 at either end.
    cornerFilter->SetCornerFactor(0.15);
    mapper->SetInputConnection(transformFilter->GetOutputPort());
    actor->SetMapper(mapper);
    actor->SetScale(1, 1, 1);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetOpacity(1.0);
    actor->PickableOff();
    actor->VisibilityOff();
}

zelCornerOutline::~zelCornerOutline() = default;

void zelCornerOutline::setBounds(vtkDataObject *data, const double bounds[6])
{
    if (!data)
        return;
    const vtkTypeBool wasVisible = actor->GetVisibility();
    actor->VisibilityOff();

    double box[6];
    // Bounds of 30 x 40 x 0 have a diagonal of 50, so each side moves out by 2.5 and x 0..30
    // becomes -2.5..32.5.
    outlineBox(bounds, false, box);
    bool same = true;
    for (int i = 0; i < 6; ++i)
        same = same && box[i] == placedBounds[i];
    if (!same) {
        for (int i = 0; i < 6; ++i)
            placedBounds[i] = box[i];
        cornerFilter->SetInputData(data);
        cornerFilter->Update();
        transformFilter->SetInputConnection(cornerFilter->GetOutputPort());
        transformFilter->Update();
        labels.placeAroundBounds(vtkBoundingBox(placedBounds));
    }
    actor->SetVisibility(wasVisible);
}

void zelCornerOutline::setLabelsVisible(vtkRenderer *renderer, int visible)
{
    // The qualifier is needed: inside the class the member's name hides the shared function.
    TVX::setLabelsVisible(labels, renderer, visible);
}

} // namespace TVX
