#include "data/zelguardformats.h"

#include <QFile>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

namespace TVX {

namespace {

bool fail(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

// Each row's corpus file is refused by the rule (tests/data/guardformatstable_test.cpp);
// `keeps` is what the sanitizer fuzz build shows with the rule switched off.
const std::vector<zelGuardRule> &zelTiffGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"tiff.values-past-file", "TIFF values past the end of the file", "fuzz_volume_file/seed-cut-at-data.lsm",
         "ITK reads the cut two-page file as a success of one page"},
        {"tiff.unknown-text-without-nul", "TIFF text of an unknown tag without its terminating NUL",
         "fuzz_volume_file/crash-tiff-unknown-text-without-nul",
         "ITK copies the text up to a NUL: heap-buffer-overflow"},
        {"tiff.date-short", "the TIFF date and time (tag 306) holds fewer than 19 characters",
         "fuzz_volume_file/crash-tiff-date-shorter-than-its-definition",
         "ITK copies the 20 bytes of the definition: heap-buffer-overflow"},
        {"tiff.layout-tag-of-unknown-type", "a TIFF layout tag of an unknown type",
         "fuzz_volume_file/crash-tiff-subfile-type-of-unknown-type",
         "libtiff reads the page as another subfile type than this walk: heap-buffer-overflow in ITK"},
        {"tiff.page-layout", "a TIFF page of another layout", "fuzz_volume_file/crash-tiff-page-of-1-bit-samples",
         "ITK copies the page by the first page's layout: heap-buffer-overflow"},
        {"tiff.full-and-other-pages", "TIFF full images mixed with pages of another subfile type",
         "fuzz_volume_file/crash-tiff-full-image-before-a-page",
         "ITK reads one of the two pages as a success"},
        {"tiff.type-0-and-untyped-pages", "TIFF pages of subfile type 0 mixed with pages without one",
         "fuzz_volume_file/crash-tiff-page-without-subfile-type-among-type-0",
         "ITK counts the pages of type 0 and reads the others too: heap-buffer-overflow"},
    };
    return rules;
}

const std::vector<zelGuardRule> &zelNiftiGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"nifti.quaternion", "a NIfTI quaternion in use that is not finite",
         "fuzz_volume_file/wrong-nifti-nan-quaternion-of-code-1",
         "ITK orients the volume by the NaN rotation: a success with the voxels out of their order"},
    };
    return rules;
}

const std::vector<zelGuardRule> &zelMetaImageGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"meta.field-name-overflow", "not a readable MetaImage header: a field name of 255 bytes or more",
         "fuzz_volume_file/crash-meta-field-name-overflow",
         "metaio copies the name into 255 bytes: buffer overflow (fortify abort)"},
        {"meta.value-overflow", "not a readable MetaImage header: a text value of 255 bytes or more",
         "fuzz_volume_file/crash-meta-comment-overflow",
         "metaio copies the comment into 255 bytes: buffer overflow (fortify abort)"},
        {"meta.long-run", "not a readable MetaImage header: a run of 255 bytes or more",
         "fuzz_volume_file/crash-metaio-field-name-inside-a-value",
         "metaio takes a name from inside the value and copies it into 255 bytes: buffer overflow"},
        {"meta.list-whole-volume", "not a readable MetaImage header: a list of one file for the whole volume",
         "fuzz_volume_file/wrong-meta-list-of-one-file-for-the-whole-volume",
         "metaio leaves the voxels unread: a success of another image"},
        {"meta.list-dimension", "not a readable MetaImage header: a list of a negative dimension",
         "fuzz_volume_file/wrong-meta-list-of-a-negative-dimension",
         "metaio indexes before its array: a success of another image"},
        {"meta.pattern-step", "not a readable MetaImage header: a data file step below 1",
         "fuzz_volume_file/wrong-meta-pattern-of-a-negative-step", "metaio reads a success of another image"},
        {"meta.pattern-format", "not a readable MetaImage header: a data file pattern metaio cannot fill in",
         "fuzz_volume_file/crash-meta-pattern-format-n",
         "metaio fills the pattern in with printf: %n writes through a wild pointer (SEGV)"},
    };
    return rules;
}

