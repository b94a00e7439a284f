// The parallel slice pass of the DICOM series import against ITK's series reader,
// the old road kept as the reference: the same volume, geometry, tags and
// messages on a table of series, and the same refusals.
#include "bench/dicomseriesgen.h"
#include "data/zeldicomslices.h"
#include "data/zelimageseries.h"
#include "data/zelvolumeguard.h"
#include "fileservice/zelfsroads.h"
#include "platform/zelmemory.h"
#include "testsupport.h"
#include "quietlibraries.h"
#include "volumetestutil.h"

#include <gdcmAttribute.h>
#include <gdcmReader.h>
#include <gdcmWriter.h>
#include <vtkImageData.h>
#include <vtkMatrix3x3.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <set>
#include <stdexcept>
#include <functional>

using voltest::readBytes;
using voltest::u8;
using voltest::writeBytes;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

struct Result
{
    vtkImageData *image = nullptr;
    std::map<std::string, std::string> meta;
    std::string out, err, problem;
    Result() = default;
    Result(const Result &) = delete;
    ~Result()
    {
        if (image)
            image->Delete();
    }
};

// The import through the file service, as the command makes it: GDCM reads the
// files the guard passes in its worker.
vtkSmartPointer<vtkImageData> serviceImport(const QString &folder, TVX::zelFsOutcome &outcome)
{
    std::map<std::string, std::string> meta;
    return TVX::zelFsReadImageSeries(folder.toStdString(), meta, outcome);
}

// Whether two images hold the same dims and voxels.
bool sameVoxels(vtkImageData *a, vtkImageData *b)
{
    int da[3], db[3];
    a->GetDimensions(da);
    b->GetDimensions(db);
    if (da[0] != db[0] || da[1] != db[1] || da[2] != db[2] || a->GetScalarType() != b->GetScalarType())
        return false;
    const size_t bytes = size_t(da[0]) * size_t(da[1]) * size_t(da[2]) * size_t(a->GetScalarSize())
        * size_t(a->GetNumberOfScalarComponents());
    return std::memcmp(a->GetScalarPointer(), b->GetScalarPointer(), bytes) == 0;
}

void readSeries(Result &r, const QString &folder, TVX::zelSeriesReader reader)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.image = TVX::readImageSeries(r.meta, u8(folder), &r.problem, reader);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
}

void expectSameImport(const Result &itk, const Result &ours)
{
    EXPECT_EQ(itk.problem, ours.problem);
    EXPECT_EQ(itk.meta, ours.meta);
    EXPECT_EQ(itk.out, ours.out);
    ASSERT_EQ(itk.image == nullptr, ours.image == nullptr) << ours.err;
    if (!itk.image)
        return;
    EXPECT_EQ(itk.err, ours.err);
    ASSERT_EQ(itk.image->GetScalarType(), ours.image->GetScalarType());
    int a[3], b[3];
    itk.image->GetDimensions(a);
    ours.image->GetDimensions(b);
    ASSERT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(itk.image->GetSpacing()[i], ours.image->GetSpacing()[i]) << "axis " << i;
        EXPECT_EQ(itk.image->GetOrigin()[i], ours.image->GetOrigin()[i]) << "axis " << i;
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(itk.image->GetDirectionMatrix()->GetData()[i], ours.image->GetDirectionMatrix()->GetData()[i]);
    const size_t bytes = size_t(a[0]) * a[1] * a[2] * size_t(itk.image->GetScalarSize());
    EXPECT_EQ(0, std::memcmp(itk.image->GetScalarPointer(), ours.image->GetScalarPointer(), bytes))
        << "the voxels differ";
}

template <class T>
std::vector<std::string> writeRamp(const QString &dir, const QString &prefix, int nx, int ny, int nz,
                                   const std::string &uid, int base, int step,
                                   const qvdicom::Orientation &orientation = qvdicom::kAxial)
{
    QDir().mkpath(dir);
    return qvdicom::writeDicomSeriesOf<T>(
        u8(dir), u8(prefix), nx, ny, nz, uid,
        [&](T *slice, int z) {
            for (int i = 0; i < nx * ny; ++i)
                slice[i] = T(base + z * step + i);
        },
        1.25, orientation);
}

// One slice of a short ramp (from -1024 by 1 or 3), written to base/raw and
// converted to the transfer syntax in dir: the converted file, empty on failure.
QString convertedSlice(const QString &base, const QString &dir, const QString &prefix, int nx, int ny,
                       const std::string &uid, int step, gdcm::TransferSyntax::TSType syntax)
{
    const std::vector<std::string> written = writeRamp<short>(base + "/raw", prefix, nx, ny, 1, uid, -1024, step);
    QDir().mkpath(dir);
    if (written.empty() || !qvdicom::convertDicomFiles(written, u8(dir), syntax))
        return QString();
    const QStringList names = QDir(dir).entryList({"*.dcm"}, QDir::Files);
    return names.size() == 1 ? dir + "/" + names.front() : QString();
}

