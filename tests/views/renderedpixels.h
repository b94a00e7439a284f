#pragma once
// A view's picture as the next render draws it (RGB bytes, bottom row first), and how
// far two pictures differ.
#include "platform/zelqrenderview.h"

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qvtest {

inline std::vector<unsigned char> renderedPixels(TVX::zelQRenderView &view)
{
    view.forceRender();
    vtkNew<vtkWindowToImageFilter> filter;
    filter->SetInput(view.renderWindow());
    filter->SetInputBufferTypeToRGB();
    filter->ReadFrontBufferOff();
    filter->Update();
    vtkImageData *image = filter->GetOutput();
    const auto *p = static_cast<const unsigned char *>(image->GetScalarPointer());
    return std::vector<unsigned char>(p, p + 3 * image->GetNumberOfPoints());
}

// The largest difference of one byte between two pictures; 256 when their sizes differ.
inline int largestDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

} // namespace qvtest
