#include "data/zelintensityinversion.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkType.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TVX {

namespace {

template <class T>
void invert(T *voxels, vtkIdType count, double maximum)
{
    // An out-of-range double-to-integer cast is undefined: clamp first.
    constexpr double lowest = std::numeric_limits<T>::lowest();
    constexpr double highest = std::numeric_limits<T>::max();
    for (vtkIdType i = 0; i < count; ++i) {
        const double v = std::trunc(maximum - static_cast<double>(voxels[i]));
        voxels[i] = static_cast<T>(std::clamp(v, lowest, highest));
    }
}

} // namespace

bool invertIntensities(vtkImageData *image, double maximum)
{
    if (!image || !image->GetPointData() || !image->GetPointData()->GetScalars() || !std::isfinite(maximum))
        return false;
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    const vtkIdType count = scalars->GetNumberOfTuples() * scalars->GetNumberOfComponents();
    void *voxels = scalars->GetVoidPointer(0);
    if (count <= 0 || !voxels)
        return false;
    switch (scalars->GetDataType()) {
    case VTK_CHAR: invert(static_cast<char *>(voxels), count, maximum); break;
    case VTK_SIGNED_CHAR: invert(static_cast<signed char *>(voxels), count, maximum); break;
    case VTK_UNSIGNED_CHAR: invert(static_cast<unsigned char *>(voxels), count, maximum); break;
    case VTK_SHORT: invert(static_cast<short *>(voxels), count, maximum); break;
    case VTK_UNSIGNED_SHORT: invert(static_cast<unsigned short *>(voxels), count, maximum); break;
    default: return false;
    }
    scalars->Modified();
    image->Modified();
    return true;
}

} // namespace TVX
