/*
 * Routes voxel buffers to one process-wide source and wraps them as VTK arrays that the source
 * itself frees. A reader about to allocate its output asks for such an array, which takes memory
 * from the source and then looks up the matching release function. Null at any stage leaves the
 * usual heap allocation in charge. The installed source is the only shared state, and the reader's
 * class is chosen when it is made, so install the source first.
 */
#include "data/zelvoxelsource.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkMetaImageReader.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace TVX {

namespace {
std::atomic<const zelVoxelSource *> g_source{nullptr};

// AllocateScalars keeps scalars of the right type it alone holds: put the source's
// array there first and the reader reads into it.
class SourceMetaImageReader : public vtkMetaImageReader
{
public:
    static SourceMetaImageReader *New();
    vtkTypeMacro(SourceMetaImageReader, vtkMetaImageReader);

protected:
    vtkImageData *AllocateOutputData(vtkDataObject *output, vtkInformation *outInfo) override
    {
        vtkImageData *image = vtkImageData::SafeDownCast(output);
        int extent[6];
        if (image && outInfo && outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT())) {
            outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), extent);
            std::int64_t tuples = 1;
            // Extents include both ends: 0..511 counts 512. An empty one, 0..-1, counts 0, and no
            // source array is made.
            for (int i = 0; i < 3; ++i)
                tuples *= std::max<std::int64_t>(0, std::int64_t(extent[2 * i + 1]) - extent[2 * i] + 1);
            if (vtkSmartPointer<vtkDataArray> scalars = zelNewSourceVoxelArray(
                    vtkImageData::GetScalarType(outInfo), vtkImageData::GetNumberOfScalarComponents(outInfo), tuples))
                image->GetPointData()->SetScalars(scalars);
        }
        return vtkMetaImageReader::AllocateOutputData(output, outInfo);
    }
};
vtkStandardNewMacro(SourceMetaImageReader);
} // namespace

// Only the pointer is kept, so the struct must outlive its installation. Ownership lookups ask the
// current source alone.
void zelSetVoxelSource(const zelVoxelSource *source) { g_source.store(source); }

bool zelHaveVoxelSource() { return g_source.load() != nullptr; }

void *zelAllocateSourceVoxels(std::int64_t bytes)
{
    // Loaded once, so the null test and the call see the same source.
    const zelVoxelSource *source = g_source.load();
    return source && bytes > 0 ? source->allocate(bytes) : nullptr;
}

zelVoxelFree zelVoxelFreeOf(const void *memory)
{
    const zelVoxelSource *source = g_source.load();
    return source && memory && source->owns(memory) ? source->release : nullptr;
}

vtkSmartPointer<vtkDataArray> zelNewSourceVoxelArray(int type, int components, std::int64_t tuples)
{
    if (!zelHaveVoxelSource() || components < 1 || tuples < 1)
        return nullptr;
    vtkSmartPointer<vtkDataArray> array = vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(type));
    if (!array)
        return nullptr;
    const std::int64_t size = array->GetDataTypeSize();
    // Divides the maximum because the product itself could overflow.
    if (size < 1 || tuples > std::numeric_limits<std::int64_t>::max() / components / size)
        return nullptr;
    const std::int64_t values = tuples * components;
    void *memory = zelAllocateSourceVoxels(values * size);
    const zelVoxelFree release = zelVoxelFreeOf(memory);
    if (!memory || !release)
        return nullptr;
    array->SetNumberOfComponents(components);
    // The size counts values: 10 tuples of 3 components are 30. Save flag 0 lets the array free
    // the memory, through the function set next.
    array->SetVoidArray(memory, vtkIdType(values), 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
    array->SetArrayFreeFunction(release);
    return array;
}

vtkSmartPointer<vtkMetaImageReader> zelNewMetaImageReader()
{
    if (!zelHaveVoxelSource())
        return vtkSmartPointer<vtkMetaImageReader>::New();
    return vtkSmartPointer<SourceMetaImageReader>::New();
}

} // namespace TVX
