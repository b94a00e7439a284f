#pragma once
// Checks made on a file's header before any voxel is allocated or any library
// reader sees the file.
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

// False, with a reason, when a compressed array of a VTK XML image file (appended,
// raw or base64, or inline binary) has a compression header VTK's reader cannot
// take: block count, block size and last block size that do not add up to the
// array's bytes (or that make the reader index blocks it lacks), or block sizes
// and compressed sizes the file has no bytes for. The reader trusts them all and
// allocates by them. True for every other file, compressed or not.
bool zelVtiCompressionHeadersFit(const std::string &path, std::string *reason = nullptr);

// True when a file does not start with the PNG signature, or libpng can read its
// header without aborting: ITK's PNG reader reads the header with no error handler
// of its own, so a damaged chunk before the image data ends the process. The chunks
// up to the first image-data chunk must lie inside the file with valid types and
// lengths, the header chunk first with fields libpng accepts, the critical chunks
// known, once each and with matching checksums, and a palette image must have its
// palette. The image data themselves ITK reads safely. On failure `reason` says why.
bool zelPngGuardPasses(const std::string &path, std::string *reason = nullptr);

// True when a file is no NIfTI-1 or Analyze 7.5 header (no NIfTI magic at byte
// 344 and its first four bytes not 348 in either byte order), or its voxel sizes and, for NIfTI, its quaternion,
// offsets and affine rows are finite: ITK orthonormalises the orientation while it
// reads the header and aborts on any other value. On failure `reason` says why.
bool zelNiftiGuardPasses(const std::string &path, std::string *reason = nullptr);

// True when a file does not start with a TIFF signature (classic or BigTIFF), or
// every entry of every directory in its chain keeps its values inside the file and
// every text entry ends in a NUL within its count: libtiff allocates an entry's
// values by its count before it reads them, ITK reads unknown text tags up to their
// NUL, and it lets libtiff look at every file whose reader it is choosing. The
// chain is followed until it ends or leaves the file; a chain that loops is
// refused (ITK's libtiff counts its directories without end). Every directory has
// the first one's size, bits and samples per pixel, planar configuration and
// tiles (ITK lays the volume out by the first and copies each page's rows by that
// layout), and full images (subfile type 0 or none) come without pages of another
// subfile type (ITK counts the slices by the one, reads the other). On failure
// `reason` says why. `forItk` false: the file goes to our own libtiff reader
// (zelReadLsmFile), which picks the full pages and checks their layout itself, so
// the two rules about pages and subfile types are left out.
bool zelTiffGuardPasses(const std::string &path, std::string *reason = nullptr, bool forItk = true);

} // namespace TVX
