#pragma once
// The checks that stay before a non-DICOM library reader sees a file, one table
// per format (data/zelguardtable.h): each row is a case where, without the
// check, the library returns a wrong image as a success or reads or writes
// outside its buffers. Aborts, hangs and huge allocations are the file
// service's worker to contain.
#include "data/zelguardtable.h"

#include <string>
#include <vector>

namespace TVX {

// The refusals of zelTiffGuardPasses, zelNiftiGuardPasses, of the MetaImage header check before metaio
// reads a header (readVolumeFileImage), and of plyFileIsSound.
const std::vector<zelGuardRule> &zelTiffGuardRules();
const std::vector<zelGuardRule> &zelNiftiGuardRules();
const std::vector<zelGuardRule> &zelMetaImageGuardRules();
const std::vector<zelGuardRule> &zelPlyGuardRules();
// The image-stack road's check of each PNG slice (zelPngGuardPasses), as one rule.
const std::vector<zelGuardRule> &zelPngGuardRules();

// True when a file does not start with a TIFF signature (classic or BigTIFF), or
// ITK's TIFF reader takes it without reading past its buffers or making a wrong
// image: the entries' values lie in the file (ITK reads a cut file as fewer pages),
// text of a tag libtiff does not know ends in a NUL within its count (ITK copies
// it up to the NUL), a date holds its 19 characters (ITK copies 20 bytes), the
// tags that size a page have a known type, every page has the first one's layout
// (ITK copies each page by it) and full images (subfile type 0 or none) come
// without pages of another subfile type, and pages of type 0 without pages of
// none (ITK counts the slices by the one and reads the other). On failure
// `reason` says why. Our own LSM reader (libtiff directly) needs none of this.
bool zelTiffGuardPasses(const std::string &path, std::string *reason = nullptr);

// True when a file is no NIfTI header (niftilib's magic at byte 344, or the
// second version's at byte 4), or the quaternion its qform code puts in use is
// finite: ITK orients the volume by it and reads a NaN rotation as a success with
// the voxels out of their order. Values of a code 0 niftilib leaves alone; the
// affine and the voxel sizes ITK aborts on in the worker. On failure `reason`
// says why.
bool zelNiftiGuardPasses(const std::string &path, std::string *reason = nullptr);

// False, with a reason, when a compressed array of a VTK XML image file (appended,
// raw or base64, or inline binary) has a compression header that does not fit:
// block count, block size and last block size that do not add up to the array's
// bytes (or that index blocks it lacks), or block sizes and compressed sizes the
// file has no bytes for. The check of our own written .vti files; true for every
// other file, compressed or not.
bool zelVtiCompressionHeadersFit(const std::string &path, std::string *reason = nullptr);

// True when a file does not start with the PNG signature, or libpng can read its
// header: the chunks up to the first image-data chunk lie inside the file with
// valid types and lengths, the header chunk first with fields libpng accepts, the
// critical chunks known, once each and with matching checksums, and a palette
// image has its palette. The image-stack road names such a slice in its refusal
// (left out, the stack would close over it); the single-file road leaves the
// file to libpng in the worker. On failure `reason` says why.
bool zelPngGuardPasses(const std::string &path, std::string *reason = nullptr);

} // namespace TVX
