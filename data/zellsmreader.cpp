// Zeiss LSM stacks through libtiff: full pages only, straight into the voxels.
#include "data/zellsmreader.h"

#include "data/zelfilecheck.h"
#include "data/zelvolumeguard.h"

#include <vtkImageData.h>
#include <vtkType.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

namespace TVX {

namespace {

constexpr ttag_t kLsmInfoTag = 34412; // CZ_LSMINFO
// A Zeiss stack holds two directories a slice; more than this is no stack a
// viewer can hold.
constexpr int kMaxDirectories = 1 << 17;

// The Zeiss block as a byte array, so libtiff reads it as a known field and
// warns of no unknown tag on every page.
const TIFFFieldInfo kLsmFields[] = {
    {kLsmInfoTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 0, 1, const_cast<char *>("CZ_LSMINFO")},
};

TIFFExtendProc g_parentExtender = nullptr;

void extendTags(TIFF *tif)
{
    TIFFMergeFieldInfo(tif, kLsmFields, sizeof kLsmFields / sizeof kLsmFields[0]);
    if (g_parentExtender)
        g_parentExtender(tif);
}

void registerLsmTags()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendTags); });
}

// libtiff's messages for one open file: the first error becomes the reason,
// warnings are kept for whoever asks.
struct Messages
{
    std::string firstError;
    std::vector<std::string> warnings;
};

std::string formatted(const char *module, const char *fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    return module && *module ? std::string(module) + ": " + text : std::string(text);
}

int onError(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    auto *messages = static_cast<Messages *>(user);
    const std::string text = formatted(module, fmt, ap);
    if (messages->firstError.empty())
        messages->firstError = text;
    return 1; // handled: nothing reaches the global handler (stderr)
}

int onWarning(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    auto *messages = static_cast<Messages *>(user);
    if (messages->warnings.size() < 64)
        messages->warnings.push_back(formatted(module, fmt, ap));
    return 1;
}

struct PageLayout
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT;
    bool operator==(const PageLayout &o) const
    {
        return width == o.width && height == o.height && bits == o.bits && samples == o.samples && format == o.format;
    }
    std::string text() const
    {
        const char *kind = format == SAMPLEFORMAT_IEEEFP ? "float" : format == SAMPLEFORMAT_INT ? "signed" : "unsigned";
        return std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(samples)
            + " samples of " + std::to_string(bits) + " bits (" + kind + ")";
    }
    // The VTK type of the voxels, 0 for samples this reader does not take.
    int vtkType() const
    {
        if (format == SAMPLEFORMAT_UINT && bits == 8)
            return VTK_UNSIGNED_CHAR;
        if (format == SAMPLEFORMAT_UINT && bits == 16)
            return VTK_UNSIGNED_SHORT;
        if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
            return VTK_FLOAT;
        return 0;
    }
};

PageLayout layoutOf(TIFF *tif)
{
    PageLayout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    return l;
}

bool reducedPage(TIFF *tif)
{
    std::uint32_t type = 0;
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type);
    return (type & FILETYPE_REDUCEDIMAGE) != 0;
}

std::string directoryText(TIFF *tif)
{
    return "the TIFF directory at byte " + std::to_string(TIFFCurrentDirOffset(tif));
}

// The Zeiss block of the first directory and its byte count; null without one.
const unsigned char *lsmInfo(TIFF *tif, std::uint32_t &count)
{
    const unsigned char *block = nullptr;
    count = 0;
    if (TIFFGetField(tif, kLsmInfoTag, &count, &block) != 1 || !block)
        return nullptr;
    return block;
}

// `n` bytes of the block at `at`, in this machine's byte order.
void lsmField(TIFF *tif, const unsigned char *block, int at, int n, void *out)
{
    unsigned char bytes[8];
    std::memcpy(bytes, block + at, std::size_t(n));
    if (TIFFIsBigEndian(tif))
        std::reverse(bytes, bytes + n);
    std::memcpy(out, bytes, std::size_t(n));
}

