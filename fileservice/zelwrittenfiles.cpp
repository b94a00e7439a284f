/*
 * Decides whether the files an export writer left behind are complete before they count as
 * written. Each format's check first has the set of file names matched exactly against the names
 * the target implies, then holds sizes, header fields and end markers against the volume, mesh or
 * scene that was exported. The checks build on the same few helpers for bounded reads, size
 * comparison and the one-line reason, and keep no state between calls. A check returns true for a
 * whole file; otherwise it stops at the first mismatch and leaves its line in `why`, so `why` has
 * meaning only after false.
 */
#include "fileservice/zelwrittenfiles.h"

#include "data/zelfilecheck.h"
#include "data/zelmeshcheck.h"
#include "data/zelguardformats.h"
#include "data/zelvolumeguard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace TVX {

namespace {

// At most this much of a file is read to find where its header ends.
constexpr std::int64_t kHeaderLimit = std::int64_t(1) << 20;

// Returns fewer than `count` bytes when the file ends early, and an empty string when it cannot be
// opened or the range is invalid. Callers therefore test the length of the result, or compare it
// with an expected string, before indexing into it. The whole buffer is allocated up front, so
// `count` has to be bounded by the caller.
std::string readAt(const std::string &path, std::int64_t offset, std::int64_t count)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || offset < 0 || count <= 0)
        return {};
    in.seekg(std::streamoff(offset));
    std::string bytes(size_t(count), '\0');
    in.read(&bytes[0], std::streamsize(count));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// A negative size counts as 0, which readAt answers with an empty string, so a header parser then
// simply finds nothing. A header longer than the limit is seen only up to it.
std::string readHead(const std::string &path)
{
    return readAt(path, 0, std::min(std::max<std::int64_t>(zelRegularFileSize(path), 0), kHeaderLimit));
}

