#pragma once
// Checks made on a file's header before any voxel is allocated or any library
// reader (or GDCM, which aborts on some damaged files) sees the file.
#include <cstdint>
#include <string>

namespace TVX {

struct zelVoxelBudget
{
    std::int64_t voxels = 0;
    std::int64_t fileBytes = 0;  // voxels x components x component size
    std::int64_t totalBytes = 0; // fileBytes plus the 16-bit copy
};

// False, with a reason naming the figures, when a dimension is < 1, the counts
// overflow 64 bits, or the voxels plus their 16-bit copy exceed physical memory.
bool zelCheckVoxelBudget(const std::int64_t dims[3], int components, int componentBytes,
                         zelVoxelBudget &budget, std::string &reason);

// Byte size of a VTK scalar type (0 for an unknown one).
int zelVtkScalarSize(int vtkScalarType);

// vox_offset of an Analyze 7.5 / NIfTI-1 pair header, 0 when unreadable.
std::int64_t zelAnalyzeVoxelOffset(const std::string &headerPath);

// True when a file either does not look like DICOM ("DICM" at byte 128, or a first
// tag in group 0002 or 0008) or GDCM can read it without aborting or allocating by
// a length the file does not hold: its file-meta elements have standard value
// representations and lie inside the file, the pixel-data element (7FE0,0010) is
// whole, every element of the data set (nested ones too, and those after the pixel
// data) lies inside the file with a value representation where the syntax is
// explicit, native pixel data hold the image the header describes, samples per
// pixel are 1, 3 or 4, a recognition code (0008,0010) is one GDCM takes, a
// file without a file-meta group has bits allocated, no explicit VR element has
// a value GDCM's read asserts on (undefined length but for SQ and UN, and OB or
// OW under the Pixel Data tag; a sequence under that tag), and a grid frame
// offset vector comes with a number of frames. For the deflated transfer
// syntax only the meta group is walked. On failure `reason` says why.
bool zelDicomGuardPasses(const std::string &path, std::string *reason = nullptr);

// Text of a top-level data-set element of a DICOM file (trailing blanks and NULs
// removed), read by our own walk of the element headers so damaged files are
// safe to ask; "" when the file is no DICOM, the element is missing or cut, or
// the transfer syntax is deflated or big endian.
std::string zelDicomTagText(const std::string &path, std::uint16_t group, std::uint16_t element);

// The transfer syntax UID of a DICOM file's meta group, up to its NUL, read by our
// own walk; "" when the file is no DICOM, has no meta group or a damaged one.
std::string zelDicomTransferSyntax(const std::string &path);

// True when a file's native (not encapsulated) pixel data holds fewer bytes than
// its rows, columns, samples, frames and bits allocated need: GDCM reads such a
// file and leaves the rest of the image undefined.
bool zelDicomPixelDataShort(const std::string &path);

} // namespace TVX
