// Zeiss LSM stacks as the microscope writes them, made here with libtiff: every
// full page (subfile type 0) followed by a reduced thumbnail (type 1, of another
// size and layout), the CZ_LSMINFO block with the voxel sizes on the first page.
#include "data/zellsmreader.h"
#include "data/zelvolumedata.h"
#include "quietlibraries.h"
#include "testsupport.h"
#include "volumetestutil.h"

#include <vtkImageData.h>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using TVX::zelVolumeData;
using voltest::readBytes;
using voltest::u8;
using voltest::writeBytes;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

// Zeiss's voxel sizes are metres.
const double kVoxelSize[3] = {0.4e-6, 0.5e-6, 1.5e-6};

struct Stack
{
    int width = 20, height = 18, pages = 4;
    int bits = 16;
    bool tiled = false;
    int rowsPerStrip = 5;            // strips of the full pages (0: one strip a page)
    bool thumbnails = true;          // a type-1 page after every full page
    int oddPage = -1;                // this full page ...
    int oddWidth = 0, oddBits = 0;   // ... has another width or bit depth
    bool lsmInfo = true;
    int infoZ = 0, infoChannels = 0, infoT = 0; // CZ_LSMINFO's DimensionZ, DimensionChannels, DimensionTime
};

// A voxel value of the full pages, unique per voxel; the stack's corners hold
// the type's minimum and maximum, so the import's rescale keeps every value.
unsigned voxelValue(const Stack &s, int x, int y, int z)
{
    const unsigned top = s.bits == 8 ? 255u : 65535u;
    const long n = long(s.width) * s.height * s.pages;
    const long i = (long(z) * s.height + y) * s.width + x;
    if (i == 0)
        return 0;
    if (i == n - 1)
        return top;
    return unsigned((i * 7919) % long(top));
}

std::vector<unsigned char> block(const double sizes[3], const Stack &s)
{
    std::vector<unsigned char> info(512, 0);
    const std::uint32_t magic = 0x0400494C, structSize = 512;
    std::memcpy(info.data(), &magic, 4);
    std::memcpy(info.data() + 4, &structSize, 4);
    const std::int32_t dims[5] = {s.width, s.height, s.infoZ, s.infoChannels, s.infoT};
    std::memcpy(info.data() + 8, dims, sizeof dims);
    for (int i = 0; i < 3; ++i)
        std::memcpy(info.data() + 40 + 8 * i, &sizes[i], 8);
    return info;
}

const TIFFFieldInfo kLsmField[] = {
    {34412, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 0, 1, const_cast<char *>("CZ_LSMINFO")},
};

// Writes the stack; the thumbnails are 8-bit RGB of half the page, as Zeiss's are.
bool writeStack(const QString &path, const Stack &s)
{
    TIFF *tif = TIFFOpen(u8(path).c_str(), "w");
    if (!tif)
        return false;
    TIFFMergeFieldInfo(tif, kLsmField, 1);
    bool ok = true;
    for (int z = 0; z < s.pages && ok; ++z) {
        const int width = z == s.oddPage && s.oddWidth ? s.oddWidth : s.width;
        const int bits = z == s.oddPage && s.oddBits ? s.oddBits : s.bits;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Zeiss writes uncompressed or LZW pages; both, alternately.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, z % 2 ? COMPRESSION_LZW : COMPRESSION_NONE);
        if (z == 0 && s.lsmInfo) {
            const std::vector<unsigned char> info = block(kVoxelSize, s);
            TIFFSetField(tif, 34412, std::uint32_t(info.size()), info.data());
        }
        const int bytes = bits / 8;
        std::vector<unsigned char> page(size_t(width) * s.height * size_t(bytes), 0);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned v = voxelValue(s, std::min(x, s.width - 1), y, z);
                unsigned char *at = page.data() + (size_t(y) * width + x) * size_t(bytes);
                if (bytes == 1)
                    *at = (unsigned char)v;
                else if (bytes == 2) {
                    const std::uint16_t w = std::uint16_t(v);
                    std::memcpy(at, &w, 2);
                }
            }
        if (s.tiled) {
            const int tile = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            std::vector<unsigned char> buffer(size_t(tile) * tile * size_t(bytes));
            for (int ty = 0; ty < s.height; ty += tile)
                for (int tx = 0; tx < width; tx += tile) {
                    std::fill(buffer.begin(), buffer.end(), 0xAB); // padding no slice may show
                    for (int r = 0; r < tile && ty + r < s.height; ++r)
                        std::memcpy(buffer.data() + size_t(r) * tile * bytes,
                                    page.data() + (size_t(ty + r) * width + tx) * bytes,
                                    size_t(std::min(tile, width - tx)) * bytes);
                    ok = ok && TIFFWriteTile(tif, buffer.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) > 0;
                }
        } else {
            const int rows = s.rowsPerStrip ? s.rowsPerStrip : s.height;
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
            const size_t rowBytes = size_t(width) * bytes;
            for (int y = 0, strip = 0; y < s.height; y += rows, ++strip)
                ok = ok && TIFFWriteEncodedStrip(tif, std::uint32_t(strip), page.data() + size_t(y) * rowBytes,
                                                 tmsize_t(size_t(std::min(rows, s.height - y)) * rowBytes)) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif);
        if (!s.thumbnails)
            continue;
        const int tw = s.width / 2, th = s.height / 2;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, tw);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, th);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, th);
        std::vector<unsigned char> thumb(size_t(tw) * th * 3, (unsigned char)(200 + z));
        ok = ok && TIFFWriteEncodedStrip(tif, 0, thumb.data(), tmsize_t(thumb.size())) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// The first directory's entry of `tag` (classic little-endian TIFF): its byte.
