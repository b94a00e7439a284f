#pragma once
// Histogram and statistics of an image, binned in parallel. For single-component
// input without a stencil it gives the stock vtkImageAccumulate's voxel count, Min,
// Max, Mean and StandardDeviation and its bin counts, except that with IgnoreZero on
// zero voxels stay out of the bins too (the stock filter drops them from the
// statistics only). Anything else goes to the stock code.
#include <vtkImageAccumulate.h>

namespace TVX {

class zelImageAccumulate : public vtkImageAccumulate
{
public:
    static zelImageAccumulate *New();
    vtkTypeMacro(zelImageAccumulate, vtkImageAccumulate);

protected:
    zelImageAccumulate() = default;
    ~zelImageAccumulate() override = default;

    int RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                    vtkInformationVector *outputVector) override;

private:
    zelImageAccumulate(const zelImageAccumulate &) = delete;
    void operator=(const zelImageAccumulate &) = delete;
};

} // namespace TVX