const std::vector<zelGuardRule> &zelPlyGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"ply.header", "a PLY header VTK cannot take", "fuzz_mesh_file/crash-ply-element-without-properties-binary",
         "vtkPLY::ply_close frees a wild pointer"},
        {"ply.vertex-coordinates", "PLY vertices without x, y and z", "fuzz_mesh_file/crash-ply-vertex-without-y",
         "vtkPLY::find_element reads through a pointer made of the file's text (SEGV at 0x207e)"},
        {"ply.no-vertices", "a PLY file without vertices", "fuzz_mesh_file/crash-ply-no-vertex-element",
         "vtkPLY::find_element reads through a wild pointer (SEGV at 0x2084)"},
        {"ply.face-without-indices", "PLY faces without their index list",
         "fuzz_mesh_file/crash-ply-face-without-indices", "VTK frees memory it never allocated"},
        {"ply.ascii-unkept-list", "a PLY text list VTK does not keep",
         "fuzz_mesh_file/crash-ply-ascii-list-vtk-does-not-keep",
         "VTK writes the list through a record it never allocated (wild SEGV)"},
        {"ply.body", "a PLY body that does not hold what its header says", "fuzz_mesh_file/seed-ply-cut-body",
         "VTK reads points past their array"},
    };
    return rules;
}

const std::vector<zelGuardRule> &zelPngGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"png.stack-slice", "the PNG chunk", "fuzz_volume_file/crash-png-chunk-abort",
         "libpng ends the worker's read; the folder import retries file by file and the slice it leaves out "
         "refuses the stack by its name as this rule does: the rule adds only the fault's words on stderr"},
    };
    return rules;
}

bool zelNiftiGuardPasses(const std::string &path, std::string *reason)
{
    unsigned char header[540] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char *>(header), sizeof header);
    const std::streamsize got = in.gcount();
    if (got < 348)
        return true;
    const auto bytes = [&](int at, int count, bool swap) {
        std::uint64_t bits = 0;
        for (int i = 0; i < count; ++i)
            bits |= std::uint64_t(header[at + (swap ? count - 1 - i : i)]) << (8 * i);
        return bits;
    };
    // One float (4 bytes) or double (8) value at `at`.
    const auto real = [&](int at, int width, bool swap) {
        const std::uint64_t bits = bytes(at, width, swap);
        if (width == 8) {
            double v = 0.0;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        const auto low = std::uint32_t(bits);
        float v = 0.0f;
        std::memcpy(&v, &low, 4);
        return double(v);
    };
    const auto finite = [&](int at, int width, bool swap) {
        if (!zelGuardRuleOn("nifti.quaternion"))
            return true;
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(real(at + width * i, width, swap)))
                return fail(reason, "a NIfTI quaternion in use that is not finite: the value at byte "
                                        + std::to_string(at + width * i));
        return true;
    };
    // niftilib's test of a magic: "n+N" or "niN" with N from 1 to 9, then a NUL.
    const auto niftiMagic = [&](int at) {
        const unsigned char *m = header + at;
        return m[0] == 'n' && (m[1] == 'i' || m[1] == '+') && m[2] >= '1' && m[2] <= '9' && m[3] == '\0';
    };
    // The 540-byte header of the second version: doubles throughout.
    if (got >= 540 && (bytes(0, 4, false) == 540 || bytes(0, 4, true) == 540) && niftiMagic(4)) {
        const bool swap = bytes(0, 4, false) != 540;
        return std::int32_t(bytes(344, 4, swap)) <= 0 || finite(352, 8, swap);
    }
    // niftilib takes a 348-byte header by its magic whatever its size field says,
    // and picks the byte order by dim[0]. Analyze 7.5 has no quaternion.
    if (!niftiMagic(344))
        return true;
    const auto dim0 = std::uint16_t(bytes(40, 2, false));
    const bool swap = dim0 < 1 || dim0 > 7;
    return std::int16_t(bytes(252, 2, swap)) <= 0 || finite(256, 4, swap);
}

