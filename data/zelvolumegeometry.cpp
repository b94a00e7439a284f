/*
 * Edits the origin, spacing or physical size of the image a volume record holds, and builds the
 * transforms for a rotation and for a given matrix. The image functions change the record's own
 * vtkImageData in place, and return false when there is none. Rescaling gets the spacing of each
 * axis from spacingForPhysicalSize and passes the image through a VTK filter, whose output is
 * copied back. The transform builders touch no volume and return new objects.
 */
#include "data/zelvolumegeometry.h"

#include "data/zelvolumedata.h"

#include <vtkImageChangeInformation.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkTransform.h>

#include <exception>
#include <iostream>

namespace TVX {

double spacingForPhysicalSize(int voxels, double size)
{
    // Bounds run from the first voxel's centre to the last one's, so 101 voxels spanning 50.0 have
    // 100 gaps of 0.5.
    return voxels > 1 ? size / double(voxels - 1) : size;
}

bool translateImageOrigin(zelVolumeData &volume, const double offset[3])
{
    vtkImageData *image = volume.image;
    if (!image)
        return false;
    double origin[3];
    image->GetOrigin(origin);
    image->SetOrigin(origin[0] + offset[0], origin[1] + offset[1], origin[2] + offset[2]);
    image->Modified();
    return true;
}

bool setImageSpacing(zelVolumeData &volume, const double spacing[3])
{
    vtkImageData *image = volume.image;
    if (!image)
        return false;
    image->SetSpacing(spacing[0], spacing[1], spacing[2]);
    image->Modified();
    return true;
}

bool rescaleImageToPhysicalSize(zelVolumeData &volume, const double size[3])
{
    vtkImageData *image = volume.image;
    if (!image)
        return false;
    int dims[3];
    image->GetDimensions(dims);
    double spacing[3];
    for (int i = 0; i < 3; ++i)
        spacing[i] = spacingForPhysicalSize(dims[i], size[i]);

    auto change = vtkSmartPointer<vtkImageChangeInformation>::New();
    change->SetInputData(image);
    change->SetOutputSpacing(spacing);
    try {
        change->Update();
    } catch (const std::exception &e) {
        std::cerr << "Exception in rescaling volume data." << std::endl << e.what() << std::endl;
        return false;
    }
    // The output shares the voxel array; hold it across the release of the input.
    vtkSmartPointer<vtkImageData> result = change->GetOutput();
    change = nullptr;
    // Tested before the release below, so an output without scalars leaves the image as it was.
    if (!result->GetPointData() || !result->GetPointData()->GetScalars())
        return false;
    image->ReleaseData();
    image->DeepCopy(result);
    image->Modified();
    return true;
}

vtkSmartPointer<vtkTransform> rotationAboutCentre(double angle, const double axis[3], const double centre[3])
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PreMultiply();
    transform->Translate(centre[0], centre[1], centre[2]);
    transform->RotateWXYZ(angle, axis[0], axis[1], axis[2]);
    // With pre-multiplication the last call acts on a point first. For 90 degrees about z and
    // centre (10, 0, 0), the point (11, 0, 0) becomes (1, 0, 0), then (0, 1, 0), then (10, 1, 0).
    transform->Translate(-centre[0], -centre[1], -centre[2]);
    return transform;
}

vtkSmartPointer<vtkTransform> matrixTransform(const double elements[16])
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->DeepCopy(elements);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);
    return transform;
}

} // namespace TVX
