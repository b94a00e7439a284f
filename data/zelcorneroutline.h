#pragma once
// Corner marks around a data set, with six letters just outside a slightly
// larger box; used by volumes and meshes.
#include "data/zelboundingboxoutline.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkDataObject;
class vtkOutlineCornerFilter;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkTransform;
class vtkTransformPolyDataFilter;

namespace TVX {

class zelCornerOutline
{
public:
    zelCornerOutline(double r, double g, double b);
    ~zelCornerOutline();
    zelCornerOutline(const zelCornerOutline &) = delete;
    zelCornerOutline &operator=(const zelCornerOutline &) = delete;

    // The marks follow `data`; the letters sit around `bounds` grown by 5 % of
    // its diagonal (+-100 when bounds are empty). Null data does nothing.
    void setBounds(vtkDataObject *data, const double bounds[6]);
    // The six letters, facing the renderer's camera (1) or out of it (0).
    void setLabelsVisible(vtkRenderer *renderer, int visible);

    vtkSmartPointer<vtkTransform> transform;
    vtkSmartPointer<vtkTransformPolyDataFilter> transformFilter;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkOutlineCornerFilter> cornerFilter;
    double placedBounds[6] = {-100, 100, -100, 100, -100, 100};
    zelBoundingBoxLabels labels;
};

} // namespace TVX
