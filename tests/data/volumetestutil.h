/*
 * Makes small VTK images from a formula, reads whole files and converts Qt strings to UTF-8 for
 * the volume tests.
 */
#pragma once
// Small fixtures shared by the volume tests.
#include "testsupport.h"

#include <vtkImageData.h>
#include <vtkSmartPointer.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace voltest {

// An image of the given VTK scalar type whose voxels are filled by `value(i)`.
template <class T, class F>
vtkSmartPointer<vtkImageData> makeImage(int type, int nx, int ny, int nz, F value,
                                        const double spacing[3] = nullptr, const double origin[3] = nullptr)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(nx, ny, nz);
    if (spacing)
        image->SetSpacing(spacing[0], spacing[1], spacing[2]);
    if (origin)
        image->SetOrigin(origin[0], origin[1], origin[2]);
    image->AllocateScalars(type, 1);
    // T has to be the C++ type that belongs to `type`, because the buffer is sized by one and
    // written through the other.
    T *p = static_cast<T *>(image->GetScalarPointer());
    // Widened before the product is formed, which could overflow an int. The index i runs along x
    // fastest.
    const std::int64_t n = std::int64_t(nx) * ny * nz;
    for (std::int64_t i = 0; i < n; ++i)
        p[i] = T(value(i));
    return image;
}

using qvtest::writeBytes;

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::string u8(const QString &s)
{
    return s.toUtf8().toStdString();
}

} // namespace voltest