// VoxelSizeX/Y/Z of the Zeiss block (doubles at bytes 40, 48, 56, in the file's
// byte order); false without a block that holds them.
bool lsmVoxelSizes(TIFF *tif, double sizes[3])
{
    std::uint32_t count = 0;
    const unsigned char *block = lsmInfo(tif, count);
    if (!block || count < 64)
        return false;
    for (int i = 0; i < 3; ++i)
        lsmField(tif, block, 40 + 8 * i, 8, &sizes[i]);
    return true;
}

// DimensionZ and DimensionTime of the Zeiss block (32-bit integers at bytes 16
// and 24; DimensionChannels at 20 counts samples of a pixel, not pages); false
// without a block that holds them.
bool lsmDimensions(TIFF *tif, std::int32_t &slices, std::int32_t &timePoints)
{
    std::uint32_t count = 0;
    const unsigned char *block = lsmInfo(tif, count);
    if (!block || count < 28)
        return false;
    lsmField(tif, block, 16, 4, &slices);
    lsmField(tif, block, 24, 4, &timePoints);
    return true;
}

class LsmFile
{
public:
    LsmFile(const std::string &path, std::string &reason) : m_path(path), m_reason(reason) {}
    ~LsmFile()
    {
        if (m_tif)
            TIFFClose(m_tif);
    }
    LsmFile(const LsmFile &) = delete;
    LsmFile &operator=(const LsmFile &) = delete;

    vtkImageData *read(std::vector<std::string> *warnings, std::string *line);

private:
    vtkImageData *readVolume(std::vector<std::string> *warnings);
    bool fail(const std::string &why)
    {
        m_reason = why;
        return false;
    }
    // The reason of a libtiff failure: ours, then libtiff's own words.
    bool libraryFailure(const std::string &why)
    {
        return fail(m_messages.firstError.empty() ? why : why + ": " + m_messages.firstError);
    }
    bool open();
    bool walk();
    bool nextDirectory();
    bool strileInside(std::uint32_t strile, const std::string &what);
    bool readStrips(unsigned char *page, std::size_t rowBytes);
    bool readTiles(unsigned char *page, std::size_t pixelBytes);

    std::string m_path;
    std::string &m_reason;
    Messages m_messages;
    TIFF *m_tif = nullptr;
    std::int64_t m_fileSize = 0;
    PageLayout m_layout;
    std::int64_t m_pages = 0;    // the full pages read: the first time point's
    std::int64_t m_timePoints = 1;
    std::string m_line;          // the user's Information line
    bool m_last = false;
    double m_spacing[3] = {1, 1, 1};
};

