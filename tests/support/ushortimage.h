/*
 * Builds a one-component unsigned short volume in memory, calling f once per voxel. The single
 * pass fills the buffer with x fastest, then y, then z, as VTK lays out scalars.
 */
#pragma once
// Unsigned 16-bit test volumes whose voxel (x, y, z) is f(x, y, z).
#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <functional>

namespace qvtest {

inline vtkSmartPointer<vtkImageData> ushortImage(int nx, int ny, int nz, const std::function<int(int, int, int)> &f,
                                                 std::array<double, 3> spacing = {1, 1, 1},
                                                 std::array<double, 3> origin = {0, 0, 0})
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(nx, ny, nz);
    img->SetSpacing(spacing.data());
    img->SetOrigin(origin.data());
    // Comes after SetDimensions, which gives it the buffer's size.
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    // In a 4x3 slice, voxel (1, 2, 0) lands at index 1 + 2*4 = 9.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *p++ = static_cast<unsigned short>(f(x, y, z));
    return img;
}

} // namespace qvtest