namespace {

// Bytes of one value of a TIFF field type; 0 for a type libtiff skips.
std::uint64_t tiffTypeWidth(unsigned type)
{
    static constexpr std::uint8_t widths[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < 19 ? widths[type] : 0;
}

// Text tags libtiff knows: it keeps their text with a NUL of its own.
bool libtiffTextTag(std::uint64_t tag)
{
    static constexpr std::uint16_t known[] = {269, 270, 271, 272, 285, 305, 306, 315, 316, 333, 337, 33432};
    return std::find(std::begin(known), std::end(known), tag) != std::end(known);
}

} // namespace

bool zelTiffGuardPasses(const std::string &path, std::string *reason)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return true;
    const std::uint64_t size = std::uint64_t(file.size());
    const uchar *map = file.map(0, file.size());
    if (!map)
        return true;
    const bool little = map[0] == 'I' && map[1] == 'I';
    if (!little && !(map[0] == 'M' && map[1] == 'M'))
        return true;
    const auto value = [&](std::uint64_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(map[at + std::uint64_t(little ? i : bytes - 1 - i)]) << (8 * i);
        return v;
    };
    // The characters libtiff keeps of a date entry: those before the first zero of
    // its values read as bytes; kDropped when libtiff drops the entry (a type it
    // does not read as bytes, or an integer value outside 0..255).
    constexpr std::uint64_t kDropped = std::numeric_limits<std::uint64_t>::max();
    const auto dateCharacters = [&](std::uint64_t offset, unsigned type, std::uint64_t count) -> std::uint64_t {
        if (type == 1 || type == 2 || type == 6 || type == 7)
            return ::strnlen(reinterpret_cast<const char *>(map + offset), count);
        const bool isSigned = type == 8 || type == 9 || type == 17;
        if (!(type == 3 || type == 4 || type == 16 || isSigned))
            return kDropped;
        const int width = int(tiffTypeWidth(type));
        std::uint64_t characters = count;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t v = value(offset + i * std::uint64_t(width), width);
            if (isSigned && width < 8 && (v >> (8 * width - 1)) != 0)
                return kDropped; // negative
            if (v > 255)
                return kDropped; // past a byte, or negative as a 64-bit value
            if (v == 0 && characters == count)
                characters = i;
        }
        return characters;
    };
    const std::uint64_t magic = value(2, 2);
    const bool big = magic == 43;
    if (magic != 42 && !(big && size >= 16 && value(4, 2) == 8))
        return true;
    const int word = big ? 8 : 4;                 // offsets and counts
    const std::uint64_t countBytes = big ? 8 : 2; // the entry count of a directory
    const std::uint64_t entryBytes = big ? 20 : 12;

    // What sizes a page's rows as ITK reads it: ITK lays the volume out by the first
    // directory and copies every page's rows by that layout out of buffers libtiff
    // sizes by the page's own.
    struct Layout
    {
        std::uint64_t columns = 0, rows = 0, bits = 1, samples = 1, planar = 1, tileColumns = 0, tileRows = 0;
        bool operator==(const Layout &o) const
        {
            return columns == o.columns && rows == o.rows && bits == o.bits && samples == o.samples
                && planar == o.planar && tileColumns == o.tileColumns && tileRows == o.tileRows;
        }
        std::string text() const
        {
            return std::to_string(columns) + " x " + std::to_string(rows) + ", " + std::to_string(samples)
                + " samples of " + std::to_string(bits) + " bits";
        }
    };
    Layout firstLayout;
    // Pages by subfile type: full images (type 0 or none, those of type 0 apart)
    // and any other (a thumbnail, a page of a multi-page file).
    std::uint64_t fullPages = 0, typeZeroPages = 0, otherPages = 0;
    std::vector<std::uint64_t> seen;
    for (std::uint64_t dir = value(big ? 8 : 4, word); dir != 0 && seen.size() < 65536;) {
        // A chain that loops repeats pages already checked; libtiff's count of them is
        // the worker's to contain.
        if (std::find(seen.begin(), seen.end(), dir) != seen.end())
            break;
        if (dir > size || size - dir < countBytes)
            break;
        seen.push_back(dir);
        const std::string at = " at byte " + std::to_string(dir);
        const std::uint64_t entries = value(dir, int(countBytes));
        if (entries > (size - dir - countBytes) / entryBytes)
            break; // a cut directory libtiff refuses by itself
        Layout layout;
        std::uint64_t subfileType = 0;
        bool subfileTypeSet = false;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = dir + countBytes + i * entryBytes;
            const std::uint64_t tag = value(entry, 2);
            const unsigned type = unsigned(value(entry + 2, 2));
            const std::uint64_t width = tiffTypeWidth(type);
            const std::uint64_t count = value(entry + 4, word);
            // A tag that sizes the pages with a type TIFF has no width for: this walk
            // could not tell what libtiff makes of it (it may read such a page as
            // another subfile type and ITK then count the pages apart from reading them).
            if (zelGuardRuleOn("tiff.layout-tag-of-unknown-type") && width == 0
                && (tag == 254 || (tag >= 256 && tag <= 259) || tag == 277 || tag == 284 || tag == 322 || tag == 323))
                return fail(reason, "a TIFF layout tag of an unknown type: tag " + std::to_string(tag) + " of type "
                                        + std::to_string(type));
            if (width == 0)
                continue;
            const bool inside = count <= std::uint64_t(word) / width; // the values sit in the entry itself
            std::uint64_t offset = entry + 4 + std::uint64_t(word);
            if (!inside) {
                offset = value(offset, word);
                if (count > size / width || offset > size || count * width > size - offset) {
                    if (!zelGuardRuleOn("tiff.values-past-file"))
                        continue;
                    return fail(reason, "TIFF values past the end of the file: tag " + std::to_string(tag)
                                            + " claims " + std::to_string(count) + " values");
                }
            }
            // ITK copies the text of a tag libtiff does not know up to its NUL.
            if (zelGuardRuleOn("tiff.unknown-text-without-nul") && type == 2 && count > 0 && !libtiffTextTag(tag)
                && std::memchr(map + offset, 0, count) == nullptr)
                return fail(reason, "TIFF text of an unknown tag without its terminating NUL: tag "
                                        + std::to_string(tag));
            // libtiff keeps the date up to its first NUL, ITK copies the 20 bytes the
            // tag's definition gives it. libtiff reads the date's values as bytes
            // whatever their integer type (and drops an entry of one past a byte).
            if (zelGuardRuleOn("tiff.date-short") && tag == 306 && dateCharacters(offset, type, count) < 19)
                return fail(reason, "the TIFF date and time (tag 306) holds fewer than 19 characters");
            if (count >= 1 && (type == 1 || type == 3 || type == 4 || type == 16)) {
                const std::uint64_t first = value(offset, int(width));
                switch (tag) {
                case 254:
                    // libtiff drops a subfile type of another type or count; the
                    // first entry of the tag counts.
                    if (count == 1 && (type == 3 || type == 4) && !subfileTypeSet) {
                        subfileType = first;
                        subfileTypeSet = true;
                    }
                    break;
                case 256: layout.columns = first; break;
                case 257: layout.rows = first; break;
                case 258: layout.bits = first; break;
                case 277: layout.samples = first; break;
                case 284: layout.planar = first; break;
                case 322: layout.tileColumns = first; break;
                case 323: layout.tileRows = first; break;
                default: break;
                }
            }
        }
        // Every page must have the first directory's layout, thumbnails too (ITK's
        // handling of reduced-resolution pages of another size overruns its
        // buffers), and full images (subfile type 0 or none) come without pages of
        // any other type: ITK counts the slices by the one and reads the other. It
        // counts the pages of type 0 when there are any and reads those without a
        // type too, so pages of type 0 come without those either.
        if (seen.size() == 1)
            firstLayout = layout;
        else if (zelGuardRuleOn("tiff.page-layout") && !(layout == firstLayout))
            return fail(reason, "a TIFF page of another layout: the directory" + at + " describes one of "
                                    + layout.text() + ", the first directory one of " + firstLayout.text());
        if (!subfileTypeSet || subfileType == 0)
            ++fullPages;
        else
            ++otherPages;
        if (subfileTypeSet && subfileType == 0)
            ++typeZeroPages;
        if (zelGuardRuleOn("tiff.full-and-other-pages") && fullPages > 0 && otherPages > 0)
            return fail(reason, "TIFF full images mixed with pages of another subfile type: the directory" + at);
        if (zelGuardRuleOn("tiff.type-0-and-untyped-pages") && typeZeroPages > 0 && typeZeroPages < fullPages)
            return fail(reason, "TIFF pages of subfile type 0 mixed with pages without one: the directory" + at);
        const std::uint64_t next = dir + countBytes + entries * entryBytes;
        if (size - next < std::uint64_t(word))
            break;
        dir = value(next, word);
    }
    return true;
}

