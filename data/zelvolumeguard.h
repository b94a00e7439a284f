#pragma once
// Checks made on a file's header before any voxel is allocated or any library
// reader sees the file.
#include <cstdint>
#include <string>

namespace TVX {

struct zelVoxelBudget
{
    enum Refusal
    {
        Fits,
        BadDimension, // or no voxel type
        Overflow,
        OverMemory
    };
    Refusal refusal = Fits;
    std::int64_t voxels = 0;     // set as well when the voxels exceed memory
    std::int64_t fileBytes = 0;  // voxels x components x component size
    std::int64_t totalBytes = 0; // fileBytes plus the 16-bit copy
};

// False, with a reason naming the figures, when a dimension is < 1, the counts
// overflow 64 bits, or the voxels plus their 16-bit copy exceed physical memory.
bool zelCheckVoxelBudget(const std::int64_t dims[3], int components, int componentBytes,
                         zelVoxelBudget &budget, std::string &reason);

// The Information line for a file of that name that the check refused for its
// sizes ("... describes sizes whose product overflows", "... describes <n> voxels,
// more than this computer's memory holds"); "" for the other refusals.
std::string zelVoxelBudgetLine(const std::string &fileName, const zelVoxelBudget &budget);

// Byte size of a VTK scalar type (0 for an unknown one).
int zelVtkScalarSize(int vtkScalarType);

// vox_offset of an Analyze 7.5 / NIfTI-1 pair header, 0 when unreadable.
std::int64_t zelAnalyzeVoxelOffset(const std::string &headerPath);

// False, with a reason, for the DICOM files GDCM would read to a wrong image or
// past its buffers (the rows of zelDicomGuardRules(), data/zelguarddicom.h):
// pixel data the file's end cuts, native pixel data shorter than the image, 24
// bits allocated, RLE frames whose header does not frame their segments, a JPEG
// 2000 codestream of another size than the image, or one whose marker lengths
// take GDCM's lossless test past its data. True for every other file, DICOM or
// not: what else a damaged file does to GDCM is the file service's worker to
// contain.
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
// its rows, columns, samples, frames and bits allocated need: GDCM's raw decoder
// copies the image's size from them, past their end.
bool zelDicomPixelDataShort(const std::string &path);

} // namespace TVX
