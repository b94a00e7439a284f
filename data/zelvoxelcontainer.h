#pragma once
// An ITK pixel container whose buffer comes from the process's voxel source
// (data/zelvoxelsource.h) when one is installed, else from the heap as usual.
// Set on an image before Allocate (or on a reader's output as it allocates), so a
// reader fills the source's memory itself.
#include "data/zelvoxelsource.h"

#include <itkImageFileReader.h>
#include <itkImportImageContainer.h>

namespace TVX {

template <class T>
class zelVoxelContainer : public itk::ImportImageContainer<itk::SizeValueType, T>
{
public:
    using Self = zelVoxelContainer;
    using Superclass = itk::ImportImageContainer<itk::SizeValueType, T>;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    itkNewMacro(Self);
    itkTypeMacro(zelVoxelContainer, ImportImageContainer);

protected:
    zelVoxelContainer() = default;
    // The base destructor would free with delete[]: the source's memory goes here.
    ~zelVoxelContainer() override { DeallocateManagedMemory(); }

    T *AllocateElements(itk::SizeValueType size, bool useDefaultConstructor) const override
    {
        // The source's memory is zero-filled, as value-initialised elements are.
        if (void *memory = zelAllocateSourceVoxels(std::int64_t(size) * std::int64_t(sizeof(T))))
            return static_cast<T *>(memory);
        return Superclass::AllocateElements(size, useDefaultConstructor);
    }

    void DeallocateManagedMemory() override
    {
        T *memory = this->GetImportPointer();
        if (memory && this->GetContainerManageMemory()) {
            if (const zelVoxelFree release = zelVoxelFreeOf(memory)) {
                release(memory);
                this->SetImportPointer(nullptr);
                this->SetCapacity(0);
                this->SetSize(0);
                return;
            }
        }
        Superclass::DeallocateManagedMemory();
    }
};

// ITK's file reader, its output's buffer from the voxel source: the image IO reads
// into it directly (a type conversion still goes through the reader's own buffer).
template <class TImage>
class zelVoxelSourceReader : public itk::ImageFileReader<TImage>
{
public:
    using Self = zelVoxelSourceReader;
    using Superclass = itk::ImageFileReader<TImage>;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(zelVoxelSourceReader, ImageFileReader);

protected:
    zelVoxelSourceReader() = default;
    void GenerateData() override
    {
        // After the pipeline's Initialize (which gives the output a fresh container).
        this->GetOutput()->SetPixelContainer(zelVoxelContainer<typename TImage::PixelType>::New());
        Superclass::GenerateData();
    }
};

} // namespace TVX
