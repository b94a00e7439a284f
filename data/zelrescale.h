#pragma once
// The import rescale to unsigned 16-bit in one multi-threaded pass. Gives exactly the
// voxels of vtkImageShiftScale (unsigned short output, clamping on, shift -min, scale
// 65535 / (max - min), or 1 for a constant image), and also the output's scalar
// range and the count of every output value, so the record needs no further pass
// over the voxels for its statistics and histogram.
#include "data/zelvolumeorientation.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkImageData;

namespace TVX {

struct zelRescaleResult
{
    vtkSmartPointer<vtkImageData> image; // unsigned short, the input's grid
    double inputRange[2] = {0.0, 0.0};
    double outputRange[2] = {0.0, 0.0};
    std::vector<vtkIdType> valueCounts; // 65536 entries: voxels per output value; empty
                                        // for an image below the counting size
    bool reusedInputBuffer = false;     // the voxels were rewritten in the input's memory
};

// False when the input is not a plain single-component image of a standard scalar
// type with nothing but its scalars in the point data; the caller then takes the
// vtkImageShiftScale road. A 16-bit input whose buffer nobody else holds is
// rewritten in place and its scalars are left empty; any other input is unchanged.
// Throws std::exception when memory runs out.
// Below countFrom voxels the pass goes voxel by voxel and counts nothing: a table of
// every value would cost more than the voxels (its pages alone take milliseconds).
constexpr vtkIdType zelRescaleCountsFrom = 1 << 14;
// `flips`: axes along which the voxels are reversed too (the output is the rescale
// of the flipped input), in the pass that maps them where it can.
bool zelRescaleToUnsignedShort(vtkImageData *input, zelRescaleResult &result,
                               vtkIdType countFrom = zelRescaleCountsFrom, const zelAxisFlips &flips = zelAxisFlips());

} // namespace TVX
