#pragma once
// Voxel intensity inversion in place: v := trunc(maximum - v), clamped into the
// voxel type. Only signed and unsigned 8- and 16-bit voxels are changed.
class vtkImageData;

namespace TVX {

// True when the image's voxels were inverted (and the image marked modified);
// false for a null image, no scalars or any other voxel type, which stay as they are.
bool invertIntensities(vtkImageData *image, double maximum);

} // namespace TVX
