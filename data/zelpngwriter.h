#pragma once
// A picture (8-bit RGB or grey, as a screen grab gives it) written as one PNG file.
#include <string>

class vtkImageData;

namespace TVX {

// False for an empty path, an image without pixels or a write the writer reports
// as failed; an old file at the path is kept then.
bool writePngImage(const std::string &path, vtkImageData *image);

} // namespace TVX
