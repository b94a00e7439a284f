#pragma once
// What a slice view draws: the pixels of its image, on the next render or as last
// rendered, for tests that tell a drawn slice from a black or stale view.
#include "tests/views/renderedpixels.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace viewpixels {

// The picture the view shows now, without rendering it again.
inline std::vector<unsigned char> shownPixels(TVX::zelSliceWindow *view)
{
    vtkNew<vtkWindowToImageFilter> filter;
    filter->SetInput(view->renderWindow());
    filter->SetInputBufferTypeToRGB();
    filter->ReadFrontBufferOff();
    filter->ShouldRerenderOff();
    filter->Update();
    vtkImageData *image = filter->GetOutput();
    const auto *p = static_cast<const unsigned char *>(image->GetScalarPointer());
    return std::vector<unsigned char>(p, p + 3 * image->GetNumberOfPoints());
}

// Pixels in the middle of a view that differ from its background: the image, not the
// corner texts or the scalar bar. Rendered first.
inline int imagePixels(TVX::zelSliceWindow *view)
{
    const std::vector<unsigned char> rgb = qvtest::renderedPixels(*view);
    const int *size = view->renderWindow()->GetSize();
    const int width = size[0], height = size[1];
    double bg[3];
    view->viewer->GetRenderer()->GetBackground(bg);
    int count = 0;
    for (int y = height * 3 / 10; y < height * 7 / 10; ++y)
        for (int x = width * 3 / 10; x < width * 7 / 10; ++x) {
            const unsigned char *p = &rgb[3 * (size_t(y) * width + x)];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(std::lround(bg[c] * 255))) > 8) {
                    ++count;
                    break;
                }
        }
    return count;
}

} // namespace viewpixels