int entryOf(const QByteArray &bytes, quint16 tag)
{
    quint32 ifd = 0;
    std::memcpy(&ifd, bytes.constData() + 4, 4);
    quint16 n = 0;
    std::memcpy(&n, bytes.constData() + ifd, 2);
    for (int i = 0; i < n; ++i) {
        const int at = int(ifd) + 2 + 12 * i;
        quint16 t = 0;
        std::memcpy(&t, bytes.constData() + at, 2);
        if (t == tag)
            return at;
    }
    return -1;
}

} // namespace

// Dims, voxel sizes and every voxel of the full pages; the thumbnails between
// them are left out. Without the reader, ITK's reader refused these files (its
// guard) or overran its buffers on them.
TEST(LsmFiles, ZeissStacksLoadTheirFullPages)
{
    struct Row
    {
        const char *what;
        Stack stack;
    };
    Stack tiled;
    tiled.tiled = true; // 20 x 18 pages in 16 x 16 tiles: padding on both edges
    tiled.bits = 8;
    Stack oneStrip;
    oneStrip.rowsPerStrip = 0;
    Stack noThumbnails;
    noThumbnails.thumbnails = false;
    Stack single;
    single.pages = 1;
    const Row rows[] = {
        {"16-bit pages in strips, thumbnails between", Stack{}},
        {"8-bit tiled pages", tiled},
        {"one strip a page", oneStrip},
        {"full pages only", noThumbnails},
        {"one page", single},
    };
    const QString dir = qvtest::makeTempDir("lsm-zeiss");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = dir + "/" + QString::number(&r - rows) + ".lsm";
        ASSERT_TRUE(writeStack(path, r.stack));
        const Stack &s = r.stack;

        // libtiff knows the Zeiss block: no warning of an unknown tag on any page.
        std::string reason;
        std::vector<std::string> warnings;
        vtkImageData *raw = TVX::zelReadLsmFile(u8(path), reason, &warnings);
        ASSERT_NE(raw, nullptr) << reason;
        EXPECT_EQ(warnings, std::vector<std::string>());
        EXPECT_EQ(raw->GetScalarType(), s.bits == 8 ? VTK_UNSIGNED_CHAR : VTK_UNSIGNED_SHORT);
        raw->Delete();

        zelVolumeData v(1, "stack", u8(path));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(err, "");
        ASSERT_NE(v.image, nullptr);
        EXPECT_EQ(v.dimensions[0], s.width);
        EXPECT_EQ(v.dimensions[1], s.height);
        EXPECT_EQ(v.dimensions[2], s.pages);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(v.spacing[i], kVoxelSize[i] * 1000) << i; // millimetres
            EXPECT_EQ(v.origin[i], 0.0) << i;
        }
        // The import stretches the type's range onto 16 bits: x 257 for 8 bits.
        const unsigned scale = s.bits == 8 ? 257u : 1u;
        const auto *p = static_cast<const unsigned short *>(v.image->GetScalarPointer());
        int wrong = 0;
        for (int z = 0; z < s.pages; ++z)
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x, ++p)
                    if (*p != voxelValue(s, x, y, z) * scale && wrong++ < 5)
                        ADD_FAILURE() << "voxel " << x << " " << y << " " << z << ": " << *p << " instead of "
                                      << voxelValue(s, x, y, z) * scale;
        EXPECT_EQ(wrong, 0);
    }
}

