#pragma once
// Brings a volume read from a single file to the identity direction, as the
// series import does: the program works in voxel axes, so a file whose axes
// point the other way would otherwise be shown mirrored and moved.
class vtkImageData;

namespace TVX {

enum class zelOrientation
{
    Identity,   // nothing to do, the voxels were not touched
    Reoriented, // axis-aligned: voxels, origin and spacing now in identity axes
    Oblique,    // not axis-aligned: left as it was
    Failed      // no memory for the permuted copy: left as it was
};

// `direction` is row-major, its columns the physical directions of the voxel
// axes (physical = origin + D * (index * spacing)). Flips are done in place; a
// permutation of the axes needs one copy of the voxels. The image's own
// direction matrix is set to identity unless the result is Oblique or Failed.
zelOrientation zelOrientToIdentity(vtkImageData *image, const double direction[9]);

// True when `direction` is the identity within rounding.
bool zelIsIdentityDirection(const double direction[9]);

} // namespace TVX