std::vector<std::string> writeCt(const QString &dir, int nz = 9)
{
    return writeRamp<short>(dir, "ct", 20, 14, nz, "1.2.826.0.1.3680043.99.41", -1024, 150);
}

// Sets Rescale Intercept and Slope in every file, as a scanner writes them.
bool setRescale(const std::vector<std::string> &files, double intercept, double slope)
{
    for (const std::string &file : files) {
        gdcm::Reader reader;
        reader.SetFileName(file.c_str());
        if (!reader.Read())
            return false;
        gdcm::DataSet &ds = reader.GetFile().GetDataSet();
        gdcm::Attribute<0x0028, 0x1052> i = {intercept};
        gdcm::Attribute<0x0028, 0x1053> s = {slope};
        ds.Replace(i.GetAsDataElement());
        ds.Replace(s.GetAsDataElement());
        gdcm::Writer writer;
        writer.SetFileName(file.c_str());
        writer.SetFile(reader.GetFile());
        if (!writer.Write())
            return false;
    }
    return true;
}

bool convertTo(const QString &from, const QString &to, gdcm::TransferSyntax::TSType syntax)
{
    QDir().mkpath(to);
    std::vector<std::string> files;
    for (const QString &name : QDir(from).entryList({"*.dcm"}, QDir::Files))
        files.push_back(u8(from + "/" + name));
    return !files.empty() && qvdicom::convertDicomFiles(files, u8(to), syntax);
}