bool LsmFile::open()
{
    m_fileSize = zelRegularFileSize(m_path);
    if (m_fileSize < 0)
        return fail("no such file");
    registerLsmTags();
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return fail("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &m_messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &m_messages);
    // No single libtiff allocation (value arrays, strip tables, decode buffers)
    // beyond what a file of this size can fill.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::max<std::int64_t>(64 << 20, 2 * m_fileSize)));
    m_tif = TIFFOpenExt(m_path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!m_tif)
        return libraryFailure("not a readable TIFF file");
    return true;
}

// First pass: the full pages' count and common layout, the voxel sizes.
bool LsmFile::walk()
{
    double sizes[3];
    const bool hasSizes = lsmVoxelSizes(m_tif, sizes);
    std::int32_t slices = 0, timePoints = 0;
    const bool hasDimensions = lsmDimensions(m_tif, slices, timePoints);
    for (int directories = 1;; ++directories) {
        if (directories > kMaxDirectories)
            return fail("the file holds more than " + std::to_string(kMaxDirectories) + " TIFF directories");
        if (!reducedPage(m_tif)) {
            const PageLayout layout = layoutOf(m_tif);
            if (m_pages == 0)
                m_layout = layout;
            else if (!(layout == m_layout))
                return fail(directoryText(m_tif) + " describes a full page of " + layout.text()
                            + ", the first full page is one of " + m_layout.text());
            ++m_pages;
        }
        if (!nextDirectory())
            return false;
        if (m_last)
            break;
    }
    if (m_pages == 0)
        return fail("the file holds no full-resolution page");
    // The microscope writes the time points one after another, each DimensionZ
    // full pages: counted as depth they would stretch the volume. Only the first
    // is read; a count that does not match the header is no volume to trust.
    if (hasDimensions && slices > 0 && timePoints > 0) {
        if (m_pages != std::int64_t(slices) * timePoints) {
            m_line = zelFileNameOf(m_path) + " holds " + std::to_string(m_pages) + " full pages where its header gives "
                + std::to_string(slices) + " slices \u00D7 " + std::to_string(timePoints) + " time points";
            return fail("the file holds " + std::to_string(m_pages) + " full pages, its header "
                        + std::to_string(slices) + " slices of " + std::to_string(timePoints) + " time points");
        }
        m_pages = slices;
        m_timePoints = timePoints;
    }
    if (m_layout.samples != 1)
        return fail("the pages hold " + std::to_string(m_layout.samples) + " channels; one channel is read");
    if (m_layout.vtkType() == 0)
        return fail("the pages hold samples of " + m_layout.text() + "; 8 or 16 bits unsigned or 32-bit float are read");
    if (hasSizes) {
        // Zeiss stores metres; the volumes measure millimetres.
        for (int i = 0; i < 3; ++i)
            m_spacing[i] = sizes[i] * 1000;
        // A single page has no slice distance of its own.
        if (m_pages == 1 && !(std::isfinite(m_spacing[2]) && m_spacing[2] > 0))
            m_spacing[2] = 1;
    }
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(m_spacing[i]) || !(m_spacing[i] > 0)) {
            std::ostringstream text;
            text << "the voxel spacing " << m_spacing[0] << " " << m_spacing[1] << " " << m_spacing[2]
                 << " is not finite and positive";
            return fail(text.str());
        }
    }
    return true;
}

// Steps to the next directory; m_last when there is none. A chain that breaks
// off is a failure: the pages after the break would be missing unseen.
bool LsmFile::nextDirectory()
{
    m_last = TIFFLastDirectory(m_tif) != 0;
    if (m_last)
        return true;
    const std::uint64_t from = TIFFCurrentDirOffset(m_tif);
    if (TIFFReadDirectory(m_tif) != 1)
        return libraryFailure("the TIFF directory after the one at byte " + std::to_string(from) + " could not be read");
    return true;
}

bool LsmFile::strileInside(std::uint32_t strile, const std::string &what)
{
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(m_tif, strile, &error);
    const std::uint64_t bytes = error ? 0 : TIFFGetStrileByteCountWithErr(m_tif, strile, &error);
    if (error)
        return libraryFailure(directoryText(m_tif) + ": the " + what + " " + std::to_string(strile) + " has no offset");
    if (bytes == 0 || offset < 8 || offset > std::uint64_t(m_fileSize) || bytes > std::uint64_t(m_fileSize) - offset) {
        if (bytes > 0 && offset >= 8)
            m_line = "the voxel data of " + zelFileNameOf(m_path) + " is shorter than its header says";
        return fail(directoryText(m_tif) + ": the " + what + " " + std::to_string(strile) + " of " + std::to_string(bytes)
                    + " bytes at byte " + std::to_string(offset) + " is not inside the file of "
                    + std::to_string(m_fileSize) + " bytes");
    }
    return true;
}