namespace {

// The value of the attribute `name` in the text of one XML start tag, "" if absent.
std::string xmlAttribute(std::string_view tag, std::string_view name)
{
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])))
            continue;
        size_t p = at + name.size();
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            continue;
        const size_t end = tag.find(tag[p], p + 1);
        if (end == std::string_view::npos)
            return {};
        return std::string(tag.substr(p + 1, end - p - 1));
    }
    return {};
}

// Up to `want` bytes decoded from the base64 text at the start of `text`.
std::string decodeBase64(std::string_view text, size_t want)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (size_t i = 0; i < text.size() && out.size() < want; ++i) {
        const int v = value(text[i]);
        if (v < 0)
            break;
        bits = bits << 6 | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xFF));
        }
    }
    return out;
}

} // namespace

namespace {

// Bytes of one value of a VTK XML array type; 0 for one we do not size.
std::uint64_t vtkXmlTypeSize(const std::string &type)
{
    static const struct
    {
        const char *name;
        std::uint64_t bytes;
    } kTypes[] = {{"Int8", 1},  {"UInt8", 1},  {"Int16", 2},  {"UInt16", 2},  {"Int32", 4},   {"UInt32", 4},
                  {"Int64", 8}, {"UInt64", 8}, {"Float32", 4}, {"Float64", 8}, {"vtkIdType", 8}};
    for (const auto &t : kTypes)
        if (type == t.name)
            return t.bytes;
    return 0;
}

// Tuples of a piece's point or cell data by its extent text, -1 when unreadable.
double extentTuples(const std::string &extent, bool cells)
{
    long long e[6];
    if (std::sscanf(extent.c_str(), "%lld %lld %lld %lld %lld %lld", &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]) != 6)
        return -1.0;
    double tuples = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double points = double(e[2 * i + 1]) - double(e[2 * i]) + 1.0;
        if (points < 1.0)
            return 0.0;
        tuples *= cells ? std::max(points - 1.0, 1.0) : points;
    }
    return tuples;
}