// The casts are needed because std::isspace is undefined for negative char values, which bytes
// above 127 can be. Text of nothing but white space leaves `from` equal to `to` and gives an empty
// string.
std::string trimmed(const std::string &text)
{
    size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

// Returns false in every case, so that a check can set its reason and leave in one statement:
// `return fail(why, ...)`.
bool fail(std::string &why, const std::string &text)
{
    why = text;
    return false;
}

// For formats whose length is fully determined: one byte too many fails just like one too few. A
// negative size is reported as 0 bytes in the message, but compared as it is.
bool sizeIs(const std::string &path, std::int64_t expected, std::string &why)
{
    const std::int64_t size = zelRegularFileSize(path);
    if (size == expected)
        return true;
    return fail(why, zelFileNameOf(path) + " holds " + std::to_string(std::max<std::int64_t>(size, 0))
                         + " bytes where the format needs " + std::to_string(expected));
}

// For a file that may carry more after its fixed part, such as an Analyze header followed by
// extension data. Only a shorter file fails.
bool sizeAtLeast(const std::string &path, std::int64_t expected, std::string &why)
{
    const std::int64_t size = zelRegularFileSize(path);
    if (size >= expected)
        return true;
    return fail(why, zelFileNameOf(path) + " holds " + std::to_string(std::max<std::int64_t>(size, 0))
                         + " bytes where the format needs at least " + std::to_string(expected));
}

// The written files are exactly `expected` (names without folder); `paths` gets
// their full paths in that order.
bool exactlyThese(const std::vector<std::string> &files, const std::vector<std::string> &expected,
                  std::vector<std::string> &paths, std::string &why)
{
    std::set<std::string> names;
    // One folder serves for all of the files: the last one's folder is used to rebuild each full
    // path, so `files` must come from a single folder. An empty `files` fails below on the first
    // missing name, as long as `expected` names anything.
    std::string folder;
    for (const std::string &file : files) {
        names.insert(zelFileNameOf(file));
        folder = zelFolderOf(file);
    }
    const std::set<std::string> wanted(expected.begin(), expected.end());
    // Missing names are looked for before surplus ones, so a writer that used a wrong name is
    // reported by the file that is absent.
    for (const std::string &name : wanted)
        if (!names.count(name))
            return fail(why, "the file " + name + " was not written");
    for (const std::string &name : names)
        if (!wanted.count(name))
            return fail(why, "the writer made an unexpected file " + name);
    // The order is that of `expected`, not of `files` or of the sorted sets. Callers rely on it
    // when they take paths[0] as the header and paths[1] as the data.
    paths.clear();
    for (const std::string &name : expected)
        paths.push_back(folder + "/" + name);
    return true;
}

// Field lines of a MetaImage header ("Name = value"), up to ElementDataFile.
// False when the header has no such line; `end` is the offset past its line end.
bool metaHeader(const std::string &path, std::string &dataFile, std::int64_t &end, bool &compressed,
                std::int64_t &compressedSize)
{
    const std::string head = readHead(path);
    compressed = false;
    // Stays -1 when the header has no CompressedDataSize line, so that a missing size can be told
    // from a size of 0.
    compressedSize = -1;
    for (size_t at = 0; at < head.size();) {
        const size_t lineEnd = head.find('\n', at);
        // A line without its line end means that the header was cut, or that it runs past the part
        // that was read; neither can be trusted to give an offset.
        if (lineEnd == std::string::npos)
            return false;
        const std::string line = head.substr(at, lineEnd - at);
        at = lineEnd + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (name == "CompressedData")
            compressed = value == "True" || value == "true";
        else if (name == "CompressedDataSize")
            compressedSize = std::atoll(value.c_str());
        else if (name == "ElementDataFile") {
            // The search stops here because with LOCAL data the voxels start right after this
            // line. The compression fields count only if they stand before it; anything later is
            // not read.
            dataFile = value;
            end = std::int64_t(at);
            return true;
        }
    }
    return false;
}

// The file must be exactly the header plus its data. With a header ending at offset 300 and 1000
// voxel bytes it has to hold 1300 bytes; if the header says compressed with a CompressedDataSize
// of 400, it has to hold 700, and `voxels` plays no part.
bool metaImageWhole(const std::string &path, std::int64_t voxels, std::string &why)
{
    std::string dataFile;
    std::int64_t end = 0, compressedSize = -1;
    bool compressed = false;
    if (!metaHeader(path, dataFile, end, compressed, compressedSize))
        return fail(why, zelFileNameOf(path) + " ends before its ElementDataFile line");
    if (dataFile != "LOCAL")
        return fail(why, zelFileNameOf(path) + " keeps its voxels elsewhere (" + dataFile + ")");
    if (compressed)
        return compressedSize >= 0 ? sizeIs(path, end + compressedSize, why)
                                   : fail(why, zelFileNameOf(path) + " gives no compressed size");
    return sizeIs(path, end + voxels, why);
}

// A detached MetaImage header naming `dataName`, the data file exactly the voxels.
bool metaPairWhole(const std::string &header, const std::string &data, std::int64_t voxels, std::string &why)
{
    std::string dataFile;
    std::int64_t end = 0, compressedSize = -1;
    bool compressed = false;
    if (!metaHeader(header, dataFile, end, compressed, compressedSize))
        return fail(why, zelFileNameOf(header) + " ends before its ElementDataFile line");
    // The name in the header is compared without a folder, since both files move to the target
    // folder together. A header naming another file would open the wrong voxels, or none, even
    // though both files are complete.
    if (dataFile != zelFileNameOf(data))
        return fail(why, zelFileNameOf(header) + " names the data file " + dataFile + ", not " + zelFileNameOf(data));
    // Refused because the size check below compares the data file with the uncompressed voxel
    // bytes, which says nothing about compressed data.
    if (compressed)
        return fail(why, zelFileNameOf(header) + " says its voxels are compressed");
    return sizeIs(data, voxels, why);
}

// The NRRD header's fields and where it ends (past its blank line, or the file's
// end for a detached header without one).
bool nrrdHeader(const std::string &path, bool detached, std::string &encoding, std::string &dataFile,
                std::int64_t &end)
{
    const std::string head = readHead(path);
    // The magic goes on with a version digit, which is left open here. compare copes with a head
    // shorter than seven bytes: it is then unequal and the header is refused.
    if (head.compare(0, 7, "NRRD000") != 0)
        return false;
    for (size_t at = 0; at < head.size();) {
        size_t lineEnd = head.find('\n', at);
        // An attached header must reach its blank line, so an unfinished line means it was cut. A
        // detached header may end without one, and its last piece is still parsed as a line.
        if (lineEnd == std::string::npos) {
            if (!detached)
                return false;
            lineEnd = head.size();
        }
        std::string line = head.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            // `at` is one past the end when the last line had no line end, so the offset is held
            // to the bytes that were read.
            end = std::int64_t(std::min(at, head.size()));
            return true;
        }
        // Fields are written as "key: value" with a space. Comments and lines without that
        // separator, such as the magic line, are passed over. line[0] can be read because an empty
        // line has already returned above.
        const size_t colon = line.find(": ");
        if (line[0] == '#' || colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const std::string value = trimmed(line.substr(colon + 2));
        if (key == "encoding")
            encoding = value;
        else if (key == "data file" || key == "datafile")
            dataFile = value;
    }
    // Reached when the text ran out before a blank line, which only a detached header may do.
    end = std::int64_t(head.size());
    return detached;
}

// A data file field would mean the voxels lie outside this file, and any encoding but raw would
// make its length unpredictable, so both are refused before the size is compared with header end
// plus voxel bytes.
bool nrrdWhole(const std::string &path, std::int64_t voxels, std::string &why)
{
    std::string encoding, dataFile;
    std::int64_t end = 0;
    if (!nrrdHeader(path, false, encoding, dataFile, end))
        return fail(why, zelFileNameOf(path) + " ends before the blank line of its header");
    if (encoding != "raw" || !dataFile.empty())
        return fail(why, zelFileNameOf(path) + " does not hold raw voxels");
    return sizeIs(path, end + voxels, why);
}

// The byte before `end` must be a line end. Without that test a detached header cut in the middle
// of its last line would pass, because nrrdHeader accepts one that simply stops.
bool nrrdPairWhole(const std::string &header, const std::string &data, std::int64_t voxels, std::string &why)
{
    std::string encoding, dataFile;
    std::int64_t end = 0;
    if (!nrrdHeader(header, true, encoding, dataFile, end) || readAt(header, end - 1, 1) != "\n")
        return fail(why, zelFileNameOf(header) + " is not a complete NRRD header");
    if (dataFile != zelFileNameOf(data))
        return fail(why, zelFileNameOf(header) + " names the data file " + dataFile + ", not " + zelFileNameOf(data));
    if (encoding != "raw")
        return fail(why, zelFileNameOf(header) + " does not describe raw voxels");
    return sizeIs(data, voxels, why);
}

bool analyzeWhole(const std::string &header, const std::string &data, std::int64_t voxels, std::string &why)
{
    const std::string head = readAt(header, 0, 4);
    // The lengths are passed explicitly because the strings contain zero bytes, at which a plain
    // literal would end. 348 is 0x15c, so it is stored as 5c 01 00 00 in little-endian order and
    // as 00 00 01 5c in big-endian order.
    const bool little = head == std::string("\x5c\x01\x00\x00", 4), big = head == std::string("\x00\x00\x01\x5c", 4);
    if (!little && !big)
        return fail(why, zelFileNameOf(header) + " does not start with a 348-byte header size");
    // A NIfTI pair's header carries its 4-byte extension flags after the 348 bytes.
    const bool nifti = readAt(header, 344, 4) == std::string("ni1\0", 4);
    return sizeAtLeast(header, nifti ? 352 : 348, why) && sizeIs(data, voxels, why);
}

// A `size` that is zero or negative makes the first read empty and so fails at the missing tag.
// The start, the closing tag and then the compression headers are tested in that order, so a file
// cut short is reported as such before its blocks are looked at.
bool vtiWhole(const std::string &path, std::string &why)
{
    const std::int64_t size = zelRegularFileSize(path);
    const std::string head = readAt(path, 0, std::min<std::int64_t>(size, 4096));
    if (head.find("<VTKFile") == std::string::npos)
        return fail(why, zelFileNameOf(path) + " is not a VTK XML file");
    // The writer ends the file with that tag and a line end.
    const std::string tail = readAt(path, std::max<std::int64_t>(size - 64, 0), 64);
    const std::string close = "</VTKFile>\n";
    if (tail.size() < close.size() || tail.compare(tail.size() - close.size(), close.size(), close) != 0)
        return fail(why, zelFileNameOf(path) + " ends before </VTKFile>");
    std::string problem;
    if (!zelVtiCompressionHeadersFit(path, &problem))
        return fail(why, zelFileNameOf(path) + ": " + problem);
    return true;
}

// The caller makes sure that four bytes from `at` exist. The casts to uint8_t keep bytes above 127
// from being sign-extended into the higher bits. The bytes 5c 01 00 00 give 348.
std::uint32_t le32(const std::string &b, size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
        | std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The same precondition as le32, with the most significant byte first: 00 00 01 5c gives 348.
std::uint32_t be32(const std::string &b, size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16
        | std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// A series or slice image by its lower-cased extension; `width` and `height`
// (0 when not known) and the pixel bytes they make where the format shows them.
bool imageFileWhole(const std::string &path, int width, int height, int pixelBytes, std::string &why)
{
    const std::string ext = zelAsciiLower(zelLastExtension(path));
    // Widened to 64 bits before multiplying, so large slices do not overflow an int. A width or
    // height of 0 makes this 0, which turns the pixel count test off for TIFF and DICOM.
    const std::int64_t minPixelBytes = std::int64_t(width) * height * pixelBytes;
    if (ext == ".png")
        return zelPngFileWhole(path, why, width, height);
    if (ext == ".jpg" || ext == ".jpeg")
        return zelJpegFileWhole(path, why);
    if (ext == ".bmp")
        return zelBmpFileWhole(path, why);
    if (ext == ".tif" || ext == ".tiff")
        return zelTiffFileWhole(path, minPixelBytes, why);
    if (ext == ".dcm")
        return zelDicomFileWhole(path, minPixelBytes, why);
    // An extension without a check fails instead of passing, so a new image format needs its
    // branch here before it can be exported.
    return fail(why, "no check knows the image format of " + zelFileNameOf(path));
}

// Pads to five digits, 7 becoming "00007", so that names sort in slice order. The callers refuse
// more than 99999 slices, beyond which the width would grow. The buffer has room for any int with
// its sign.
std::string numbered(int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", number);
    return digits;
}

} // namespace

// The uncompressed size of the voxels alone, without any header: 100 x 100 x 50 voxels of one
// 2-byte component make 1000000 bytes.
std::int64_t zelVoxelLayout::bytes() const
{
    return dims[0] * dims[1] * dims[2] * components * bytesPerComponent;
}

// For a pair the header comes first and the data second; zelVolumeFilesWhole picks them by
// position. A ".vol" target is written as a pair as well: "a.b.vol" gives "a.b.mhd" and "a.vol",
// since the data file's name is cut at the first dot. Lower-casing keeps the extension's length,
// so `base` is right for "X.MHD" too. An unknown extension gives an empty list.
std::vector<std::string> zelVolumeFileNames(const std::string &target)
{
    const std::string name = zelFileNameOf(target);
    const std::string ext = zelAsciiLower(zelLastExtension(name));
    const std::string base = name.substr(0, name.size() - ext.size());
    if (ext == ".vol")
        return {base + ".mhd", zelNameBeforeFirstDot(name) + ".vol"};
    if (ext == ".mhd" || ext == ".nhdr")
        return {name, base + ".raw"};
    if (ext == ".hdr")
        return {name, base + ".img"};
    if (ext == ".mha" || ext == ".nrrd" || ext == ".gipl" || ext == ".lsm" || ext == ".vti")
        return {name};
    return {};
}

bool zelVolumeFilesWhole(const std::string &target, const zelVoxelLayout &layout,
                         const std::vector<std::string> &files, std::string &why)
{
    // The extensions known here and those dispatched below have to be kept in step: one added only
    // to the name list would fall through to the VTI check at the end.
    const std::vector<std::string> names = zelVolumeFileNames(target);
    if (names.empty())
        return fail(why, "no volume format has the extension of " + zelFileNameOf(target));
    std::vector<std::string> paths;
    if (!exactlyThese(files, names, paths, why))
        return false;
    // Tested before any format check, because with 0 voxel bytes a file holding nothing but a
    // header would have the right size.
    const std::int64_t voxels = layout.bytes();
    if (voxels <= 0)
        return fail(why, "the volume has no voxels");
    const std::string ext = zelAsciiLower(zelLastExtension(target));
    if (ext == ".mha")
        return metaImageWhole(paths[0], voxels, why);
    if (ext == ".mhd" || ext == ".vol")
        return metaPairWhole(paths[0], paths[1], voxels, why);
    if (ext == ".nrrd")
        return nrrdWhole(paths[0], voxels, why);
    if (ext == ".nhdr")
        return nrrdPairWhole(paths[0], paths[1], voxels, why);
    // GIPL has a fixed header of 256 bytes with the voxels right behind it, so the size alone
    // settles it.
    if (ext == ".gipl")
        return sizeIs(paths[0], 256 + voxels, why);
    if (ext == ".hdr")
        return analyzeWhole(paths[0], paths[1], voxels, why);
    if (ext == ".lsm")
        return zelTiffFileWhole(paths[0], voxels, why);
    return vtiWhole(paths[0], why);
}

// One file for each slice along the third dimension, numbered from 1: "scan.tif" with 3 slices
// gives scan00001.tif to scan00003.tif. The extension keeps its case. A count outside 1 to 99999
// gives an empty list.
std::vector<std::string> zelImageSeriesFileNames(const std::string &target, const std::int64_t dims[3])
{
    if (dims[2] < 1 || dims[2] > 99999)
        return {};
    const std::string ext = zelLastExtension(target);
    const std::string stem = zelNameBeforeFirstDot(target);
    std::vector<std::string> names;
    for (int i = 1; i <= int(dims[2]); ++i)
        names.push_back(stem + numbered(i) + ext);
    return names;
}

bool zelImageSeriesFilesWhole(const std::string &target, const std::int64_t dims[3],
                              const std::vector<std::string> &files, std::string &why)
{
    const std::string lower = zelAsciiLower(zelLastExtension(target));
    // The least bytes a pixel takes in the file. The value matters only to the TIFF and DICOM
    // checks, which require two bytes a pixel; the other formats are checked without it.
    const int pixelBytes = lower == ".bmp" || lower == ".jpg" || lower == ".jpeg" ? 1 : 2;
    // The upper bounds on width and height let both be passed on as int and keep the 64-bit
    // product of pixels and bytes far from overflowing.
    if (dims[2] < 1 || dims[2] > 99999 || dims[0] < 1 || dims[1] < 1 || dims[0] > (1 << 24) || dims[1] > (1 << 24))
        return fail(why, "the volume has no slices to number");
    std::vector<std::string> paths;
    if (!exactlyThese(files, zelImageSeriesFileNames(target, dims), paths, why))
        return false;
    for (const std::string &path : paths)
        if (!imageFileWhole(path, int(dims[0]), int(dims[1]), pixelBytes, why))
            return false;
    return true;
}

// Three stacks, numbered from 0 unlike an image series, then one text file. The YZ stack has a
// slice for each step along the first dimension, XZ along the second and XY along the third, so
// dims of 2, 3 and 4 give 2 + 3 + 4 + 1 = 10 names. The description must stay last, where the
// check looks for it. One dimension out of range empties the whole list.
std::vector<std::string> zelSliceStacksFileNames(const std::string &target, const std::string &volumeName,
                                                 const std::int64_t dims[3])
{
    // A target that is only an extension has no stem, so the volume's name stands in; a target
    // without an extension is written as JPEG.
    std::string stem = zelNameBeforeFirstDot(target);
    if (stem.empty())
        stem = volumeName;
    std::string ext = zelLastExtension(target);
    if (ext.empty())
        ext = ".jpg";
    const char *const infixes[3] = {"_YZ_", "_XZ_", "_XY_"};
    std::vector<std::string> names;
    for (int stack = 0; stack < 3; ++stack) {
        if (dims[stack] < 1 || dims[stack] > 99999)
            return {};
        for (int i = 0; i < int(dims[stack]); ++i)
            names.push_back(stem + infixes[stack] + numbered(i) + ext);
    }
    names.push_back(stem + ".txt");
    return names;
}

bool zelSliceStacksFilesWhole(const std::string &target, const std::string &volumeName, const std::int64_t dims[3],
                              const std::vector<std::string> &files, std::string &why)
{
    const std::vector<std::string> names = zelSliceStacksFileNames(target, volumeName, dims);
    if (names.empty())
        return fail(why, "the volume has no slices to number");
    const std::string &description = names.back();
    std::vector<std::string> paths;
    if (!exactlyThese(files, names, paths, why))
        return false;
    // The last path is the description and is left out here. Width and height are given as 0
    // because the slice size differs between the stacks, so only the structure of each image is
    // checked.
    for (size_t i = 0; i + 1 < paths.size(); ++i)
        if (!imageFileWhole(paths[i], 0, 0, 1, why))
            return false;
    // The description ends with its [Origin] section's three lines.
    const std::string text = readHead(paths.back());
    const size_t origin = text.rfind("[Origin]\n");
    // The test for a missing [Origin] comes first: it also covers an empty text, for which
    // text.back() must not be called. The search for Z= starts at the last [Origin], so a Z= line
    // of an earlier section does not count.
    if (origin == std::string::npos || text.find("[Axial]\n") == std::string::npos || text.back() != '\n'
        || text.find("\nZ=", origin) == std::string::npos)
        return fail(why, description + " ends before its [Origin] section");
    return true;
}

// Expects a single file with the target's own name. A negative counts.points means the number is
// not known, and the PLY point comparison is then left out.
bool zelMeshFilesWhole(const std::string &target, const zelMeshCounts &counts, const std::vector<std::string> &files,
                       std::string &why)
{
    std::vector<std::string> paths;
    if (!exactlyThese(files, {zelFileNameOf(target)}, paths, why))
        return false;
    const std::string ext = zelAsciiLower(zelLastExtension(target));
    if (ext == ".ply") {
        if (!plyFileIsSound(paths[0]))
            return fail(why, zelFileNameOf(target) + " holds less than its header promises");
        if (counts.points >= 0) {
            const std::string head = readHead(paths[0]);
            const std::string vertices = "\nelement vertex " + std::to_string(counts.points) + "\n";
            const size_t end = head.find("\nend_header");
            // The line must lie inside the header. When it is not found, find returns npos, which
            // is greater than any offset, so the one comparison covers a missing line as well as a
            // match in the data. The line ends in the pattern keep 12 from matching 120.
            if (end == std::string::npos || head.find(vertices) > end)
                return fail(why, zelFileNameOf(target) + " does not hold the mesh's "
                                     + std::to_string(counts.points) + " points");
        }
        return true;
    }
    if (ext == ".stl")
        return zelStlFileWhole(paths[0], why);
    if (ext == ".vtk")
        return zelLegacyVtkFileWhole(paths[0], counts, why);
    return fail(why, "no mesh format has the extension of " + zelFileNameOf(target));
}

namespace {

// Calls `line` with each line of the file (without its line end) and tells
// whether the file ends with a line end; false when it cannot be read.
template <class Line>
bool eachLine(const std::string &path, bool &endsWithNewline, Line line)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Holds at most the first eight characters of the line and carries over from chunk to chunk,
    // so a line split between two reads is still delivered once. A longer prefix than "newmtl "
    // would need this limit raised.
    std::string current;
    endsWithNewline = false;
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            if (chunk[size_t(i)] == '\n') {
                line(current);
                current.clear();
                endsWithNewline = true;
            } else {
                // Only a line's first characters decide its kind.
                if (current.size() < 8)
                    current += chunk[size_t(i)];
                endsWithNewline = false;
            }
        }
    }
    // A last line without a line end is delivered too; `endsWithNewline` tells the caller that it
    // may be cut.
    if (!current.empty())
        line(current);
    // The loop ends on any failed read. Only the end of the file counts as success; a read error
    // halfway gives false, so the counts so far are not taken for the whole file.
    return in.eof();
}