bool LsmFile::readStrips(unsigned char *page, std::size_t rowBytes)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::uint32_t height = m_layout.height;
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (TIFFNumberOfStrips(m_tif) < strips)
        return fail(directoryText(m_tif) + " has " + std::to_string(TIFFNumberOfStrips(m_tif)) + " strips of the "
                    + std::to_string(strips) + " its rows need");
    for (std::uint32_t s = 0; s < strips; ++s) {
        if (!strileInside(s, "strip"))
            return false;
        const std::uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
        const tmsize_t wanted = tmsize_t(rows * rowBytes);
        // Decoded (and byte-swapped) by libtiff into the slice's own rows.
        if (TIFFReadEncodedStrip(m_tif, s, page + std::size_t(s) * rowsPerStrip * rowBytes, wanted) != wanted)
            return libraryFailure(directoryText(m_tif) + ": the strip " + std::to_string(s) + " could not be read");
    }
    return true;
}

bool LsmFile::readTiles(unsigned char *page, std::size_t pixelBytes)
{
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint32_t width = m_layout.width, height = m_layout.height;
    // Tiles larger than the page (rounded up to libtiff's multiples of 16) are no
    // tiles of it; this also bounds the one tile buffer.
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > width + 15 || tileHeight > height + 15)
        return fail(directoryText(m_tif) + " has tiles of " + std::to_string(tileWidth) + " x "
                    + std::to_string(tileHeight) + " for a page of " + std::to_string(width) + " x "
                    + std::to_string(height));
    const std::size_t tileRowBytes = std::size_t(tileWidth) * pixelBytes;
    const tmsize_t tileBytes = tmsize_t(tileRowBytes * tileHeight);
    if (TIFFTileSize64(m_tif) != std::uint64_t(tileBytes))
        return fail(directoryText(m_tif) + " has tiles of an unexpected size");
    std::vector<unsigned char> tile;
    try {
        tile.resize(std::size_t(tileBytes));
    } catch (const std::bad_alloc &) {
        return fail("the tile buffer could not be allocated");
    }
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    for (std::uint32_t y = 0; y < height; y += tileHeight) {
        for (std::uint32_t x = 0; x < width; x += tileWidth) {
            const std::uint32_t t = TIFFComputeTile(m_tif, x, y, 0, 0);
            if (t >= TIFFNumberOfTiles(m_tif))
                return fail(directoryText(m_tif) + " lacks the tile at " + std::to_string(x) + ", " + std::to_string(y));
            if (!strileInside(t, "tile"))
                return false;
            if (TIFFReadEncodedTile(m_tif, t, tile.data(), tileBytes) != tileBytes)
                return libraryFailure(directoryText(m_tif) + ": the tile " + std::to_string(t) + " could not be read");
            // Tiles are padded past the page's edges: only the part inside is copied.
            const std::size_t copy = std::size_t(std::min(tileWidth, width - x)) * pixelBytes;
            const std::uint32_t rows = std::min(tileHeight, height - y);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(page + std::size_t(y + r) * rowBytes + std::size_t(x) * pixelBytes,
                            tile.data() + std::size_t(r) * tileRowBytes, copy);
        }
    }
    return true;
}

vtkImageData *LsmFile::read(std::vector<std::string> *warnings, std::string *line)
{
    vtkImageData *image = readVolume(warnings);
    if (image && m_timePoints > 1)
        m_line = zelFileNameOf(m_path) + " holds " + std::to_string(m_timePoints) + " time points; the first is shown";
    if (line)
        *line = m_line;
    return image;
}

