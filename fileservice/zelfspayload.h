#pragma once
// Bulk data across the process boundary: voxels and mesh arrays travel in sealed
// memfds (size fixed, contents writable), the record holds their shape. The taking
// side checks the seals and the shape against the memfd before it maps anything,
// and maps shared, so the voxels are never copied on the way.
#include "fileservice/zelfsrecord.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkImageData;
class vtkPolyData;

namespace TVX {

// A new memfd of `bytes`, mapped shared read-write at *mapping; -1 with the reason.
int zelFsCreateMemfd(const char *name, std::int64_t bytes, void **mapping, std::string &why);
// Seals the size (not the contents: a write seal would force copy-on-write maps).
bool zelFsSealSize(int fd, std::string &why);
// Maps a sealed memfd of exactly `bytes` shared read-write, registered so that
// zelFsUnmap (VTK's free function for the array) knows its length. Null with the reason.
void *zelFsMapSealed(int fd, std::int64_t bytes, std::string &why);
// Unmaps what zelFsMapSealed mapped; anything else goes to free().
void zelFsUnmap(void *mapping);
// Mappings zelFsMapSealed made that are still mapped (tests).
std::size_t zelFsLiveMappings();

// In a worker: the voxel buffers the readers allocate become memfds of their own
// (data/zelvoxelsource.h), which zelFsPutImage then passes without a copy.
void zelFsUseMemfdVoxels();

// The image's scalars into a sealed memfd and its shape into the record: the
// memfd they already lie in when they fill one of the worker's, else one copy.
// Readers that fill the source's memory: ITK's file reader (NRRD, Analyze/NIfTI,
// GIPL, in every voxel type), VTK's MetaImage reader and the parallel DICOM pass.
// Those that allocate their own output are copied once: VTK's XML (.vti) reader,
// the LSM reader, ITK's series reader (stacks, and DICOM outside the parallel
// pass), raw volumes, and a reorientation that permutes axes.

bool zelFsPutImage(vtkImageData *image, zelFsRecord &record, std::vector<int> &fds, std::string &why);
// The image a record and its memfd describe, the voxels in the mapping (no copy),
// or null with the reason: shape, type and size must agree, the voxel bytes stay
// within `budgetBytes`, and spacing, origin and extent within what a picture can be
// placed by (1e-9 to 1e9 mm). Takes the descriptors (closes them).
vtkSmartPointer<vtkImageData> zelFsTakeImage(const zelFsRecord &record, std::vector<int> &fds,
                                             std::int64_t budgetBytes, std::string &why);

// A mesh's points, normals and cells into one sealed memfd.
bool zelFsPutMesh(vtkPolyData *mesh, zelFsRecord &record, std::vector<int> &fds, std::string &why);
// The mesh back, or null with the reason. The arrays are copied out of the mapping
// once and checked in the copy (every cell index against the point count), so a
// memfd that another process still writes cannot change what was checked.
vtkSmartPointer<vtkPolyData> zelFsTakeMesh(const zelFsRecord &record, std::vector<int> &fds, std::string &why);

// Plain bytes (a page to parse, a model that comes back) in a sealed memfd.
bool zelFsPutBytes(const std::string &bytes, zelFsRecord &record, std::vector<int> &fds, std::string &why);
// The bytes back, at most maxBytes of them; false with the reason.
bool zelFsTakeBytes(const zelFsRecord &record, std::vector<int> &fds, std::int64_t maxBytes, std::string &bytes,
                    std::string &why);

} // namespace TVX