int threadCount()
{
    int n = 0;
    if (DIR *dir = ::opendir("/proc/self/task")) {
        while (dirent *e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return n;
}

} // namespace

TEST(SeriesParallel, EveryKindOfSeriesComesOutAsTheSeriesReaderReadsIt)
{
    const QString base = qvtest::makeTempDir("parallel-table");
    const QString ct = base + "/ct";
    writeCt(ct);
    struct Row
    {
        const char *name;
        std::function<bool(const QString &dir)> write;
    };
    const std::vector<Row> rows = {
        {"int16 little endian", [&](const QString &d) { return convertTo(ct, d, gdcm::TransferSyntax::ExplicitVRLittleEndian); }},
        {"int16 implicit little endian", [&](const QString &d) { return convertTo(ct, d, gdcm::TransferSyntax::ImplicitVRLittleEndian); }},
        {"int16 big endian", [&](const QString &d) { return convertTo(ct, d, gdcm::TransferSyntax::ExplicitVRBigEndian); }},
        {"int16 RLE", [&](const QString &d) { return convertTo(ct, d, gdcm::TransferSyntax::RLELossless); }},
        {"int16 JPEG lossless", [&](const QString &d) { return convertTo(ct, d, gdcm::TransferSyntax::JPEGLosslessProcess14_1); }},
        {"uint16 above 32767",
         [](const QString &d) { return !writeRamp<unsigned short>(d, "u", 17, 11, 7, "1.2.826.0.1.3680043.99.42", 40000, 900).empty(); }},
        {"uint8",
         [](const QString &d) { return !writeRamp<unsigned char>(d, "b", 16, 8, 6, "1.2.826.0.1.3680043.99.43", 0, 30).empty(); }},
        {"int16 with intercept -1024",
         [](const QString &d) { return setRescale(writeRamp<short>(d, "r", 12, 10, 5, "1.2.826.0.1.3680043.99.44", 0, 500), -1024, 1); }},
        {"uint16 with slope 2.5 and intercept 10",
         [](const QString &d) {
             return setRescale(writeRamp<unsigned short>(d, "s", 12, 10, 5, "1.2.826.0.1.3680043.99.45", 100, 700), 10, 2.5);
         }},
        {"int16 RLE with intercept -1024",
         [&](const QString &d) {
             const QString raw = d + "-raw";
             return setRescale(writeRamp<short>(raw, "q", 12, 10, 5, "1.2.826.0.1.3680043.99.46", 0, 500), -1024, 1)
                 && convertTo(raw, d, gdcm::TransferSyntax::RLELossless);
         }},
        {"two series and a text file in one folder",
         [](const QString &d) {
             writeRamp<short>(d, "b", 10, 9, 3, "1.2.826.0.1.3680043.99.48", 5, 10);
             writeRamp<short>(d, "a", 10, 9, 4, "1.2.826.0.1.3680043.99.47", 7, 10);
             return writeBytes(d + "/notes.txt", "not an image\n");
         }},
        {"one file", [](const QString &d) { return !writeRamp<short>(d, "o", 9, 7, 1, "1.2.826.0.1.3680043.99.49", -5, 1).empty(); }},
        {"sagittal slices, reoriented",
         [](const QString &d) {
             return !writeRamp<short>(d, "g", 13, 11, 6, "1.2.826.0.1.3680043.99.50", -300, 40, {0, 1, 0, 0, 0, -1}).empty();
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = base + "/" + QString(row.name).replace(' ', '_');
        ASSERT_TRUE(row.write(dir));
        Result itk, ours;
        readSeries(itk, dir, TVX::zelSeriesReader::ItkSeriesReader);
        readSeries(ours, dir, TVX::zelSeriesReader::Parallel);
        ASSERT_NE(nullptr, itk.image) << itk.err;
        expectSameImport(itk, ours);
    }
}

TEST(SeriesParallel, RefusalsAndFallbacksAreTheSeriesReaders)
{
    const QString base = qvtest::makeTempDir("parallel-refusals");
    struct Row
    {
        const char *name;
        std::function<bool(const std::vector<std::string> &)> damage;
        bool refused = true;
    };
    const std::vector<Row> rows = {
        {"a gap", [](const std::vector<std::string> &n) { return QFile::remove(QString::fromStdString(n[4])); }},
        {"a cut file", [](const std::vector<std::string> &n) {
             const QString f = QString::fromStdString(n[6]);
             return writeBytes(f, readBytes(f).left(600));
         }},
        {"another pixel format in one file", [](const std::vector<std::string> &n) {
             // 16 bits allocated become 8 in one file: GDCM reads it as another image.
             const QString f = QString::fromStdString(n[3]);
             QByteArray bytes = readBytes(f);
             const QByteArray from("\x28\x00\x00\x01\x02\x00\x00\x00\x10\x00", 10);
             const int at = bytes.indexOf(from);
             if (at < 0)
                 return false;
             bytes[at + 8] = 8;
             return writeBytes(f, bytes);
         },
         false}, // the series reader casts each file's pixels on its own: the old road takes it
        {"a photometric GDCM does not know in one file", [](const std::vector<std::string> &n) {
             // GDCM's header reader takes it as MONOCHROME2; its region reader would assert.
             const QString f = QString::fromStdString(n[2]);
             QByteArray bytes = readBytes(f);
             const int at = bytes.indexOf("MONOCHROME2 ");
             if (at < 0)
                 return false;
             bytes[at + 11] = '&';
             return writeBytes(f, bytes);
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = base + "/" + QString(row.name).replace(' ', '_');
        ASSERT_TRUE(row.damage(writeCt(dir)));
        Result itk, ours;
        itk.meta["Vendor"] = ours.meta["Vendor"] = "kept";
        readSeries(itk, dir, TVX::zelSeriesReader::ItkSeriesReader);
        readSeries(ours, dir, TVX::zelSeriesReader::Parallel);
        expectSameImport(itk, ours);
        EXPECT_EQ(row.refused, ours.image == nullptr);
        if (row.refused) {
            EXPECT_EQ(1u, ours.meta.size());
        }
    }
}

// A slice GDCM cannot decode in the middle of a large series: the series is
// refused with the file named, the map is untouched, and no worker is left.
TEST(SeriesParallel, DamagedSliceInALargeSeriesIsRefusedAndNamed)
{
    const QString dir = qvtest::makeTempDir("parallel-damaged");
    const auto names = writeRamp<short>(dir, "s", 32, 24, 200, "1.2.826.0.1.3680043.99.51", -1024, 10);
    ASSERT_EQ(200u, names.size());
    // Whole and well formed, but 13 bits allocated per pixel.
    const QString bad = QString::fromStdString(names[117]);
    QByteArray bytes = readBytes(bad);
    const int at = bytes.indexOf(QByteArray("\x28\x00\x00\x01\x02\x00\x00\x00\x10\x00", 10));
    ASSERT_GT(at, 0);
    bytes[at + 8] = 13;
    ASSERT_TRUE(writeBytes(bad, bytes));

    const int threadsBefore = threadCount();
    Result ours;
    ours.meta["Vendor"] = "kept";
    readSeries(ours, dir, TVX::zelSeriesReader::Parallel);
    EXPECT_EQ(nullptr, ours.image);
    EXPECT_EQ("Couldn't read the slice file s00117.dcm of the series!", ours.problem);
    EXPECT_NE(std::string::npos, ours.err.find("Error in reading image series: ")) << ours.err;
    EXPECT_NE(std::string::npos, ours.err.find(ours.problem)) << ours.err;
    EXPECT_EQ(1u, ours.meta.size());
    EXPECT_EQ("kept", ours.meta["Vendor"]);
    EXPECT_EQ("", ours.out);
    EXPECT_EQ(threadsBefore, threadCount());

    // The next import of a good series is not disturbed.
    ASSERT_TRUE(QFile::remove(bad));
    const QString good = qvtest::makeTempDir("parallel-after");
    writeCt(good);
    Result next;
    readSeries(next, good, TVX::zelSeriesReader::Parallel);
    ASSERT_NE(nullptr, next.image) << next.err;
    EXPECT_EQ(9, next.image->GetDimensions()[2]);
}

// RLE slices are unpacked by the slice pass itself (not handed back to the series
// reader), byte planes in the right order for 8 and 16 bits; a segment that does
// not unpack to exactly one plane refuses its file.
TEST(SeriesParallel, RleSlicesAreUnpackedInPlaceAndDamagedOnesRefused)
{
    const QString base = qvtest::makeTempDir("parallel-rle");
    auto rleCopy = [&](const QString &name, const std::vector<std::string> &written) {
        const QString to = base + "/" + name + "-rle";
        QDir().mkpath(to);
        return !written.empty() && qvdicom::convertDicomFiles(written, u8(to), gdcm::TransferSyntax::RLELossless)
            ? to
            : QString();
    };
    auto sortedFiles = [](const QString &dir) {
        std::vector<std::string> files;
        for (const QString &name : QDir(dir).entryList({"*.dcm"}, QDir::Files, QDir::Name))
            files.push_back(u8(dir + "/" + name));
        return files;
    };
    // Stored as T, read into a volume of V.
    auto check = [&](auto stored, auto voxel, const QString &name, int base0, int step) {
        using T = decltype(stored);
        using V = decltype(voxel);
        SCOPED_TRACE(name.toStdString());
        const int nx = 20, ny = 14, nz = 4;
        const QString dir = rleCopy(name, writeRamp<T>(base + "/" + name, "p", nx, ny, nz,
                                                       "1.2.826.0.1.3680043.99.60", base0, step));
        ASSERT_FALSE(dir.isEmpty());
        const std::vector<std::string> files = sortedFiles(dir);
        ASSERT_EQ(size_t(nz), files.size());
        const int format = TVX::zelDicomPixelFormatOf(files.front());
        ASSERT_GE(format, 0);
        std::vector<V> volume(size_t(nx) * ny * nz);
        const TVX::zelSliceReadOutcome outcome = TVX::zelReadDicomSlices<V>(files, nx, ny, format, volume.data(), 3);
        ASSERT_EQ(TVX::zelSliceReadOutcome::Read, outcome.kind);
        for (int z = 0; z < nz; ++z)
            for (int i = 0; i < nx * ny; ++i)
                ASSERT_EQ(V(T(base0 + z * step + i)), volume[size_t(z) * nx * ny + i]) << "slice " << z << " voxel " << i;
    };
    check(short(), short(), "int16", -1024, 300);
    check((unsigned short)0, (unsigned short)0, "uint16", 40000, 900);
    check((unsigned char)0, short(), "uint8", 0, 30);

    // One slice's first segment made to unpack past its plane, or to nothing (its
    // bytes all no-ops, which GDCM's decoder would leave as a whole slice of made-up
    // voxels): both roads refuse the series by that slice, never a wrong image.
    const QString dir = rleCopy("damaged", writeRamp<short>(base + "/damaged", "d", 20, 14, 5,
                                                             "1.2.826.0.1.3680043.99.61", 0, 10));
    ASSERT_FALSE(dir.isEmpty());
    const std::vector<std::string> files = sortedFiles(dir);
    const QString bad = QString::fromStdString(files[3]);
    const QByteArray whole = readBytes(bad);
    const int at = whole.indexOf(QByteArray("\x02\x00\x00\x00\x40\x00\x00\x00", 8));
    ASSERT_GT(at, 0);
    quint32 second = 0;
    std::memcpy(&second, whole.constData() + at + 8, 4);
    ASSERT_GT(second, 64u);
    const auto pastPlane = [&](QByteArray &bytes) {
        for (int k = 0; k < 8; k += 2) {
            bytes[at + 64 + k] = char(0x81); // repeat the next byte 128 times
            bytes[at + 64 + k + 1] = 0;
        }
    };
    const auto toNothing = [&](QByteArray &bytes) {
        for (int k = at + 64; k < at + int(second); ++k)
            bytes[k] = char(0x80);
    };
    const std::pair<const char *, std::function<void(QByteArray &)>> damages[] = {{"past its plane", pastPlane},
                                                                                 {"to nothing", toNothing}};
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        QByteArray bytes = whole;
        damage(bytes);
        ASSERT_TRUE(writeBytes(bad, bytes));
        std::vector<short> volume(20 * 14 * 5);
        const TVX::zelSliceReadOutcome outcome = TVX::zelReadDicomSlices<short>(
            files, 20, 14, TVX::zelDicomPixelFormatOf(files.front()), volume.data(), 2);
        EXPECT_EQ(TVX::zelSliceReadOutcome::Unreadable, outcome.kind);
        EXPECT_EQ(3u, outcome.index);
        for (const auto reader : {TVX::zelSeriesReader::Parallel, TVX::zelSeriesReader::ItkSeriesReader}) {
            Result ours;
            readSeries(ours, dir, reader);
            EXPECT_EQ(nullptr, ours.image);
            EXPECT_EQ("Couldn't read the slice file " + files[3].substr(files[3].rfind('/') + 1) + " of the series!",
                      ours.problem);
        }
    }
}

// GDCM's reader decodes every RLE image once to tell whether it is lossy, and its
// decoder asserts on an empty segment and reads outside the frame for a segment the
// header puts out of it, and on bits allocated but 8, 16 and 32: the guard refuses
// such headers before any GDCM read.
TEST(SeriesParallel, RleFrameHeadersThatDoNotFrameTheirSegmentsAreRefused)
{
    const QString base = qvtest::makeTempDir("rle-headers");
    const QString dir = base + "/rle";
    const QString file = convertedSlice(base, dir, "h", 20, 14, "1.2.826.0.1.3680043.99.63", 3, gdcm::TransferSyntax::RLELossless);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = readBytes(file);
    // Two segments (one a byte of each 16-bit voxel), the first right after the header.
    const int at = good.indexOf(QByteArray("\x02\x00\x00\x00\x40\x00\x00\x00", 8));
    ASSERT_GT(at, 0);
    quint32 second = 0, fragment = 0;
    std::memcpy(&second, good.constData() + at + 8, 4);
    std::memcpy(&fragment, good.constData() + at - 4, 4); // the item's length
    ASSERT_GT(second, 64u);
    ASSERT_LT(second, fragment);
    const auto word = [&](int index, quint32 value) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + at + 4 * index, &value, 4);
        return bytes;
    };
    const int bitsAt = good.indexOf(QByteArray("\x28\x00\x00\x01US\x02\x00", 8));
    ASSERT_GT(bitsAt, 0);
    const auto us = [&](int at, quint16 value) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + at + 8, &value, 2);
        return bytes;
    };
    const int rowsAt = good.indexOf(QByteArray("\x28\x00\x10\x00US\x02\x00", 8));
    ASSERT_GT(rowsAt, 0);
    // GDCM's region reader refuses a SOP class it does not know, which its image
    // reader takes from the file-meta group: the check may not lean on the former.
    const int classAt = good.indexOf(QByteArray("\x08\x00\x16\x00UN\0\0", 8)); // written as UN
    ASSERT_GT(classAt, 0);
    const auto unknownClass = [&](QByteArray bytes) {
        bytes[classAt + 12 + 10] = ' '; // "1.2.840.10 08..."
        return bytes;
    };
    const char *const unframed = "an RLE frame whose header does not frame its segments";
    struct Row
    {
        const char *what;
        QByteArray bytes;
        std::string refusal; // empty when it passes
    };
    const Row rows[] = {
        {"intact", good, ""},
        {"three segments for two bytes a voxel", word(0, 3), unframed},
        {"the first segment inside the header", word(1, 32), unframed},
        {"an empty first segment", word(2, 64), unframed},
        {"the second segment before the first", word(2, 40), unframed},
        {"the second segment past the frame", word(2, fragment + 100), unframed},
        {"an empty last segment", word(2, fragment), unframed},
        {"an unknown SOP class", unknownClass(good), ""},
        {"an unknown SOP class, a segment count past the header", unknownClass(word(0, 0x5d000002)), unframed},
        {"an unknown SOP class, the second segment past the frame", unknownClass(word(2, fragment + 100)), unframed},
        // A segment a byte of a sample: these header's two segments frame no other size.
        {"12 bits allocated", us(bitsAt, 12), unframed},
        {"64 bits allocated", us(bitsAt, 64), unframed},
        {"64775 bits allocated", us(bitsAt, 64775), unframed},
        // GDCM asserts on it, in the file service's worker.
        {"no rows", us(rowsAt, 0), ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeBytes(file, row.bytes));
        std::string reason;
        EXPECT_EQ(row.refusal.empty(), TVX::zelDicomGuardPasses(u8(file), &reason)) << reason;
        if (!row.refusal.empty()) {
            EXPECT_EQ(row.refusal, reason);
            Result r;
            readSeries(r, dir, TVX::zelSeriesReader::Parallel);
            EXPECT_EQ(nullptr, r.image);
        }
    }
}

