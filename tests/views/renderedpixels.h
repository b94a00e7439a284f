#pragma once
// A view's picture as the next render draws it: RGB bytes, bottom row first.
#include "platform/zelqrenderview.h"

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkWindowToImageFilter.h>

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

} // namespace qvtest