// Text shorter than the prefix compares as unequal, so short and empty lines need no test of their
// own.
bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string counted(std::int64_t n, const char *what)
{
    return std::to_string(n) + " " + what;
}

} // namespace

// Counts what was written and compares it with the scene, since neither file states its own
// length. Both names are built from the target's stem with lower-case extensions, whatever the
// case of the target's own.
bool zelObjSceneFilesWhole(const std::string &target, const zelObjSceneCounts &counts,
                           const std::vector<std::string> &files, std::string &why)
{
    const std::string obj = zelFileNameOf(target);
    const std::string stem = obj.substr(0, obj.size() - zelLastExtension(obj).size());
    std::vector<std::string> paths;
    if (!exactlyThese(files, {stem + ".obj", stem + ".mtl"}, paths, why))
        return false;
    bool newline = false;
    std::int64_t points = 0, cells = 0;
    // The exporter writes strip triangles with normals without their "f ": a line
    // that starts with an index is one of them.
    const bool read = eachLine(paths[0], newline, [&](const std::string &line) {
        // The space after the letter matters: normals and texture coordinates start with "vn" and
        // "vt" and must not be counted as points.
        if (startsWith(line, "v "))
            ++points;
        else if (startsWith(line, "f ") || startsWith(line, "l ") || startsWith(line, "p ")
                 || (!line.empty() && line[0] >= '0' && line[0] <= '9'))
            ++cells;
    });
    if (!read)
        return fail(why, stem + ".obj cannot be read");
    if (points != counts.points || cells != counts.cells)
        return fail(why, stem + ".obj holds " + counted(points, "points") + " and " + counted(cells, "cells")
                             + " where the scene has " + counted(counts.points, "points") + " and "
                             + counted(counts.cells, "cells"));
    // Equal counts are not enough, because a last line cut in the middle of its numbers is still
    // counted by its first characters. A scene with no points and no cells has no such line and is
    // let through.
    if (points + cells > 0 && !newline)
        return fail(why, stem + ".obj ends inside a line");
    // Each material is a block from "newmtl" to "illum".
    std::int64_t opened = 0, closed = 0;
    if (!eachLine(paths[1], newline, [&](const std::string &line) {
            if (startsWith(line, "newmtl "))
                ++opened;
            else if (startsWith(line, "illum "))
                ++closed;
        }))
        return fail(why, stem + ".mtl cannot be read");
    // Opened and closed blocks are compared separately: a file cut inside its last material has
    // every "newmtl" but one "illum" too few. `newline` was reset by the second eachLine and now
    // describes the .mtl file.
    if (opened != counts.materials || closed != counts.materials || (opened > 0 && !newline))
        return fail(why, stem + ".mtl holds " + counted(closed, "whole materials") + " where the scene has "
                             + std::to_string(counts.materials));
    return true;
}

