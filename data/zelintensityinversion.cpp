#include "data/zelintensityinversion.h"

// The precompiled Qt headers define `emit`, which TBB's headers use as a name.
#undef emit

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>
#include <vtkType.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace TVX {

namespace {

// Voxels per task: large enough that scheduling costs nothing beside the memory traffic.
constexpr vtkIdType kGrain = 1 << 16;

template <class T>
void invert(T *voxels, vtkIdType count, double maximum)
{
    static constexpr int lowest = std::numeric_limits<T>::lowest();
    static constexpr int highest = std::numeric_limits<T>::max();
    if (maximum == std::trunc(maximum) && std::abs(maximum) <= double(1 << 30)) {
        // A whole maximum: trunc(maximum - v) is maximum - v, in integers the compiler
        // vectorises; no overflow for |maximum| <= 2^30 and 16-bit voxels.
        const int m = static_cast<int>(maximum);
        auto run = [voxels, m](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end; ++i)
                voxels[i] = static_cast<T>(std::clamp(m - static_cast<int>(voxels[i]), lowest, highest));
        };
        vtkSMPTools::For(0, count, kGrain, run);
        return;
    }
    // Any other maximum: the result of every value the type holds, by the double
    // formula (an out-of-range double-to-integer cast is undefined: clamped first).
    std::vector<T> table(std::size_t(highest - lowest) + 1);
    for (int v = lowest; v <= highest; ++v)
        table[std::size_t(v - lowest)] =
            static_cast<T>(std::clamp(std::trunc(maximum - v), double(lowest), double(highest)));
    const T *result = table.data();
    auto run = [voxels, result](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i)
            voxels[i] = result[static_cast<int>(voxels[i]) - lowest];
    };
    vtkSMPTools::For(0, count, kGrain, run);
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