// GDCM copies a decoded JPEG 2000 image into a buffer of the header's size, and
// its lossless test walks the marker segments by their lengths: a codestream of
// another size, bare or in JP2 boxes, or with a segment past its data is refused
// before any decode. Other damage GDCM refuses or aborts on in the worker.
TEST(SeriesParallel, Jpeg2000CodestreamsThatDoNotDescribeTheImageAreRefused)
{
    const QString base = qvtest::makeTempDir("j2k-size");
    const QString dir = base + "/j2k";
    const QString file = convertedSlice(base, dir, "j", 20, 14, "1.2.826.0.1.3680043.99.64", 3, gdcm::TransferSyntax::JPEG2000Lossless);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = readBytes(file);
    const int soc = good.indexOf(QByteArray("\xff\x4f\xff\x51", 4));
    ASSERT_GT(soc, 8);
    const auto be32 = [&](QByteArray bytes, int at, quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        std::memcpy(bytes.data() + at, b, 4);
        return bytes;
    };
    const auto withByte = [&](QByteArray bytes, int at, char v) {
        bytes[at] = v;
        return bytes;
    };
    // The codestream wrapped as a JP2 file: signature and file-type boxes, header box (one grey
    // component of the codestream's size and depth), then the codestream's box.
    const auto inJp2 = [&](const QByteArray &bytes) {
        const QByteArray ihdr = QByteArray("\0\0\0\x16ihdr", 8) + bytes.mid(soc + 12, 4) + bytes.mid(soc + 8, 4)
            + QByteArray("\0\x01", 2) + bytes.mid(soc + 42, 1) + QByteArray("\x07\0\0", 3);
        const QByteArray colr = QByteArray("\0\0\0\x0f" "colr\x01\0\0\0\0\0\x11", 15);
        const QByteArray boxes = QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12)
            + QByteArray("\0\0\0\x14" "ftypjp2 \0\0\0\0jp2 ", 20) + QByteArray("\0\0\0\x2djp2h", 8) + ihdr
            + colr + QByteArray("\0\0\0\0jp2c", 8);
        QByteArray out = bytes;
        out.insert(soc, boxes);
        quint32 item = 0;
        std::memcpy(&item, out.constData() + soc - 4, 4);
        item += quint32(boxes.size());
        std::memcpy(out.data() + soc - 4, &item, 4);
        return out;
    };
    const int sot = good.indexOf(QByteArray("\xff\x90\x00\x0a", 4), soc);
    const int cod = good.indexOf(QByteArray("\xff\x52", 2), soc);
    ASSERT_GT(sot, soc);
    ASSERT_GT(cod, soc);
    const auto be16 = [&](QByteArray bytes, int at, quint16 v) {
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v);
        return bytes;
    };
    // The codestream's fragment cut in two after its main header: one frame in two
    // fragments, as some writers store them.
    const auto split = [&](const QByteArray &bytes) {
        quint32 item = 0;
        std::memcpy(&item, bytes.constData() + soc - 4, 4);
        const quint32 first = quint32(sot - soc);
        const quint32 second = item - first;
        QByteArray out = bytes.left(soc - 4);
        out += QByteArray(reinterpret_cast<const char *>(&first), 4) + bytes.mid(soc, int(first));
        out += QByteArray("\xfe\xff\x00\xe0", 4) + QByteArray(reinterpret_cast<const char *>(&second), 4);
        out += bytes.mid(sot);
        return out;
    };
    const std::string losslessTest = "a JPEG 2000 header whose lengths take GDCM's lossless test past its data";
    const auto withoutCodingStyle = [&](QByteArray bytes) {
        const int length = (quint8(bytes[cod + 2]) << 8 | quint8(bytes[cod + 3])) + 2;
        quint32 item = 0;
        std::memcpy(&item, bytes.constData() + soc - 4, 4);
        item -= quint32(length);
        std::memcpy(bytes.data() + soc - 4, &item, 4);
        return bytes.remove(cod, length);
    };
    struct Row
    {
        const char *what;
        QByteArray bytes;
        std::string refusal; // empty when it passes
        bool loads = true;   // when it passes: it loads with the intact file's voxels, or fails in the worker
        int imports = 1;
    };
    const std::string taller = "a JPEG 2000 codestream of 20 x 126 pixels of 1 components for an image of 20 x 14 "
                               "pixels of 1 samples";
    const Row rows[] = {
        {"intact", good, ""},
        {"in JP2 boxes", inJp2(good), ""},
        {"nine times taller", be32(good, soc + 12, 126), taller},
        {"nine times taller, in JP2 boxes", inJp2(be32(good, soc + 12, 126)), taller},
        {"narrower", be32(good, soc + 8, 10),
         "a JPEG 2000 codestream of 10 x 14 pixels of 1 components for an image of 20 x 14 pixels of 1 samples"},
        // GDCM aborts on these in the worker, or refuses them.
        {"17-bit samples", withByte(good, soc + 42, char(0x80 | 16)), "", false},
        // GDCM's lossless test walks the marker segments by their 16-bit lengths.
        {"a tile-part longer than the fragment", be32(good, sot + 6, 0x50000000), "", false},
        {"a coding-style segment longer than the fragment", be16(good, cod + 2, 0xFFF0), losslessTest},
        {"the last tile-part of length 0", be32(good, sot + 6, 0), ""},
        {"one frame in two fragments", split(good), ""},
        {"one frame in two fragments, a tile-part longer than both", split(be32(good, sot + 6, 0x50000000)), "",
         false},
        // GDCM reads the header with OpenJPEG and, when that fails, leaks the decoder
        // and the threads it started (one per core), in the worker: imported again
        // and again below, this process starts none.
        {"no coding-style segment", withoutCodingStyle(good), "", false, 20},
    };
    TVX::zelFsOutcome intactOutcome;
    const vtkSmartPointer<vtkImageData> intact = [&] {
        writeBytes(file, good);
        return serviceImport(dir, intactOutcome);
    }();
    ASSERT_NE(intact, nullptr) << intactOutcome.reason;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeBytes(file, row.bytes));
        std::string reason;
        EXPECT_EQ(row.refusal.empty(), TVX::zelDicomGuardPasses(u8(file), &reason)) << reason;
        EXPECT_EQ(row.refusal, reason);
        if (!row.refusal.empty()) {
            // Refused: GDCM never sees the file, in this process either.
            Result r;
            readSeries(r, dir, TVX::zelSeriesReader::Parallel);
            EXPECT_EQ(r.image, nullptr);
            continue;
        }
        const int threadsBefore = threadCount();
        for (int i = 0; i < row.imports; ++i) {
            TVX::zelFsOutcome outcome;
            const vtkSmartPointer<vtkImageData> image = serviceImport(dir, outcome);
            EXPECT_EQ(row.loads, image != nullptr) << outcome.reason;
            if (image) {
                EXPECT_TRUE(sameVoxels(image, intact));
            }
        }
        EXPECT_EQ(threadsBefore, threadCount());
    }
}