// The caller knows how many bytes it meant to write, so the exact size decides and the content is
// not parsed.
bool zelSceneFileWhole(const std::string &target, std::int64_t bytes, const std::vector<std::string> &files,
                       std::string &why)
{
    std::vector<std::string> paths;
    return exactlyThese(files, {zelFileNameOf(target)}, paths, why) && sizeIs(paths[0], bytes, why);
}

// Walks the whole text and keeps a stack of open brackets; the file is whole when at least one
// node was opened and all of them are closed. The first line must match exactly, so a header
// ending in a carriage return is refused.
bool zelInventorFileWhole(const std::string &path, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    std::ifstream in(path, std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header) || header != "#Inventor V2.0 ascii")
        return fail(why, name + " does not start as an Open Inventor file");
    // The open braces and brackets, innermost last.
    std::string open;
    bool comment = false, any = false;
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            const char c = chunk[size_t(i)];
            if (comment) {
                // A comment runs to its line end, and brackets inside it are not counted. The flag
                // lives outside the chunk loop, so a comment may cross from one read into the
                // next.
                comment = c != '\n';
                continue;
            }
            if (c == '#') {
                comment = true;
            } else if (c == '{' || c == '[') {
                open += c;
                any = true;
            } else if (c == '}' || c == ']') {
                // The innermost open bracket must be of the matching kind. For "{ [ }" the stack
                // holds "{[" when the brace comes, its last entry is "[", and the check fails.
                if (open.empty() || open.back() != (c == '}' ? '{' : '['))
                    return fail(why, name + " closes a node it did not open");
                open.pop_back();
            }
        }
    }
    if (!in.eof())
        return fail(why, name + " cannot be read");
    // Without `any`, a file holding only its header line would pass, since nothing is left open in
    // it.
    if (!any || !open.empty())
        return fail(why, name + " ends inside a node");
    return true;
}

