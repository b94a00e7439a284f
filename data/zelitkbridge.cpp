/*
 * Carries one-component voxel volumes between ITK and VTK in both directions. Going to VTK,
 * itkImageToVtk checks the region, sets the geometry and asks takeOverBuffer to hand the pixel
 * memory across; when that returns null, it allocates scalars and fills them through copyBuffer.
 * Going to ITK, vtkToItk checks type, components, extent and tuple count and then copies, so the
 * two images share no memory. ITK and standard exceptions end in a null result either way.
 */
#include "data/zelitkbridge.h"

#include "data/zelvoxelsource.h"

// The precompiled Qt headers define `emit`, which TBB's headers use as a name.
#undef emit

#include <itkImage.h>
#include <itkImageRegion.h>
#include <vtkAOSDataArrayTemplate.h>
#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>
#include <vtkType.h>
#include <vtkTypeTraits.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <type_traits>

namespace TVX {

template <class T>
int zelVtkScalarTypeOf();

namespace {

// The name vtkImageData::AllocateScalars gives, so both roads look alike.
constexpr const char *scalarsName = "ImageScalars";

// Large buffers are copied in parallel chunks: the first touch of the fresh
// destination pages dominates, and it spreads over the threads as well.
void copyBuffer(void *to, const void *from, size_t bytes)
{
    constexpr size_t chunk = size_t(8) << 20;
    // Below 32 MiB (four chunks of 8 MiB) a single memcpy does the work and no threads are
    // started.
    if (bytes < 4 * chunk) {
        std::memcpy(to, from, bytes);
        return;
    }
    // Rounded up so that a remainder gets its own chunk: 33 MiB gives 5 chunks, and the last one
    // copies min(8, 33 - 32) = 1 MiB. The chunks don't overlap, so the threads need no locking.
    const vtkIdType chunks = vtkIdType((bytes + chunk - 1) / chunk);
    vtkSMPTools::For(0, chunks, 1, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end; ++c) {
            const size_t at = size_t(c) * chunk;
            std::memcpy(static_cast<char *>(to) + at, static_cast<const char *>(from) + at,
                        std::min(chunk, bytes - at));
        }
    });
}

// The ITK buffer itself, when the image was the caller's alone and owned its
// memory: the container lets go of it and the VTK array frees it (ITK allocates
// with new[], VTK's delete method is delete[]). Null when it must be copied.
template <class T>
vtkSmartPointer<vtkDataArray> takeOverBuffer(itk::SmartPointer<zelItkVolume<T>> &image, size_t count)
{
    auto *container = image->GetPixelContainer();
    // A count of 1 on both image and container means nobody else can still be using the memory.
    // The size must match too, because the VTK array is told it holds exactly count values.
    if (image->GetReferenceCount() != 1 || !container || container->GetReferenceCount() != 1
        || !container->GetContainerManageMemory() || container->Size() != count
        || container->GetImportPointer() != image->GetBufferPointer())
        return nullptr;
    // Take adopts the reference CreateDataArray returns, so an early return frees the array. The
    // image is still unchanged at this point, and the caller can fall back to copying.
    vtkSmartPointer<vtkDataArray> array = vtkSmartPointer<vtkDataArray>::Take(
        vtkDataArray::CreateDataArray(zelVtkScalarTypeOf<T>()));
    auto *typed = vtkAOSDataArrayTemplate<T>::FastDownCast(array);
    if (!typed)
        return nullptr;
    T *memory = container->GetImportPointer();
    // Must come before the image is released below: otherwise the container would free the memory
    // the VTK array now uses.
    container->SetContainerManageMemory(false);
    typed->SetNumberOfComponents(1);
    // Memory of the voxel source (a worker's memfd) goes back to it.
    if (const zelVoxelFree release = zelVoxelFreeOf(memory)) {
        // The 0 (save flag) lets VTK free the memory. The free function is set after SetArray
        // because that call installs one of its own.
        typed->SetArray(memory, vtkIdType(count), 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
        typed->SetArrayFreeFunction(release);
    } else {
        typed->SetArray(memory, vtkIdType(count), 0, vtkAbstractArray::VTK_DATA_ARRAY_DELETE);
    }
    typed->SetName(scalarsName);
    // Drops the last reference; image and container go, the voxels stay with the array.
    image = nullptr;
    return array;
}

} // namespace

template <class T>
int zelVtkScalarTypeOf()
{
    // The code follows the exact C++ type: char gives VTK_CHAR, which differs from VTK_SIGNED_CHAR
    // even where char is signed. vtkToItk allows for that.
    return vtkTypeTraits<T>::VTK_TYPE_ID;
}