// The bytes of one compressed array's header and blocks, as VTK's XML reader
// takes them: raw bytes, or base64 text with the header and the blocks encoded
// apart (the blocks' offsets count decoded bytes from the end of the header's text).
struct CompressedArray
{
    std::string_view data; // from the array's first byte to the end of the file
    bool base64 = true;

    // The first `bytes` bytes, "" when the data are shorter.
    std::string header(size_t bytes) const
    {
        if (!base64)
            return data.size() < bytes ? std::string() : std::string(data.substr(0, bytes));
        const std::string decoded = decodeBase64(data, bytes);
        return decoded.size() < bytes ? std::string() : decoded;
    }
    // The bytes present for the blocks after a header of `bytes` bytes.
    double blockRoom(size_t bytes) const
    {
        if (!base64)
            return double(data.size()) - double(bytes);
        const size_t text = 4 * ((bytes + 2) / 3);
        if (text > data.size())
            return 0.0;
        size_t end = text;
        while (end < data.size() && (std::isalnum(static_cast<unsigned char>(data[end])) || data[end] == '+'
                                     || data[end] == '/' || data[end] == '='))
            ++end;
        return double(end - text) * 0.75;
    }
};

// Why VTK's reader cannot take a compressed array's header, "" when it can: it
// reads the block count, the block size, the last block's size and the compressed
// size of each block, and trusts them all (a count of 0 with a last block, or a
// last block larger than the others, makes it index blocks it has none of; it
// allocates each block by its size). The blocks must hold the array's bytes
// (`arrayBytes`, negative when not known) and lie in the file.
std::string compressionHeaderProblem(const CompressedArray &array, size_t word, bool bigEndian, double arrayBytes)
{
    const auto wordAt = [&](const std::string &bytes, size_t i) {
        std::uint64_t v = 0;
        for (size_t b = 0; b < word; ++b)
            v |= std::uint64_t(static_cast<unsigned char>(bytes[i * word + (bigEndian ? word - 1 - b : b)])) << (8 * b);
        return v;
    };
    const std::string head = array.header(3 * word);
    if (head.empty())
        return {}; // cut: VTK fails on it
    const std::uint64_t blocks = wordAt(head, 0), blockSize = wordAt(head, 1), lastSize = wordAt(head, 2);
    const double headerBytes = (double(blocks) + 3.0) * double(word);
    if (headerBytes > array.blockRoom(0))
        return "a compressed array claims " + std::to_string(blocks) + " blocks, more than the file holds";
    if (blocks == 0 && lastSize != 0)
        return "a compressed array of no blocks has a last block of " + std::to_string(lastSize) + " bytes";
    if (blocks > 0 && blockSize == 0)
        return "a compressed array has blocks of 0 bytes";
    if (lastSize > blockSize)
        return "a compressed array's last block of " + std::to_string(lastSize) + " bytes is larger than its blocks of "
            + std::to_string(blockSize);
    const double total = blocks == 0 ? 0.0 : double(blocks - 1) * double(blockSize) + double(lastSize ? lastSize : blockSize);
    if (arrayBytes >= 0 && total != arrayBytes)
        return "a compressed array's blocks hold " + std::to_string(std::uint64_t(std::min(total, 9.0e18)))
            + " bytes for an array of " + std::to_string(std::uint64_t(arrayBytes));
    const std::string sizes = array.header(size_t(headerBytes));
    if (sizes.empty())
        return {};
    double compressed = 0.0;
    for (std::uint64_t i = 0; i < blocks; ++i)
        compressed += double(wordAt(sizes, size_t(3 + i)));
    const double room = array.blockRoom(size_t(headerBytes));
    if (compressed > room)
        return "a compressed array's blocks claim " + std::to_string(std::uint64_t(std::min(compressed, 9.0e18)))
            + " bytes, " + std::to_string(std::uint64_t(std::max(room, 0.0))) + " are present";
    return {};
}

} // namespace