// The image must have exactly the given size in pixels; a width or height of 0 leaves that side
// unchecked.
bool zelScreenshotFilesWhole(const std::string &target, int width, int height, const std::vector<std::string> &files,
                             std::string &why)
{
    std::vector<std::string> paths;
    return exactlyThese(files, {zelFileNameOf(target)}, paths, why) && zelPngFileWhole(paths[0], why, width, height);
}

// Follows the chunk lengths from the 8-byte signature to IEND, so a cut shows as a chunk reaching
// past the end. `width` and `height` are compared only where they are greater than 0.
bool zelPngFileWhole(const std::string &path, std::string &why, int width, int height)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    if (readAt(path, 0, 8) != std::string("\x89PNG\r\n\x1a\n", 8))
        return fail(why, name + " does not start as a PNG file");
    std::ifstream in(path, std::ios::binary);
    bool first = true;
    // Chunk by chunk: length, type, data, CRC; IEND must end the file exactly.
    for (std::int64_t at = 8; at + 12 <= size;) {
        in.seekg(std::streamoff(at));
        std::string head(16, '\0');
        in.read(&head[0], 16);
        // Fewer than 16 bytes is normal at the closing IEND chunk, which is only 12 bytes long.
        // Such a read leaves the stream failed, but no further chunk can fit after it, so no later
        // read depends on the stream.
        head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
        if (head.size() < 8)
            break;
        const std::int64_t length = be32(head, 0);
        const std::string type = head.substr(4, 4);
        if (first) {
            if (type != "IHDR" || length != 13 || head.size() < 16)
                return fail(why, name + " does not start with its IHDR chunk");
            const std::string dims = readAt(path, at + 8, 8);
            if (dims.size() == 8 && ((width > 0 && be32(dims, 0) != std::uint32_t(width))
                                     || (height > 0 && be32(dims, 4) != std::uint32_t(height))))
                return fail(why, name + " is not " + std::to_string(width) + " x " + std::to_string(height)
                                     + " pixels");
            first = false;
        }
        // The 12 bytes are the length, type and CRC fields around the data. IHDR at offset 8 with
        // 13 data bytes puts the next chunk at 33. A length reaching past the end makes `at`
        // exceed `size`, and the loop ends in the failure below.
        at += 12 + length;
        if (type == "IEND") {
            if (at == size)
                return true;
            return fail(why, name + " goes on past its IEND chunk");
        }
    }
    return fail(why, name + " ends before its IEND chunk");
}

