#pragma once
// Zeiss LSM files read with libtiff. The microscope writes every full-resolution
// page followed by a reduced thumbnail; ITK's TIFF reader cannot leave those out,
// so the pages are walked here and only the full ones become slices.
#include <string>
#include <vector>

class vtkImageData;

namespace TVX {

// Reads the full pages (those without the reduced-image bit in NewSubfileType)
// of a TIFF/LSM file into one volume of the file's sample type (unsigned 8 or
// 16 bits, or 32-bit float), one slice per page in file order, with the voxel
// sizes of the CZ_LSMINFO block (tag 34412, metres, read as millimetres; unit
// spacing without one) and origin
// 0. A new image (one reference, the caller's), or null with `reason` set: a page
// of another size or layout than the first full one, more channels than one, a
// strip or tile outside the file, more pages or voxels than allowed. Nothing is
// written to standard error; libtiff's warnings go to `warnings` when given.
// A time series (DimensionTime of CZ_LSMINFO above 1) gives its first time point,
// the first DimensionZ full pages; a file whose full pages are not DimensionZ x
// DimensionTime is refused. `line` gets the user's Information line: the time
// points left out, or the reason of a refusal that has one.
vtkImageData *zelReadLsmFile(const std::string &path, std::string &reason,
                             std::vector<std::string> *warnings = nullptr, std::string *line = nullptr);

// Rewrites the voxel sizes of a written LSM file's CZ_LSMINFO block (first
// directory) as metres, Zeiss's unit, from a spacing in millimetres: ITK's
// writer stores the spacing as it is. False, with `reason`, when the file holds
// no such block.
bool zelLsmStoreVoxelSizes(const std::string &path, const double spacing[3], std::string &reason);

} // namespace TVX