bool zelVtiCompressionHeadersFit(const std::string &path, std::string *reason)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return true;
    const uchar *map = file.map(0, file.size());
    if (!map)
        return true;
    constexpr size_t npos = std::string_view::npos;
    const std::string_view all(reinterpret_cast<const char *>(map), size_t(file.size()));

    // The XML ends where the appended data begin, at the "_" after their tag.
    size_t xmlEnd = all.size(), dataBase = npos;
    bool appendedBase64 = false;
    const size_t appendedTag = all.find("<AppendedData");
    if (appendedTag != npos) {
        xmlEnd = appendedTag;
        const size_t close = all.find('>', appendedTag);
        if (close != npos) {
            appendedBase64 = xmlAttribute(all.substr(appendedTag, close - appendedTag), "encoding") == "base64";
            const size_t underscore = all.find('_', close);
            if (underscore != npos)
                dataBase = underscore + 1;
        }
    }
    const std::string_view xml = all.substr(0, xmlEnd);
    const size_t fileTag = xml.find("<VTKFile");
    const size_t fileTagEnd = fileTag == npos ? npos : xml.find('>', fileTag);
    if (fileTagEnd == npos)
        return true;
    const std::string_view head = xml.substr(fileTag, fileTagEnd - fileTag);
    if (xmlAttribute(head, "compressor").empty())
        return true;
    const size_t word = xmlAttribute(head, "header_type") == "UInt64" ? 8 : 4;
    const bool bigEndian = xmlAttribute(head, "byte_order") == "BigEndian";

    for (size_t at = xml.find("<DataArray"); at != npos; at = xml.find("<DataArray", at + 1)) {
        const size_t close = xml.find('>', at);
        if (close == npos)
            break;
        const std::string_view tag = xml.substr(at, close - at);
        const std::string format = xmlAttribute(tag, "format");
        CompressedArray array;
        // VTK reads an array of any format but ascii and binary as appended.
        if (format != "ascii" && format != "binary" && dataBase != npos) {
            const std::string offsetText = xmlAttribute(tag, "offset");
            char *end = nullptr;
            const unsigned long long offset = std::strtoull(offsetText.c_str(), &end, 10);
            if (end == offsetText.c_str() || offset >= all.size() - dataBase)
                continue; // no such data: VTK reports that itself
            array.data = all.substr(dataBase + size_t(offset));
            array.base64 = appendedBase64;
        } else if (format == "binary") {
            size_t start = close + 1;
            while (start < all.size() && std::isspace(static_cast<unsigned char>(all[start])))
                ++start;
            array.data = all.substr(start);
        } else {
            continue;
        }
        // The array's bytes: its tuples (given, or the extent of the piece whose
        // point or cell data hold it) x components x type size.
        double arrayBytes = -1.0;
        const std::uint64_t typeBytes = vtkXmlTypeSize(xmlAttribute(tag, "type"));
        const std::string componentsText = xmlAttribute(tag, "NumberOfComponents");
        const double components = componentsText.empty() ? 1.0 : std::strtod(componentsText.c_str(), nullptr);
        const std::string_view before = xml.substr(0, at);
        const size_t piece = before.rfind("<Piece"), points = before.rfind("<PointData"), cells = before.rfind("<CellData");
        const size_t group = points == npos ? cells : cells == npos ? points : std::max(points, cells);
        const std::string tuplesText = xmlAttribute(tag, "NumberOfTuples");
        double tuples = -1.0;
        if (!tuplesText.empty())
            tuples = std::strtod(tuplesText.c_str(), nullptr);
        else if (piece != npos && group != npos && group > piece && before.find("</PointData", group) == npos
                 && before.find("</CellData", group) == npos) {
            const size_t pieceEnd = xml.find('>', piece);
            tuples = extentTuples(xmlAttribute(xml.substr(piece, pieceEnd - piece), "Extent"), group == cells);
        }
        if (typeBytes > 0 && components >= 1.0 && tuples >= 0.0)
            arrayBytes = tuples * components * double(typeBytes);
        const std::string problem = compressionHeaderProblem(array, word, bigEndian, arrayBytes);
        if (!problem.empty())
            return fail(reason, problem);
    }
    return true;
}