// GDCM reads a JPEG-LS header with CharLS and keeps the fragment's copy when CharLS
// refuses it (a leak the file service's worker takes with it); a decoded image of
// another size than the header's it refuses.
TEST(SeriesParallel, JpegLsHeadersGdcmCannotTakeAreRefused)
{
    const QString base = qvtest::makeTempDir("jls-header");
    const QString dir = base + "/jls";
    const QString file = convertedSlice(base, dir, "l", 20, 14, "1.2.826.0.1.3680043.99.65", 3, gdcm::TransferSyntax::JPEGLSLossless);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = readBytes(file);
    const int sof = good.indexOf(QByteArray("\xff\xf7", 2)); // start of a JPEG-LS frame
    ASSERT_GT(sof, 0);
    const auto be16 = [&](QByteArray bytes, int at, quint16 v) {
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v);
        return bytes;
    };
    struct Row
    {
        const char *what;
        QByteArray bytes;
        bool loads;
    };
    // GDCM refuses each damaged one itself (CharLS reports the mismatch), in the
    // file service's worker: none loads, none reaches GDCM in this process.
    const Row rows[] = {
        {"intact", good, true},
        {"no frame header", be16(good, sof, 0xFFF0), false},
        {"an image of no lines", be16(good, sof + 5, 0), false},
        {"nine times taller", be16(good, sof + 5, 126), false},
        {"narrower", be16(good, sof + 7, 10), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeBytes(file, row.bytes));
        std::string reason;
        EXPECT_TRUE(TVX::zelDicomGuardPasses(u8(file), &reason)) << reason;
        TVX::zelFsOutcome outcome;
        const vtkSmartPointer<vtkImageData> image = serviceImport(dir, outcome);
        EXPECT_EQ(row.loads, image != nullptr) << outcome.reason;
    }
}

