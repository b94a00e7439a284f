/*
 * Writes an 8-bit image as PNG through a write target that is abandoned when the writer fails and
 * verified otherwise.
 */
#include "data/zelpngwriter.h"

#include "data/zelfilecheck.h"

#include <vtkImageData.h>
#include <vtkPNGWriter.h>
#include <vtkSmartPointer.h>

namespace TVX {

bool writePngImage(const std::string &path, vtkImageData *image)
{
    if (path.empty() || !image || image->GetNumberOfPoints() <= 0 || image->GetScalarType() != VTK_UNSIGNED_CHAR)
        return false;
    zelWriteTarget target(path);
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(image);
    writer->Write();
    // Write returns nothing, so the error code is the writer's only sign of failure.
    if (writer->GetErrorCode() != 0) {
        target.abandon();
        return false;
    }
    return target.verify();
}

} // namespace TVX