namespace {

std::uint32_t bigEndian32(const uchar *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// What libpng's own header check refuses (its default limit of a million pixels a
// side included), or null for a header it takes.
const char *pngHeaderProblem(const uchar *ihdr)
{
    const std::uint32_t width = bigEndian32(ihdr), height = bigEndian32(ihdr + 4);
    const int depth = ihdr[8], colour = ihdr[9];
    if (width == 0 || height == 0 || width > 1000000 || height > 1000000)
        return "an image size of 0 or more than 1000000 pixels a side";
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return "an invalid bit depth";
    if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6)
        return "an invalid colour type";
    if ((colour == 3 && depth > 8) || ((colour == 2 || colour == 4 || colour == 6) && depth < 8))
        return "a bit depth its colour type does not allow";
    if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        return "an unknown compression, filter or interlace method";
    return nullptr;
}

} // namespace

bool zelPngGuardPasses(const std::string &path, std::string *reason)
{
    static constexpr uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return true;
    const std::int64_t size = file.size();
    const uchar *map = file.map(0, size);
    if (!map || std::memcmp(map, signature, sizeof signature) != 0)
        return true;

    bool header = false, palette = false;
    int colour = -1;
    for (std::int64_t pos = 8;;) {
        const std::string at = " at byte " + std::to_string(pos);
        if (size - pos < 8)
            return fail(reason, "the PNG file ends" + at + ", before its image data");
        const std::uint32_t length = bigEndian32(map + pos);
        const uchar *type = map + pos + 4;
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
                return fail(reason, "the PNG chunk" + at + " has no valid type");
        const std::string name(reinterpret_cast<const char *>(type), 4);
        if (length > 0x7FFFFFFFu)
            return fail(reason, "the PNG chunk " + name + at + " claims " + std::to_string(length) + " bytes");
        if (!header && name != "IHDR")
            return fail(reason, "the PNG file does not start with its header chunk");
        if (name == "IDAT") {
            if (colour == 3 && !palette)
                return fail(reason, "the palette PNG file has no palette before its image data");
            return true; // libpng reads from here under ITK's error handler
        }
        if (std::int64_t(length) > size - pos - 12)
            return fail(reason, "the PNG chunk " + name + at + " is cut");
        const uchar *data = type + 4;
        if ((type[0] & 0x20) == 0) { // critical: libpng ends the read on any fault in it
            if (crc32(0, type, uInt(length) + 4) != bigEndian32(data + length))
                return fail(reason, "the PNG chunk " + name + at + " fails its checksum");
            if (name == "IHDR") {
                if (header)
                    return fail(reason, "the PNG file has a second header chunk" + at);
                if (length != 13)
                    return fail(reason, "the PNG header chunk has " + std::to_string(length) + " bytes, not 13");
                if (const char *problem = pngHeaderProblem(data))
                    return fail(reason, std::string("the PNG header has ") + problem);
                header = true;
                colour = data[9];
            } else if (name == "PLTE") {
                if (palette)
                    return fail(reason, "the PNG file has a second palette" + at);
                // A colour image may carry a suggested palette, a grey one any.
                const bool lengthFits = length > 0 && length <= 768 && length % 3 == 0;
                if ((colour == 3 && !lengthFits) || ((colour == 2 || colour == 6) && length == 0))
                    return fail(reason, "the PNG palette" + at + " has " + std::to_string(length) + " bytes");
                palette = true;
            } else {
                return fail(reason, "the PNG chunk " + name + at + " is out of place or unknown");
            }
        }
        pos += std::int64_t(length) + 12;
    }
}

} // namespace TVX
