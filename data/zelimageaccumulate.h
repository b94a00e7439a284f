#pragma once
// Histogram and statistics of an image, binned in parallel. For single-component
// input without a stencil it gives the stock vtkImageAccumulate's voxel count, Min,
// Max, Mean and StandardDeviation and its bin counts, except that with IgnoreZero on
// zero voxels stay out of the bins too (the stock filter drops them from the
// statistics only). Anything else goes to the stock code.
#include <vtkImageAccumulate.h>
#include <vtkWeakPointer.h>

#include <vector>

namespace TVX {

class zelImageAccumulate : public vtkImageAccumulate
{
public:
    static zelImageAccumulate *New();
    vtkTypeMacro(zelImageAccumulate, vtkImageAccumulate);

    // The voxels per value (65536 entries) of an unsigned short image, already
    // known to the caller: while the input is that image with the same scalars,
    // neither modified since, and the whole of it is binned, updates bin these
    // counts instead of counting the voxels again.
    void SetKnownValueCounts(vtkImageData *image, std::vector<vtkIdType> counts);

protected:
    zelImageAccumulate() = default;
    ~zelImageAccumulate() override = default;

    int RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                    vtkInformationVector *outputVector) override;

private:
    const std::vector<vtkIdType> *knownCountsFor(vtkImageData *input, const int extent[6]) const;

    vtkWeakPointer<vtkImageData> KnownCountsImage;
    vtkWeakPointer<vtkDataArray> KnownCountsArray;
    vtkMTimeType KnownImageTime = 0;
    vtkMTimeType KnownArrayTime = 0;
    std::vector<vtkIdType> KnownCounts;

    zelImageAccumulate(const zelImageAccumulate &) = delete;
    void operator=(const zelImageAccumulate &) = delete;
};

// Scalar range of a single-component 8- or 16-bit integer image, computed in
// parallel; false (range untouched) for other images, which take
// vtkImageData::GetScalarRange. Gives the same range as that call.
bool zelFastScalarRange(vtkImageData *image, double range[2]);

} // namespace TVX