// A damaged compressed slice is refused by name every time it is imported, and
// the refusals leave nothing behind: a user may try hundreds of such files. GDCM
// keeps the buffers of a failed decode, so no GDCM decode that keeps them may see it.
TEST(SeriesParallel, ImportingADamagedCompressedSliceAgainAndAgainKeepsMemoryFlat)
{
    struct Row
    {
        const char *name;
        gdcm::TransferSyntax::TSType syntax;
        int imports; // each leaked one decoded slice (512 KiB) before the fix
        bool unknownClass = false; // a SOP class GDCM's region reader refuses
    };
    // GDCM's fallback for JPEG data its codec refuses runs an outside decoder once per
    // read: fewer imports, still far past the allowance if each leaked.
    const Row rows[] = {{"rle", gdcm::TransferSyntax::RLELossless, 200},
                        {"rle-unknown-class", gdcm::TransferSyntax::RLELossless, 200, true},
                        {"jpeg-lossless", gdcm::TransferSyntax::JPEGLosslessProcess14_1, 24}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString base = qvtest::makeTempDir(QString("damaged-again-") + row.name);
        const QString dir = base + "/compressed";
        const QString file = convertedSlice(base, dir, "s", 512, 512, "1.2.826.0.1.3680043.99.62", 1, row.syntax);
        ASSERT_FALSE(file.isEmpty());
        QByteArray bytes = readBytes(file);
        if (row.syntax == gdcm::TransferSyntax::RLELossless) {
            // The RLE header (two segments, the first at 64) kept, the segments' bytes changed.
            const int at = bytes.indexOf(QByteArray("\x02\x00\x00\x00\x40\x00\x00\x00", 8));
            ASSERT_GT(at, 0);
            for (int k = at + 64; k < bytes.size() - 16; k += 7)
                bytes[k] = char(0x80 + (k & 0x7f));
            if (row.unknownClass) {
                const int sopClass = bytes.indexOf(QByteArray("\x08\x00\x16\x00UN\0\0", 8));
                ASSERT_GT(sopClass, 0);
                bytes[sopClass + 12 + 10] = ' '; // "1.2.840.10 08..."
            }
        } else {
            // The JPEG headers kept up to the start of scan, the entropy-coded data changed.
            const int sos = bytes.indexOf(QByteArray("\xff\xda", 2));
            ASSERT_GT(sos, 0);
            for (int k = sos + 64; k < bytes.size() - 16; k += 5)
                bytes[k] = char(0xff);
        }
        ASSERT_TRUE(writeBytes(file, bytes));
        const std::string expected = "Couldn't read the slice file " + u8(QFileInfo(file).fileName()) + " of the series!";
        // The slice pass refuses it itself; the series reader's road (which the pass
        // leaves multi-frame and colour series to) before GDCM's syntax change decodes it.
        for (const auto reader : {TVX::zelSeriesReader::Parallel, TVX::zelSeriesReader::ItkSeriesReader}) {
            SCOPED_TRACE(reader == TVX::zelSeriesReader::Parallel ? "slice pass" : "series reader");
            qint64 afterFirst = 0;
            for (int i = 0; i < row.imports; ++i) {
                Result r;
                readSeries(r, dir, reader);
                ASSERT_EQ(nullptr, r.image) << "import " << i;
                ASSERT_EQ(expected, r.problem) << "import " << i;
                if (i == 0)
                    afterFirst = TVX::processResidentBytes();
            }
            EXPECT_LT(TVX::processResidentBytes() - afterFirst, qint64(8) << 20);
        }
    }
}