template <class T>
vtkImageData *itkImageToVtk(itk::SmartPointer<zelItkVolume<T>> &&image)
{
    // Moving the reference into a local releases it on every way out, and keeps the caller's
    // pointer from counting as a second owner in takeOverBuffer.
    itk::SmartPointer<zelItkVolume<T>> held = std::move(image);
    image = nullptr;
    if (!held)
        return nullptr;
    vtkImageData *out = nullptr;
    try {
        const auto region = held->GetBufferedRegion();
        const auto index = region.GetIndex();
        const auto size = region.GetSize();
        // VTK extents are ints with inclusive ends: index -10 with size 512 becomes -10..501. A
        // size of 0 is refused, as its end would lie before its start.
        for (unsigned i = 0; i < 3; ++i) {
            if (size[i] < 1 || size[i] > size_t(VTK_INT_MAX) || index[i] < VTK_INT_MIN
                || index[i] + itk::OffsetValueType(size[i]) - 1 > VTK_INT_MAX)
                throw std::length_error("image region does not fit a VTK extent");
        }
        out = vtkImageData::New();
        out->SetExtent(int(index[0]), int(index[0] + size[0] - 1), int(index[1]),
                       int(index[1] + size[1] - 1), int(index[2]), int(index[2] + size[2] - 1));
        const auto spacing = held->GetSpacing();
        const auto origin = held->GetOrigin();
        // Both libraries place index i at origin + i * spacing (absolute indices).
        out->SetSpacing(spacing[0], spacing[1], spacing[2]);
        out->SetOrigin(origin[0], origin[1], origin[2]);
        // Widened before multiplying: 2048 x 2048 x 1024 voxels are 4294967296, one more than 32
        // bits can hold.
        const size_t count = size_t(size[0]) * size[1] * size[2];
        // After a successful takeover held is null, so nothing below may use it. SetScalars adds
        // its own reference, and out keeps the array once taken goes out of scope.
        if (vtkSmartPointer<vtkDataArray> taken = takeOverBuffer<T>(held, count)) {
            out->GetPointData()->SetScalars(taken);
        } else {
            out->AllocateScalars(zelVtkScalarTypeOf<T>(), 1);
            copyBuffer(out->GetScalarPointer(), held->GetBufferPointer(), count * sizeof(T));
        }
        out->Modified();
    } catch (const itk::ExceptionObject &e) {
        // itk::ExceptionObject derives from std::exception, so its handler has to stand first.
        std::cerr << "Error in ITK to VTK conversion: " << e << std::endl;
        if (out)
            out->Delete();
        out = nullptr;
    } catch (const std::exception &e) {
        std::cerr << "Error in ITK to VTK conversion: " << e.what() << std::endl;
        if (out)
            out->Delete();
        out = nullptr;
    }
    return out;
}

template <class T>
itk::SmartPointer<zelItkVolume<T>> vtkToItk(vtkImageData *image)
{
    if (!image || !image->GetPointData() || !image->GetPointData()->GetScalars())
        return nullptr;
    // Besides the exact match, a VTK_SIGNED_CHAR array is accepted for char where char is signed,
    // since the bytes mean the same.
    if (image->GetScalarType() != zelVtkScalarTypeOf<T>() && !(sizeof(T) == 1 && std::is_signed<T>::value
            && image->GetScalarType() == VTK_SIGNED_CHAR))
        return nullptr;
    if (image->GetNumberOfScalarComponents() != 1)
        return nullptr;
    try {
        int extent[6];
        image->GetExtent(extent);
        typename zelItkVolume<T>::IndexType index;
        typename zelItkVolume<T>::SizeType size;
        for (unsigned i = 0; i < 3; ++i) {
            // VTK marks an empty image by an end below its start, such as 0..-1.
            if (extent[2 * i + 1] < extent[2 * i])
                return nullptr;
            index[i] = extent[2 * i];
            // Both ends count: -10..501 gives 511 + 1 = 512. The start index is kept, so a voxel
            // has the same index on both sides.
            size[i] = size_t(extent[2 * i + 1] - extent[2 * i]) + 1;
        }
        const size_t count = size_t(size[0]) * size[1] * size[2];
        // The copy below reads count values, so the scalars must hold exactly as many as the
        // extent promises.
        if (vtkIdType(count) != image->GetPointData()->GetScalars()->GetNumberOfTuples())
            return nullptr;
        auto out = zelItkVolume<T>::New();
        // Allocate sizes the buffer from this region, so the region has to be set first.
        out->SetRegions(typename zelItkVolume<T>::RegionType(index, size));
        const double *spacing = image->GetSpacing();
        const double *origin = image->GetOrigin();
        out->SetSpacing(spacing);
        out->SetOrigin(origin);
        out->Allocate();
        copyBuffer(out->GetBufferPointer(), image->GetScalarPointer(), count * sizeof(T));
        return out;
    } catch (const itk::ExceptionObject &) {
        // Unlike the other direction, failures here print nothing; null is the only sign.
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

#define ZEL_BRIDGE_INSTANCE(T)                                                                     \
    template int zelVtkScalarTypeOf<T>();                                                         \
    template vtkImageData *itkImageToVtk<T>(itk::SmartPointer<zelItkVolume<T>> &&);               \
    template itk::SmartPointer<zelItkVolume<T>> vtkToItk<T>(vtkImageData *);

// The template bodies live in this source file, so other pixel types would compile against the
// header but fail to link until added here.
ZEL_BRIDGE_INSTANCE(char)
ZEL_BRIDGE_INSTANCE(unsigned char)
ZEL_BRIDGE_INSTANCE(short)
ZEL_BRIDGE_INSTANCE(unsigned short)
ZEL_BRIDGE_INSTANCE(int)
ZEL_BRIDGE_INSTANCE(unsigned int)
ZEL_BRIDGE_INSTANCE(float)
ZEL_BRIDGE_INSTANCE(double)

} // namespace TVX