// Tests only the start and end markers. Four bytes are the least in which the two do not overlap.
// The pixel size is not read from the file.
bool zelJpegFileWhole(const std::string &path, std::string &why)
{
    const std::int64_t size = zelRegularFileSize(path);
    if (size < 4 || readAt(path, 0, 2) != "\xff\xd8")
        return fail(why, zelFileNameOf(path) + " does not start as a JPEG file");
    if (readAt(path, size - 2, 2) != "\xff\xd9")
        return fail(why, zelFileNameOf(path) + " ends before its end-of-image marker");
    return true;
}

// The 54 bytes are the 14-byte file header and the 40-byte info header, whose fields are read at
// fixed offsets below.
bool zelBmpFileWhole(const std::string &path, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    const std::string head = readAt(path, 0, 54);
    if (head.size() < 54 || head.compare(0, 2, "BM") != 0)
        return fail(why, name + " does not start as a BMP file");
    if (std::int64_t(le32(head, 2)) != size)
        return fail(why, name + " holds " + std::to_string(size) + " of the " + std::to_string(le32(head, 2))
                             + " bytes its header gives");
    // Uncompressed rows, each padded to four bytes, from the pixel offset on.
    const std::int64_t offset = le32(head, 10);
    const std::int64_t width = std::int32_t(le32(head, 18));
    // The height may be negative, which marks rows stored from the top down. It is widened before
    // std::abs because the lowest 32-bit value has no positive counterpart.
    const std::int64_t height = std::abs(std::int64_t(std::int32_t(le32(head, 22))));
    const int bits = std::uint8_t(head[28]) | std::uint8_t(head[29]) << 8;
    // The rounding gives whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes a row. Ten such rows from offset 54 need 214 bytes. Compressed files skip
    // this, as their rows have no fixed length.
    if (le32(head, 30) == 0 && width > 0 && (offset + (width * bits + 31) / 32 * 4 * height > size))
        return fail(why, name + " holds fewer pixel rows than its header gives");
    return true;
}

// Follows the chain of directories and fails on a structure that points outside the file.
// `minPixelBytes` is compared with the sum over all directories, so a stack of slices passes the
// size of the whole volume. Only uncompressed data adds to that sum, so a compressed file passes
// only when the minimum is 0 or less.
bool zelTiffFileWhole(const std::string &path, std::int64_t minPixelBytes, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    const std::string head = readAt(path, 0, 8);
    if (head.size() < 8 || !(head.compare(0, 4, "II*\0", 4) == 0 || head.compare(0, 4, "MM\0*", 4) == 0))
        return fail(why, name + " does not start as a TIFF file");
    // "II" and "MM" give the byte order for all later numbers, so u16 and u32 must be used for
    // every field below.
    const bool big = head[0] == 'M';
    const auto u16 = [big](const std::string &b, size_t at) {
        const unsigned lo = std::uint8_t(b[at]), hi = std::uint8_t(b[at + 1]);
        return big ? (lo << 8 | hi) : (hi << 8 | lo);
    };
    const auto u32 = [big](const std::string &b, size_t at) { return big ? be32(b, at) : le32(b, at); };
    std::set<std::int64_t> seen;
    std::int64_t pixelBytes = 0;
    // Every directory of the chain and every strip or tile it names lie in the file.
    for (std::int64_t ifd = u32(head, 4); ifd != 0;) {
        // Offsets below 8 would lie in the file header. An offset seen before means the chain
        // loops, which would otherwise never end; the insert in this condition records the current
        // one.
        if (ifd < 8 || ifd + 2 > size || !seen.insert(ifd).second || seen.size() > 100000)
            return fail(why, name + " has a directory outside the file");
        const std::string countBytes = readAt(path, ifd, 2);
        const std::int64_t entries = u16(countBytes, 0);
        // The count takes 2 bytes, an entry 12 and the offset of the next directory 4. With 10
        // entries at offset 8 the directory needs 8 + 2 + 120 + 4 = 134 bytes. Past this test the
        // table is taken to be fully read.
        if (ifd + 2 + entries * 12 + 4 > size)
            return fail(why, name + " ends inside a directory");
        const std::string table = readAt(path, ifd + 2, entries * 12 + 4);
        std::vector<std::int64_t> offsets, counts;
        unsigned compression = 1;
        for (std::int64_t e = 0; e < entries; ++e) {
            const size_t at = size_t(e * 12);
            const unsigned tag = u16(table, at), type = u16(table, at + 2);
            const std::int64_t n = u32(table, at + 4);
            // Only 16-bit and 32-bit values are read as numbers; 0 marks any other type, which is
            // refused for the strip tags and ignored for the compression tag.
            const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
            if (tag == 259 && width)
                compression = width == 2 ? u16(table, at + 8) : u32(table, at + 8);
            // Any value too large for the entry lies elsewhere in the file.
            static const int typeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
            // Types beyond the table count as 0 bytes, so their values are not followed. Up to 4
            // bytes are stored in the entry itself and need no lookup.
            const std::int64_t valueBytes = type < 14 ? typeBytes[type] * n : 0;
            if (valueBytes > 4 && std::int64_t(u32(table, at + 8)) + valueBytes > size)
                return fail(why, name + " ends inside the value of its tag " + std::to_string(tag));
            // Tags 273 and 279 are the offsets and byte counts of strips, 324 and 325 those of
            // tiles. The remaining tags have had their value's place checked and are done.
            if (tag != 273 && tag != 279 && tag != 324 && tag != 325)
                continue;
            if (!width || n <= 0 || n > (std::int64_t(1) << 24))
                return fail(why, name + " has an unreadable strip table");
            std::string values = table.substr(at + 8, 4);
            // Two 16-bit values fit into the entry; three take 6 bytes, and the field then holds
            // the offset where they lie.
            if (n * width > 4) {
                const std::int64_t where = u32(table, at + 8);
                if (where + n * width > size)
                    return fail(why, name + " ends inside its strip table");
                values = readAt(path, where, n * width);
            }
            std::vector<std::int64_t> &list = tag == 273 || tag == 324 ? offsets : counts;
            for (std::int64_t i = 0; i < n; ++i)
                list.push_back(width == 2 ? u16(values, size_t(i * 2)) : u32(values, size_t(i * 4)));
        }
        // Offsets and counts are paired by index below, so the lists must have the same length.
        // This waits until the whole directory is read, because either tag may be met first.
        if (offsets.empty() || offsets.size() != counts.size())
            return fail(why, name + " has a directory without its strips");
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] + counts[i] > size)
                return fail(why, name + " ends inside its pixel data");
            // The compression is known only after all entries are read, so the sum is taken here
            // and not while the counts are collected. It stays 1, uncompressed, when the directory
            // has no such tag.
            if (compression == 1)
                pixelBytes += counts[i];
        }
        // The last 4 bytes of the table; 0 ends the chain.
        ifd = u32(table, size_t(entries * 12));
    }
    if (seen.empty())
        return fail(why, name + " has no image directory");
    if (pixelBytes < minPixelBytes)
        return fail(why, name + " holds " + std::to_string(pixelBytes) + " of the " + std::to_string(minPixelBytes)
                             + " pixel bytes");
    return true;
}

