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

// Voxel axes whose order is still to be reversed.
struct zelAxisFlips
{
    bool axis[3] = {false, false, false};
    bool any() const { return axis[0] || axis[1] || axis[2]; }
};

// `direction` is row-major, its columns the physical directions of the voxel
// axes (physical = origin + D * (index * spacing)). Flips are done in place; a
// permutation of the axes needs one copy of the voxels. The image's own
// direction matrix is set to identity unless the result is Oblique or Failed.
// With `flipsLeft`, a reorientation that is flips alone sets the identity grid
// but leaves the voxels where they are and says which axes still run backwards:
// the caller reverses them in a pass it makes anyway (the import's rescale).
zelOrientation zelOrientToIdentity(vtkImageData *image, const double direction[9],
                                   zelAxisFlips *flipsLeft = nullptr);

// Reverses the voxel order along the flipped axes, in place. False for an image
// without scalars or with elements of a size it does not handle.
bool zelFlipVoxels(vtkImageData *image, const zelAxisFlips &flips);

// True when `direction` is the identity within rounding.
bool zelIsIdentityDirection(const double direction[9]);

} // namespace TVX
