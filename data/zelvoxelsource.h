#pragma once
// Where the buffers the readers fill come from: the heap, unless the process
// installs a source of its own. The file service's worker does, so the voxels a
// reader writes are already in the memfd that is handed on, not copied there.
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>

class vtkDataArray;
class vtkMetaImageReader;

namespace TVX {

struct zelVoxelSource
{
    void *(*allocate)(std::int64_t bytes); // zero-filled memory, or null
    void (*release)(void *memory);         // also the free function of VTK arrays
    bool (*owns)(const void *memory);      // memory this source gave out (its start)
};

// Installs `source` for the whole process (null: the heap again).
void zelSetVoxelSource(const zelVoxelSource *source);
bool zelHaveVoxelSource();

// Memory of the source, null without a source or when it has none to give.
void *zelAllocateSourceVoxels(std::int64_t bytes);
// The source's release when it gave out `memory`, else null.
using zelVoxelFree = void (*)(void *);
zelVoxelFree zelVoxelFreeOf(const void *memory);

// A VTK array of `type` with `components` x `tuples` values in the source's memory,
// freed by the source; null without a source or memory.
vtkSmartPointer<vtkDataArray> zelNewSourceVoxelArray(int type, int components, std::int64_t tuples);

// VTK's MetaImage reader, its output's scalars from the voxel source (metaio reads
// into them directly); the plain reader without a source.
vtkSmartPointer<vtkMetaImageReader> zelNewMetaImageReader();

} // namespace TVX