// Looks for a Pixel Data element whose value ends exactly at the end of the file. The tag's bytes
// are written in little-endian order, group 7FE0 as e0 7f. Only a tag within the first part of the
// file, up to kHeaderLimit, is found.
bool zelDicomFileWhole(const std::string &path, std::int64_t minPixelBytes, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    if (readAt(path, 128, 4) != "DICM")
        return fail(why, name + " does not start as a DICOM file");
    // The Pixel Data element (7FE0,0010) is the last; its value must end the file.
    const std::string tag("\xe0\x7f\x10\x00", 4);
    const std::string head = readAt(path, 0, std::min(size, kHeaderLimit));
    // The same four bytes can occur by chance inside another element's value, so a match whose
    // length does not reach the end of the file is not an error: the search goes on one byte
    // later.
    for (size_t at = head.find(tag, 132); at != std::string::npos; at = head.find(tag, at + 1)) {
        const std::string element = readAt(path, std::int64_t(at), 12);
        if (element.size() < 8)
            break;
        const std::string vr = element.substr(4, 2);
        // With an explicit OW or OB the type is followed by two reserved bytes, and the 32-bit
        // length stands at offset 8. Without one the length follows the tag directly at offset 4.
        // An element at 1000 with an explicit type and 524288 bytes has its data at 1012 and the
        // file must hold 525300 bytes.
        const bool explicitVr = vr == "OW" || vr == "OB";
        if (explicitVr && element.size() < 12)
            break;
        const std::uint32_t length = explicitVr ? le32(element, 8) : le32(element, 4);
        const std::int64_t data = std::int64_t(at) + (explicitVr ? 12 : 8);
        // This length means undefined, used for compressed frames. The minimum of pixel bytes is
        // not applied then, since the compressed size cannot be foretold; the file must end with
        // the delimiter and its zero length.
        if (length == 0xffffffffu) {
            // Encapsulated frames end with the sequence delimiter.
            if (readAt(path, size - 8, 8) == std::string("\xfe\xff\xdd\xe0\0\0\0\0", 8))
                return true;
            return fail(why, name + " ends inside its compressed pixel data");
        }
        if (data + std::int64_t(length) == size) {
            if (std::int64_t(length) < minPixelBytes)
                return fail(why, name + " holds " + std::to_string(length) + " of the "
                                     + std::to_string(minPixelBytes) + " pixel bytes");
            return true;
        }
    }
    return fail(why, name + " ends before its pixel data do");
}

// Tells text from binary by the leading "solid", with a way back for binary files that start with
// that word. A binary file has an 80-byte header, a 32-bit facet count and 50 bytes a facet, so 2
// facets make 84 + 100 = 184 bytes.
bool zelStlFileWhole(const std::string &path, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    if (size <= 0)
        return fail(why, name + " is empty");
    const std::string head = readAt(path, 0, 84);
    if (head.compare(0, 5, "solid") == 0) {
        // The last line, with its line end.
        const std::string raw = readAt(path, std::max<std::int64_t>(size - 512, 0), 512);
        const std::string tail = trimmed(raw);
        const size_t last = tail.find_last_of('\n');
        const std::string line = trimmed(last == std::string::npos ? tail : tail.substr(last + 1));
        // The line end is tested on the untrimmed bytes, since trimming has removed it from
        // `line`. The comparison with "endsolid" comes first, so raw.back() is not called on an
        // empty read.
        if (line.compare(0, 8, "endsolid") == 0 && raw.back() == '\n')
            return true;
        // A binary file may start with "solid" too: then its facet count decides.
        if (head.size() < 84 || 84 + 50 * std::int64_t(le32(head, 80)) != size)
            return fail(why, name + " ends before \"endsolid\"");
        return true;
    }
    if (head.size() < 84 || 84 + 50 * std::int64_t(le32(head, 80)) != size)
        return fail(why, name + " does not hold the facets its header counts");
    return true;
}

namespace {

// The words of a legacy VTK text file, with the line structure kept where a
// section needs it (METADATA blocks run to a blank line).
class VtkWords
{
public:
    // Takes the text over by move where the caller allows it, since it can be very large; `from`
    // is the offset of the first word to read.
    VtkWords(std::string text, size_t from) : m_text(std::move(text)), m_at(from) {}

    // Any run of white space separates words, line ends included, so the layout of the numbers on
    // lines does not matter. At the end of the text it returns false and leaves `word` as it was.
    bool next(std::string &word)
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        if (m_at >= m_text.size())
            return false;
        const size_t start = m_at;
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        word = m_text.substr(start, m_at - start);
        return true;
    }
    // Reads a word and puts the position back, for optional parts of a section that can be told
    // only by the word that comes next.
    bool peek(std::string &word)
    {
        const size_t saved = m_at;
        const bool got = next(word);
        m_at = saved;
        return got;
    }
    // Accepts plain digits only, without sign, point or exponent. The limit of 12 digits keeps the
    // conversion within 64 bits. On failure `value` is unchanged, but the word has been consumed.
    bool count(std::int64_t &value)
    {
        std::string word;
        if (!next(word) || word.empty() || word.size() > 12
            || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        value = std::atoll(word.c_str());
        return true;
    }
    // Each word must be a number from its first to its last character, so running into the next
    // section's keyword fails. That is how a section with too few values is noticed. An `n` of 0
    // reads nothing and succeeds.
    bool numbers(std::int64_t n)
    {
        std::string word;
        for (std::int64_t i = 0; i < n; ++i) {
            if (!next(word))
                return false;
            char *end = nullptr;
            std::strtod(word.c_str(), &end);
            if (end != word.c_str() + word.size())
                return false;
        }
        return true;
    }
    // Past the next blank line (or to the end); false when there is none.
    bool skipBlock()
    {
        // When no blank line follows, the position stays where it is and the caller reports the
        // block as cut.
        const size_t blank = m_text.find("\n\n", m_at);
        if (blank == std::string::npos)
            return false;
        m_at = blank + 2;
        return true;
    }
private:
    std::string m_text;
    size_t m_at;
};

} // namespace