// The worker loop finds the failure a serial loop would find first, runs every
// step before it, and is the same with one thread or many.
TEST(SeriesParallel, WorkersStopAfterTheFirstFailureInOrder)
{
    struct Row
    {
        const char *name;
        std::set<size_t> failing;
        bool throws;
        size_t first;
    };
    const std::vector<Row> rows = {
        {"none fail", {}, false, TVX::kNone},
        {"two fail", {700, 300}, false, 300},
        {"the first fails", {0}, false, 0},
        {"the last fails", {999}, false, 999},
        {"a step throws", {450}, true, 450},
    };
    for (const Row &row : rows) {
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(row.name) + ", threads " + std::to_string(threads));
            std::vector<std::atomic<int>> runs(1000);
            std::atomic<size_t> maxWorker{0};
            const size_t first = TVX::zelRunOnWorkers(runs.size(), threads, [&](size_t i, size_t worker) {
                runs[i]++;
                size_t seen = maxWorker.load();
                while (worker > seen && !maxWorker.compare_exchange_weak(seen, worker)) {
                }
                if (row.failing.count(i) && row.throws)
                    throw std::runtime_error("step failed");
                return row.failing.count(i) == 0;
            });
            EXPECT_EQ(row.first, first);
            const size_t end = first == TVX::kNone ? runs.size() : first + 1;
            for (size_t i = 0; i < end; ++i)
                ASSERT_EQ(1, runs[i].load()) << "step " << i;
            for (size_t i = end; i < runs.size(); ++i)
                ASSERT_GE(1, runs[i].load()) << "step " << i;
            EXPECT_LT(maxWorker.load(), size_t(threads));
        }
    }
}