// Full pages that differ in size or layout, a strip outside the file: refused with the reason, and no image.
TEST(LsmFiles, StacksTheReaderCannotTakeAreRefusedWithTheReason)
{
    const QString dir = qvtest::makeTempDir("lsm-refused");
    struct Row
    {
        const char *what;
        Stack stack;
        std::function<void(QByteArray &)> damage;
        std::string reason;
    };
    Stack narrower;
    narrower.oddPage = 2;
    narrower.oddWidth = 12;
    Stack deeper;
    deeper.oddPage = 1;
    deeper.oddBits = 8;
    Stack oneStrip;
    oneStrip.rowsPerStrip = 0;
    const std::vector<Row> rows = {
        {"a narrower full page", narrower, nullptr,
         "describes a full page of 12 x 18, 1 samples of 16 bits (unsigned), the first full page is one of 20 x 18"},
        {"a full page of 8 bits among 16", deeper, nullptr,
         "describes a full page of 20 x 18, 1 samples of 8 bits (unsigned), the first full page is one of 20 x 18, "
         "1 samples of 16 bits (unsigned)"},
        {"a strip past the end of the file", oneStrip,
         [](QByteArray &bytes) {
             const int entry = entryOf(bytes, 273); // one strip: its offset in the entry itself
             ASSERT_GT(entry, 0);
             const quint32 past = quint32(bytes.size() - 100);
             std::memcpy(bytes.data() + entry + 8, &past, 4);
         },
         "the strip 0 of 720 bytes at byte "},
    };
    const std::string lines[] = {"", "", "the voxel data of 2.lsm is shorter than its header says"};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = dir + "/" + QString::number(&r - rows.data()) + ".lsm";
        ASSERT_TRUE(writeStack(path, r.stack));
        if (r.damage) {
            QByteArray bytes = readBytes(path);
            r.damage(bytes);
            writeBytes(path, bytes);
        }
        zelVolumeData v(1, "stack", u8(path));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(v.image, nullptr);
        EXPECT_EQ(err.rfind("Error in file reading: " + u8(path) + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(r.reason), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        EXPECT_EQ(v.readNote, lines[&r - rows.data()]);
    }
}

// The microscope writes a time series as DimensionTime runs of DimensionZ full
// pages (thumbnails between): the first run is the volume, never all of them as
// depth; a page count the header does not give is refused. Channels are samples
// of a pixel and leave the count alone.
TEST(LsmFiles, ATimeSeriesGivesItsFirstTimePointAndAPageCountOffItsHeaderIsRefused)
{
    struct Row
    {
        const char *what;
        int pages, z, channels, t;
        int slices; // 0: refused
        std::string line;
    };
    const Row rows[] = {
        {"Z only", 4, 4, 1, 1, 4, ""},
        {"Z x T", 6, 2, 1, 3, 2, "1.lsm holds 3 time points; the first is shown"},
        {"one slice x T", 3, 1, 1, 3, 1, "2.lsm holds 3 time points; the first is shown"},
        {"Z x T, pages missing", 5, 2, 1, 3, 0, "3.lsm holds 5 full pages where its header gives 2 slices \u00D7 3 time points"},
        {"Z only, a page more", 5, 4, 1, 1, 0, "4.lsm holds 5 full pages where its header gives 4 slices \u00D7 1 time points"},
        {"Z x T, channels in the header", 6, 2, 3, 3, 2, "5.lsm holds 3 time points; the first is shown"},
    };
    const QString dir = qvtest::makeTempDir("lsm-time");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = dir + "/" + QString::number(&r - rows) + ".lsm";
        Stack s;
        s.pages = r.pages;
        s.infoZ = r.z;
        s.infoChannels = r.channels;
        s.infoT = r.t;
        ASSERT_TRUE(writeStack(path, s));
        zelVolumeData v(1, "stack", u8(path));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v.readNote, r.line);
        if (r.slices == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(v.image, nullptr);
            EXPECT_EQ(err.rfind("Error in file reading: " + u8(path) + ": the file holds ", 0), 0u) << err;
            continue;
        }
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(v.dimensions[0], s.width);
        EXPECT_EQ(v.dimensions[1], s.height);
        EXPECT_EQ(v.dimensions[2], r.slices);
        EXPECT_DOUBLE_EQ(v.spacing[2], kVoxelSize[2] * 1000);
        // The first time point's pages, in order, as the file holds them.
        std::string reason;
        vtkImageData *raw = TVX::zelReadLsmFile(u8(path), reason);
        ASSERT_NE(raw, nullptr) << reason;
        const auto *p = static_cast<const unsigned short *>(raw->GetScalarPointer());
        int wrong = 0;
        for (int z = 0; z < r.slices; ++z)
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x, ++p)
                    if (*p != voxelValue(s, x, y, z) && wrong++ < 5)
                        ADD_FAILURE() << "voxel " << x << " " << y << " " << z << ": " << *p;
        EXPECT_EQ(wrong, 0);
        raw->Delete();
    }
}