vtkImageData *LsmFile::readVolume(std::vector<std::string> *warnings)
{
    if (!open() || !walk())
        return nullptr;
    const std::int64_t dims[3] = {m_layout.width, m_layout.height, m_pages};
    const std::size_t pixelBytes = m_layout.bits / 8;
    zelVoxelBudget budget;
    std::string why;
    if (!zelCheckVoxelBudget(dims, 1, int(pixelBytes), budget, why)) {
        fail(why);
        m_line = zelVoxelBudgetLine(zelFileNameOf(m_path), budget);
        return nullptr;
    }
    vtkImageData *image = vtkImageData::New();
    try {
        image->SetDimensions(int(dims[0]), int(dims[1]), int(dims[2]));
        image->SetSpacing(m_spacing);
        image->SetOrigin(0, 0, 0);
        image->AllocateScalars(m_layout.vtkType(), 1);
    } catch (const std::bad_alloc &) {
        image->Delete();
        fail("the voxels could not be allocated");
        return nullptr;
    }
    auto *voxels = static_cast<unsigned char *>(image->GetScalarPointer());
    if (!voxels) {
        image->Delete();
        fail("the voxels could not be allocated");
        return nullptr;
    }
    // Second pass: each full page into its slice, in file order.
    const std::size_t rowBytes = std::size_t(m_layout.width) * pixelBytes;
    const std::size_t pageBytes = rowBytes * m_layout.height;
    bool ok = TIFFSetDirectory(m_tif, 0) == 1;
    if (!ok)
        libraryFailure("the first TIFF directory could not be read again");
    for (std::int64_t slice = 0; ok && slice < m_pages;) {
        if (!reducedPage(m_tif)) {
            // The walk saw these pages; a file changed since is refused here.
            if (!(layoutOf(m_tif) == m_layout)) {
                ok = fail(directoryText(m_tif) + " changed while it was read");
                break;
            }
            unsigned char *page = voxels + std::size_t(slice) * pageBytes;
            ok = TIFFIsTiled(m_tif) ? readTiles(page, pixelBytes) : readStrips(page, rowBytes);
            ++slice;
        }
        if (ok && slice < m_pages) {
            ok = nextDirectory();
            if (ok && m_last)
                ok = fail("the TIFF directories ended before the last full page when read again");
        }
    }
    if (warnings)
        *warnings = m_messages.warnings;
    if (!ok) {
        image->Delete();
        return nullptr;
    }
    return image;
}

} // namespace

vtkImageData *zelReadLsmFile(const std::string &path, std::string &reason, std::vector<std::string> *warnings,
                             std::string *line)
{
    reason.clear();
    if (line)
        line->clear();
    LsmFile file(path, reason);
    return file.read(warnings, line);
}

bool zelLsmStoreVoxelSizes(const std::string &path, const double spacing[3], std::string &reason)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        return (reason = "cannot open the file written", false);
    unsigned char header[8];
    if (!file.read(reinterpret_cast<char *>(header), 8))
        return (reason = "the file written has no TIFF header", false);
    const bool big = header[0] == 'M';
    auto number = [big](const unsigned char *p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint64_t(p[big ? n - 1 - i : i]) << (8 * i);
        return v;
    };
    if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')) || number(header + 2, 2) != 42)
        return (reason = "the file written is no classic TIFF file", false);
    const std::uint64_t directory = number(header + 4, 4);
    unsigned char count[2];
    file.seekg(std::streamoff(directory));
    if (!file.read(reinterpret_cast<char *>(count), 2))
        return (reason = "the file written has no first directory", false);
    for (std::uint64_t i = 0, n = number(count, 2); i < n; ++i) {
        unsigned char entry[12];
        if (!file.read(reinterpret_cast<char *>(entry), 12))
            break;
        if (number(entry, 2) != kLsmInfoTag)
            continue;
        if (number(entry + 4, 4) < 64)
            break;
        unsigned char bytes[24];
        for (int k = 0; k < 3; ++k) {
            const double metres = spacing[k] / 1000;
            std::memcpy(bytes + 8 * k, &metres, 8);
            if (big)
                std::reverse(bytes + 8 * k, bytes + 8 * k + 8);
        }
        file.seekp(std::streamoff(number(entry + 8, 4) + 40));
        if (!file.write(reinterpret_cast<const char *>(bytes), 24) || !file.flush())
            return (reason = "cannot write the voxel sizes", false);
        return true;
    }
    return (reason = "the file written has no CZ_LSMINFO block", false);
}

} // namespace TVX