// Reads the sections in file order and consumes exactly as many values as their counts announce.
// Too few values run into the next keyword or the end; a surplus value is then taken for a section
// name and fails as unknown. So both kinds of mismatch are found without an extra test.
bool zelLegacyVtkFileWhole(const std::string &path, const zelMeshCounts &counts, std::string &why)
{
    const std::string name = zelFileNameOf(path);
    const std::int64_t size = zelRegularFileSize(path);
    if (size <= 0 || size > (std::int64_t(1) << 31))
        return fail(why, name + " is empty or too large to check");
    // The whole file is held in memory here, which the size limit above bounds.
    std::string text = readAt(path, 0, size);
    // Version line, title line, then the file type.
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (text.compare(0, 22, "# vtk DataFile Version") != 0 || second == std::string::npos)
        return fail(why, name + " does not start as a VTK file");
    // A file cut in its very last number could still parse, 12.5 shortened to 12 for instance.
    // Only the missing line end shows it.
    if (text.back() != '\n')
        return fail(why, name + " ends inside a line");
    VtkWords words(std::move(text), second + 1);
    std::string word, type;
    if (!words.next(word) || word != "ASCII")
        return fail(why, name + " is not a text VTK file");
    if (!words.next(word) || word != "DATASET" || !words.next(type) || type != "POLYDATA")
        return fail(why, name + " holds no polydata");
    const auto cut = [&](const std::string &section) { return fail(why, name + " ends inside its " + section); };
    // -1 stands for a section not seen yet, so that it differs from one with a count of 0.
    // `tuples` belongs to the latest POINT_DATA or CELL_DATA and sets the length of the attributes
    // after it.
    std::int64_t points = -1, tuples = 0, pointTuples = -1;
    while (words.next(word)) {
        std::int64_t a = 0, b = 0;
        if (word == "POINTS") {
            if (!words.count(points) || !words.next(type) || !words.numbers(3 * points))
                return cut("points");
        } else if (word == "VERTICES" || word == "LINES" || word == "POLYGONS" || word == "TRIANGLE_STRIPS") {
            if (!words.count(a) || !words.count(b))
                return cut("cells");
            // Two layouts are told apart by the next word. Two triangles are "POLYGONS 2 8" in the
            // older one, followed by 8 numbers with each cell's size in front. With OFFSETS they
            // are "POLYGONS 3 6": 3 offsets (0, 3, 6), then CONNECTIVITY with 6 point numbers.
            // Each keyword is followed by a type name, which is read over.
            if (words.peek(type) && type == "OFFSETS") {
                std::string connectivity;
                if (!words.next(type) || !words.next(type) || !words.numbers(a) || !words.next(connectivity)
                    || connectivity != "CONNECTIVITY" || !words.next(type) || !words.numbers(b))
                    return cut("cells");
            } else if (!words.numbers(b)) {
                return cut("cells");
            }
        } else if (word == "POINT_DATA" || word == "CELL_DATA") {
            if (!words.count(tuples))
                return cut("attributes");
            // Remembered apart from `tuples`, which a later CELL_DATA overwrites, for the
            // comparison with the points at the end.
            if (word == "POINT_DATA")
                pointTuples = tuples;
        } else if (word == "SCALARS") {
            std::int64_t components = 1;
            std::string table;
            if (!words.next(type) || !words.next(type))
                return cut("scalars");
            // The component count is optional and 1 when left out, so the next word is looked at
            // before it is read. With 100 tuples and 3 components, 300 numbers must follow the
            // lookup table's name.
            if (words.peek(table) && table != "LOOKUP_TABLE" && !words.count(components))
                return cut("scalars");
            if (!words.next(table) || table != "LOOKUP_TABLE" || !words.next(table)
                || !words.numbers(tuples * components))
                return cut("scalars");
        } else if (word == "NORMALS" || word == "VECTORS") {
            if (!words.next(type) || !words.next(type) || !words.numbers(3 * tuples))
                return cut("vectors");
        } else if (word == "TEXTURE_COORDINATES") {
            // The count in the middle is the number of coordinates for each tuple, so 2 with 100
            // tuples means 200 numbers.
            if (!words.next(type) || !words.count(a) || !words.next(type) || !words.numbers(a * tuples))
                return cut("texture coordinates");
        } else if (word == "FIELD") {
            if (!words.next(type) || !words.count(a))
                return cut("field data");
            for (std::int64_t i = 0; i < a; ++i) {
                std::string arrayName;
                std::int64_t arrayTuples = 0;
                // An array's METADATA block may stand in front of the next array's name and would
                // otherwise be taken for it. A block after the last array is left to the METADATA
                // section below.
                while (words.peek(arrayName) && arrayName == "METADATA") {
                    words.next(arrayName);
                    if (!words.skipBlock())
                        return cut("metadata");
                }
                // An array gives its name, components, tuples and type, in that order, then
                // components times tuples values. String arrays are refused because their values
                // cannot be stepped over as numbers.
                if (!words.next(arrayName) || !words.count(b) || !words.count(arrayTuples) || !words.next(type)
                    || type == "string" || !words.numbers(b * arrayTuples))
                    return cut("field data");
            }
        } else if (word == "METADATA") {
            if (!words.skipBlock())
                return cut("metadata");
        } else {
            return fail(why, name + " has an unknown section " + word);
        }
    }
    if (points < 0)
        return fail(why, name + " holds no points");
    // A negative count from the caller means the number of points is not known. The file's own
    // points have been read completely by now, so a difference means that another mesh or only
    // part of it was written.
    if (counts.points >= 0 && points != counts.points)
        return fail(why, name + " holds " + std::to_string(points) + " of the mesh's " + std::to_string(counts.points)
                             + " points");
    // Catches a file cut cleanly between two sections: its points and cells are complete and it
    // ends with a line end, but POINT_DATA is missing. `pointTuples` is then still -1 and cannot
    // equal the number of points.
    if (counts.pointData && pointTuples != points)
        return fail(why, name + " ends before its point attributes");
    return true;
}

} // namespace TVX
