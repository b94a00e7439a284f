#pragma once
// Geometry changes of a volume record's image for the transform panel: origin
// shifts, spacing changes, rescaling to a physical size, and the transforms of
// the rotate and matrix tabs. Statistics are left to the caller (updateInformation).
#include <vtkSmartPointer.h>

class vtkTransform;

namespace TVX {

class zelVolumeData;

// Spacing that makes an axis of n voxels span `size`: size / (n - 1), or size
// itself for a one-voxel axis (no division by zero).
double spacingForPhysicalSize(int voxels, double size);

// Adds the offset to the image origin. False without an image.
bool translateImageOrigin(zelVolumeData &volume, const double offset[3]);

// Sets the image spacing. False without an image.
bool setImageSpacing(zelVolumeData &volume, const double spacing[3]);

// Re-spaces the image so that each axis spans the given physical size (the
// extent of its bounds). The image object stays the same, its voxels unchanged.
// False without an image or when the copy fails.
bool rescaleImageToPhysicalSize(zelVolumeData &volume, const double size[3]);

// translate(centre) . rotate(angle degrees about axis) . translate(-centre),
// pre-multiplied: the transform the rotate tab reslices through.
vtkSmartPointer<vtkTransform> rotationAboutCentre(double angle, const double axis[3], const double centre[3]);

// Identity concatenated with the row-major 4 x 4 matrix (element (r, c) at r * 4 + c).
vtkSmartPointer<vtkTransform> matrixTransform(const double elements[16]);

} // namespace TVX
