#pragma once
// Box outline around a data set with six camera-facing face labels. Owned by
// the views, the volumes and the meshes; starts hidden and outside any renderer.
#include <vtkBoundingBox.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkCamera;
class vtkFollower;
class vtkOutlineSource;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkTransform;
class vtkTransformPolyDataFilter;
class vtkVectorText;

namespace TVX {

// "Left", "Top", "Front", "Right", "Bottom", "Back" beyond the +x, +y, +z, -x, -y, -z faces.
class zelBoundingBoxLabels
{
public:
    zelBoundingBoxLabels(double r, double g, double b);
    ~zelBoundingBoxLabels();

    // Scales the labels to the box's diagonal and places them just outside its faces.
    void placeAroundBounds(const vtkBoundingBox &box);
    // Each label's mapper is made the first time the set is shown: a graphics
    // mapper costs a volume's import more than the rest of its labels, and most
    // sets are never shown.
    void makeMappers();

    std::vector<vtkSmartPointer<vtkVectorText>> labelTexts;
    std::vector<vtkSmartPointer<vtkFollower>> labelActors;
    double labelSizeFactor = 0.03;
};

class zelBoundingBoxOutline
{
public:
    zelBoundingBoxOutline(double r, double g, double b);
    ~zelBoundingBoxOutline();
    zelBoundingBoxOutline(const zelBoundingBoxOutline &) = delete;
    zelBoundingBoxOutline &operator=(const zelBoundingBoxOutline &) = delete;

    void setBounds(const double bounds[6]);
    // 1 shows, 0 hides; other values do nothing.
    void setVisible(vtkRenderer *renderer, int visible);
    void setLabelsVisible(vtkRenderer *renderer, int visible);
    void setLabelsCamera(vtkCamera *camera);

    vtkSmartPointer<vtkTransform> outlineTransform;
    vtkSmartPointer<vtkTransformPolyDataFilter> transformFilter;
    vtkSmartPointer<vtkActor> outlineActor;
    vtkSmartPointer<vtkPolyDataMapper> outlineMapper;
    vtkSmartPointer<vtkOutlineSource> outlineSource;
    vtkBoundingBox currentBounds;
    zelBoundingBoxLabels labels;
};

// The patient side each face points to, in label order (+x, +y, +z, -x, -y, -z):
// every import brings its data into the DICOM patient frame, +x towards the
// patient's left, +y towards the back, +z towards the head.
extern const char *const patientSideLetters[6];
// Retitles the six labels with those letters.
void setPatientSideLetters(zelBoundingBoxLabels &labels);

// Shared by the outlines: shows or hides a set of labels in a renderer.
void setLabelsVisible(zelBoundingBoxLabels &labels, vtkRenderer *renderer, int visible);

// Shared by the outlines: the box drawn around `bounds`. Empty bounds (xmax < xmin,
// what a renderer reports with no visible props) give +-100 on every axis; otherwise
// both sides move out by 5 % of the diagonal, on every axis or, with `flatAxesOnly`,
// only on the axes of zero extent.
void outlineBox(const double bounds[6], bool flatAxesOnly, double box[6]);

} // namespace TVX
