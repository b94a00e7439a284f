// Folder import: DICOM series from GDCM's own tools and from ITK's writer, damaged
// DICOM files next to good ones, and 2D image stacks.
#include "bench/dicomseriesgen.h"
#include "data/zelimageseries.h"
#include "data/zelguardformats.h"
#include "data/zelvolumeguard.h"
#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfsroads.h"
#include "testsupport.h"
#include "quietlibraries.h"
#include "volumetestutil.h"

#include <itkObject.h>
#include <vtkImageData.h>
#include <vtkObject.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>
#include <zlib.h>

using voltest::readBytes;
using voltest::u8;
using voltest::writeBytes;

namespace {

// The base environment is set up first, then death tests are switched to the "threadsafe" style.
// In that style GoogleTest starts the test binary again for each EXPECT_EXIT instead of only
// forking, so a child does not inherit threads the libraries have started. The price is that all
// code of the test ahead of the EXPECT_EXIT runs a second time in the child, temporary folders
// included.
class Env : public voltest::QuietLibrariesEnvironment
{
public:
    void SetUp() override
    {
        QuietLibrariesEnvironment::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};
// Registered during static initialisation, because an environment has to be added before
// RUN_ALL_TESTS. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// The result of one import, with the text it printed. It owns one reference to the image and gives
// it back in the destructor, so a test may leave early through an ASSERT. Hand it on by reference:
// a copy would release the same image a second time.
struct Import
{
    vtkImageData *image = nullptr;
    std::map<std::string, std::string> meta;
    std::string out, err;
    ~Import()
    {
        if (image)
            image->Delete();
    }
};

// Fills a fresh Import: an image already held in r would be overwritten without being released.
// GoogleTest captures at the level of the file descriptor, so text printed by the libraries is
// caught along with the importer's own. A null problem, the default, is passed through as it is.
void runImport(Import &r, const QString &folder, std::string *problem = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.image = TVX::readImageSeries(r.meta, u8(folder), problem);
    // Both captures have to be collected before the next one starts, since GoogleTest allows a
    // single active capture per stream and ends the process on a second.
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
}

// Counts overlapping matches, because the search resumes one character after the last hit and not
// behind it: "aa" is found twice in "aaa".
int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Reads the scalar as a signed short with no check of the type, so it fits images of type
// VTK_SHORT alone. The unsigned PNG stacks are read through their own cast in the tests. The
// indices must lie inside the extent.
short voxel(vtkImageData *image, int x, int y, int z)
{
    return *static_cast<short *>(image->GetScalarPointer(x, y, z));
}

// True only for a tool that started, ended by itself within 30 seconds and returned 0. A tool that
// cannot be started makes waitForFinished return false, and one still running at the timeout is
// killed when the QProcess goes out of scope.
bool runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Slice k at z = 2.5 k: voxel 0 is -1024, the others k * 100 + index.
short gdcmToolValue(int k, int i)
{
    // The voxel index stays below 48, under the step of 100, so no value occurs in two slices:
    // slice 1 holds 101 to 147, slice 2 holds 201 to 247. A voxel therefore tells which slice it
    // came from.
    return short(i == 0 ? -1024 : k * 100 + i);
}

// Four 8x6 int16 slices written by GDCM's command-line tools, named against z order.
bool writeGdcmToolSeries(const QString &dir)
{
    // The work folder lies beside the series folder, not in it. Otherwise the raw and intermediate
    // files would be imported as well and change the slice count and the "Ignoring file" lines.
    const QString tmp = dir + "/../gdcm-work";
    QDir().mkpath(tmp);
    for (int k = 1; k <= 4; ++k) {
        QByteArray raw(8 * 6 * 2, 0);
        for (int i = 0; i < 48; ++i) {
            const short v = gdcmToolValue(k, i);
            // Copied as bytes at offset 2 * i, so voxel 47 fills bytes 94 and 95, the last of the
            // 96.
            std::memcpy(raw.data() + 2 * i, &v, 2);
        }
        writeBytes(tmp + "/s.raw", raw);
        const QString z = QString::number(2.5 * k);
        // Three tools in a row, stopping at the first failure: the raw pixels are wrapped as
        // DICOM, the tags are set, and the result is converted into the series folder. Pixel
        // spacing 0.5\0.7 names the row distance first, which makes y 0.5 and x 0.7. The file
        // number is 5 - k, so z = 2.5 lands in slice4.dcm and z = 10 in slice1.dcm: an importer
        // that sorted by name would build the volume upside down.
        if (!runTool("gdcmimg", {"--size", "8,6", "--depth", "16", "--sign", "1", "-S", "1.2.826.0.1.3680043.99.7",
                                 "-i", tmp + "/s.raw", "-o", tmp + "/t.dcm"})
            || !runTool("gdcmanon", {"--dumb", "--replace", "0008,0016=1.2.840.10008.5.1.4.1.1.2", "--replace",
                                     "0020,0032=-10\\-20\\" + z, "--replace", "0020,0037=1\\0\\0\\0\\1\\0",
                                     "--replace", "0028,0030=0.5\\0.7", "--replace",
                                     "0020,0013=" + QString::number(k), "--replace", "0008,0060=CT", "-i",
                                     tmp + "/t.dcm", "-o", tmp + "/u.dcm"})
            || !runTool("gdcmconv", {"-C", tmp + "/u.dcm", dir + QString("/slice%1.dcm").arg(5 - k)}))
            return false;
    }
    return true;
}

// All three tools must be on the search path, as each slice passes through every one of them.
bool haveGdcmTools()
{
    for (const char *tool : {"gdcmimg", "gdcmanon", "gdcmconv"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// The first voxel is -1024 in every slice, which fixes the minimum; the others hold z * 1000 +
// index. The sum has to fit a short: the largest use here, z = 19 with 64 x 48 voxels, ends at
// 19000 + 3071 = 22071. With more than 1000 voxels a slice, values may repeat in the next slice.
void fillRamp(short *slice, int z, int n)
{
    for (int i = 0; i < n; ++i)
        slice[i] = short(i == 0 ? -1024 : z * 1000 + i);
}

// The returned names are in slice order, so names[7] is the file of slice 7, called prefix +
// 00007.dcm. The damage tests rely on this to pick a slice by its position. The callback supplies
// the pixels of one slice at a time.
std::vector<std::string> writeItkSeries(const QString &dir, const QString &prefix, int nx, int ny, int nz,
                                        const std::string &uid)
{
    return qvdicom::writeDicomSeries(u8(dir), u8(prefix), nx, ny, nz, uid,
                                     [&](short *slice, int z) { fillRamp(slice, z, nx * ny); });
}

// Finds the pixel data tag (7FE0,0010) as its four little-endian bytes and returns the offset of
// the tag itself, or -1 when there is none. The last match is taken, since the same bytes can
// occur earlier. The length 4 is given because the pattern ends in a zero byte, which a plain C
// string would drop.
qint64 pixelDataOffset(const QByteArray &bytes)
{
    return bytes.lastIndexOf(QByteArray("\xE0\x7F\x10\x00", 4));
}

// Child side of the crash tests: exits with the slice count (0 for null).
[[noreturn]] void importAndExit(const std::string &folder)
{
    // The exit status carries 8 bits, so the slice count must stay below 256. The image is not
    // released, as the process ends here anyway.
    std::map<std::string, std::string> meta;
    vtkImageData *image = TVX::readImageSeries(meta, folder);
    const int slices = image ? image->GetDimensions()[2] : 0;
    // _Exit runs no destructors and no exit handlers and need not flush streams. The parent
    // matches its pattern against this process's stderr, so the text has to be written out
    // beforehand.
    std::fflush(stdout);
    std::cerr.flush();
    std::_Exit(slices);
}

// The import through the file service, as the command makes it: the slice count,
// 0 for the road's own failure, -1 when the worker died (GDCM aborted there).
int serviceImportSlices(const std::string &folder, TVX::zelFsOutcome &outcome)
{
    std::map<std::string, std::string> meta;
    const vtkSmartPointer<vtkImageData> image = TVX::zelFsReadImageSeries(folder, meta, outcome);
    // The image decides first; the reason is looked at only without one. A reason then means that
    // the request itself broke down, which gives -1, a value no test expects. That keeps a dead
    // worker apart from an ordinary refusal, which gives 0.
    if (image)
        return image->GetDimensions()[2];
    return outcome.reason.empty() ? 0 : -1;
}

} // namespace

TEST(SeriesImport, SeriesFromGdcmToolsIsSortedByPositionWithGeometryAndTags)
{
    // On the CI machine missing tools fail the test, so it cannot drop out of the run unnoticed;
    // elsewhere it is skipped.
    if (!haveGdcmTools()) {
        if (qvtest::onCi())
            FAIL() << "libgdcm-tools is missing";
        GTEST_SKIP() << "libgdcm-tools is not installed";
    }
    const QString dir = qvtest::makeTempDir("gdcm-tools/series");
    ASSERT_TRUE(writeGdcmToolSeries(dir));
    writeBytes(dir + "/notes.txt", "not an image\n");

    Import r;
    runImport(r, dir);
    ASSERT_NE(r.image, nullptr) << r.err;
    // Exactly one ignored file: the text note. A second line would mean that one of the four
    // slices was turned away.
    EXPECT_EQ(count(r.err, "Ignoring file: "), 1) << r.err;
    EXPECT_NE(r.err.find("Ignoring file: " + u8(dir) + "/notes.txt\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.image->GetScalarType(), VTK_SHORT);
    int dims[3];
    r.image->GetDimensions(dims);
    EXPECT_EQ(dims[0], 8);
    EXPECT_EQ(dims[1], 6);
    EXPECT_EQ(dims[2], 4);
    EXPECT_NEAR(r.image->GetSpacing()[0], 0.7, 1e-6);
    EXPECT_NEAR(r.image->GetSpacing()[1], 0.5, 1e-6);
    EXPECT_NEAR(r.image->GetSpacing()[2], 2.5, 1e-6);
    EXPECT_NEAR(r.image->GetOrigin()[0], -10.0, 1e-6);
    EXPECT_NEAR(r.image->GetOrigin()[1], -20.0, 1e-6);
    // The origin is the position of the lowest slice, 2.5, although that slice sits in the file
    // with the highest number.
    EXPECT_NEAR(r.image->GetOrigin()[2], 2.5, 1e-6);
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(voxel(r.image, 0, 0, z), -1024);
        // Volume index z holds tool slice z + 1, and voxel (3, 2) has index 2 * 8 + 3 = 19. The
        // expected values are thus 119, 219, 319 and 419 from bottom to top.
        EXPECT_EQ(voxel(r.image, 3, 2, z), gdcmToolValue(z + 1, 2 * 8 + 3)) << "z " << z;
    }

    // The six keys must be present even where the series has no value for them; Vendor is there
    // and empty.
    ASSERT_EQ(r.meta.size(), 6u);
    for (const char *key : {"Vendor", "ImageType", "Modality", "SliceThickness", "Spacing", "ImageNumber"})
        EXPECT_EQ(r.meta.count(key), 1u) << key;
    EXPECT_EQ(r.meta["Modality"], "CT");
    EXPECT_EQ(r.meta["Vendor"], "");
    // The tags come from the first slice by position, number 1, and not from the first by name,
    // slice1.dcm, which carries number 4. The text is trimmed because DICOM pads number strings to
    // an even length with a space.
    EXPECT_EQ(QString::fromStdString(r.meta["ImageNumber"]).trimmed(), "1");
    EXPECT_NE(r.out.find("Vendor: \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Modality: CT\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Image Position (Patient): -10\\-20\\2.5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Image Orientation (Patient):\n0 0 0\n0 0 0\n0 0 0\n\n"), std::string::npos) << r.out;
    // Offsets of the labels in the printed text, which must rise strictly. A missing label gives
    // npos, the largest value, and fails the comparison with its successor. The last label has no
    // successor, but the check just above has already found it.
    const size_t order[] = {r.out.find("Vendor: "), r.out.find("ImageType: "), r.out.find("Modality: "),
                            r.out.find("Slice Thickness: "), r.out.find("Spacing Between Slices: "),
                            r.out.find("Image Number: "), r.out.find("Image Position (Patient): "),
                            r.out.find("Image Orientation (Patient):")};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]);

    // Into the record: -1024 is the minimum and becomes 0.
    TVX::zelVolumeData v(1, "series", u8(dir));
    v.setImageData(r.image);
    ASSERT_NE(v.image, nullptr);
    EXPECT_EQ(*static_cast<unsigned short *>(v.image->GetScalarPointer(0, 0, 0)), 0);
}

TEST(SeriesImport, ItkWrittenSeriesAndOnlyTheFirstOfTwoSeries)
{
    const QString one = qvtest::makeTempDir("itk-series");
    writeItkSeries(one, "ct", 16, 16, 5, "1.2.826.0.1.3680043.99.8.1");
    Import a;
    runImport(a, one);
    ASSERT_NE(a.image, nullptr) << a.err;
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(a.image->GetDimensions()[2], 5);
    EXPECT_NEAR(a.image->GetSpacing()[2], 0.625, 1e-6);
    EXPECT_NEAR(a.image->GetOrigin()[0], -128.0, 1e-6);
    // 4 * 1000 + 3 * 16 + 5 = 4053: the value proves slice, row and column in one comparison.
    EXPECT_EQ(voxel(a.image, 5, 3, 4), short(4 * 1000 + 3 * 16 + 5));
    EXPECT_EQ(voxel(a.image, 0, 0, 2), -1024);
    EXPECT_EQ(a.meta["Modality"], "CT");

    const QString two = qvtest::makeTempDir("two-series");
    // The "b" series is written first, so the order of writing cannot be what puts "a" in front.
    // The two differ in length, 3 and 4 slices, which lets the slice count alone show which one
    // was loaded and that they were not merged.
    writeItkSeries(two, "b", 16, 16, 3, "1.2.826.0.1.3680043.99.9.2");
    writeItkSeries(two, "a", 16, 16, 4, "1.2.826.0.1.3680043.99.9.1");
    const auto names = TVX::gdcmSeriesFileNames(u8(two));
    ASSERT_EQ(names.size(), 4u);
    for (const std::string &n : names)
        EXPECT_NE(n.find("/a0000"), std::string::npos) << n;
    Import b;
    runImport(b, two);
    ASSERT_NE(b.image, nullptr) << b.err;
    EXPECT_EQ(b.image->GetDimensions()[2], 4);
}

TEST(SeriesImport, DamagedDicomFilesBesideGoodSlicesNeverEndTheProgram)
{
    const QString base = qvtest::makeTempDir("guard");
    const QString good = base + "/good";
    QDir().mkpath(good);
    const auto goodNames = writeItkSeries(good, "g", 16, 16, 4, "1.2.826.0.1.3680043.99.10");
    // The damaged variants are made from slice 3, the topmost. The row folders get slices 0 to 2,
    // so a damaged file that is left out leaves three evenly spaced slices and no gap that would
    // refuse the series for another reason.
    const QByteArray whole = readBytes(QString::fromStdString(goodNames[3]));
    const qint64 pixel = pixelDataOffset(whole);
    // Makes certain that the cuts at 150 and 300 bytes both end ahead of the pixel data, and that
    // pixel - 40 is a usable length.
    ASSERT_GT(pixel, 300);

    // A fixed seed, so the junk has the same bytes in each run and in the death test's child,
    // which builds this folder again.
    std::mt19937 rng(9);
    QByteArray junk(3000, 0);
    for (char &c : junk)
        c = char(rng());
    // A damaged file that still names the series is one of its slices: the series
    // is refused (exit 0) rather than imported without it. One whose series cannot
    // be told is left out as before. One GDCM aborts on (service) is read in the
    // file service's worker: it ends only its own try, and the others load.
    struct Row
    {
        const char *name;
        QByteArray bytes;
        int slices;
        bool service = false;
    };
    // The cuts move through the file. 150 bytes keep the 128-byte preamble, the four letters DICM
    // and 18 bytes more. pixel - 40 ends within the data set, ahead of the pixels. pixel + 6 keeps
    // the pixel tag and two bytes of what follows it. The last cut removes 100 bytes from the end,
    // fewer than the 512 a 16 x 16 slice of shorts takes.
    const std::vector<Row> rows = {
        {"cut150", whole.left(150), 3, true},
        {"cut300", whole.left(300), 3, true},
        {"cutDataset", whole.left(int(pixel) - 40), 0},
        {"cutPixelHeader", whole.left(int(pixel) + 6), 0},
        {"cutPixels", whole.left(whole.size() - 100), 0},
        {"dicmOnly", QByteArray(128, 0) + "DICM", 3, true},
        {"empty", QByteArray(), 3},
        {"random", junk, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = base + "/" + row.name;
        QDir().mkpath(dir);
        for (int k = 0; k < 3; ++k)
            QFile::copy(QString::fromStdString(goodNames[size_t(k)]), dir + QString("/g%1.dcm").arg(k));
        // The damaged file sorts first, so it is the one the road is chosen by.
        writeBytes(dir + "/a_bad.dcm", row.bytes);
        const std::string folder = u8(dir);
        if (row.service) {
            TVX::zelFsOutcome outcome;
            EXPECT_EQ(serviceImportSlices(folder, outcome), row.slices) << outcome.reason;
            // An empty reason with three slices: losing the worker on one file is reported as a
            // line of the outcome, not as a failure of the request.
            EXPECT_EQ(outcome.reason, "");
            EXPECT_EQ(outcome.lines, std::vector<std::string>{"The reader stopped on a_bad.dcm: the file is left out"});
            continue;
        }
        // Run in a child: an abort inside GDCM fails the row instead of the runner.
        // The child re-runs the test under its own temporary root: match the tail.
        const std::string ignored = std::string("Ignoring file: [^\n]*/guard/") + row.name + "/a_bad\\.dcm";
        // The exit status is the slice count. A refused row must also print the refusal straight
        // after the "Ignoring file" line, which is why its pattern joins both with a line break.
        // The dots of the file names are escaped so they match nothing but dots.
        EXPECT_EXIT(importAndExit(folder), ::testing::ExitedWithCode(row.slices),
                    row.slices ? ignored : ignored + "\nCouldn't read the slice file a_bad\\.dcm of the series!");
    }

    // Nothing but damaged files: null, GDCM's abort contained by the worker, and
    // the service takes the next request.
    const QString bad = base + "/allbad";
    // One file of each kind: 1.dcm stops the reader, 2.dcm is cut ahead of its pixels. The
    // expected 0 differs from -1, so the request has to come back as an ordinary refusal although
    // a reader died on the way.
    QDir().mkpath(bad);
    writeBytes(bad + "/1.dcm", whole.left(150));
    writeBytes(bad + "/2.dcm", whole.left(int(pixel) - 40));
    TVX::zelFsOutcome outcome;
    EXPECT_EQ(serviceImportSlices(u8(bad), outcome), 0) << outcome.reason;
    TVX::zelFsOutcome again;
    EXPECT_EQ(serviceImportSlices(u8(good), again), 4) << again.reason;
}

TEST(SeriesImport, DicomGuardAcceptsCompleteFilesAndNonDicom)
{
    const QString dir = qvtest::makeTempDir("guard-direct");
    const auto names = writeItkSeries(dir, "g", 8, 8, 1, "1.2.826.0.1.3680043.99.11");
    EXPECT_TRUE(TVX::zelDicomGuardPasses(names[0]));
    writeBytes(dir + "/plain.txt", "hello");
    EXPECT_TRUE(TVX::zelDicomGuardPasses(u8(dir + "/plain.txt")));
    const QByteArray whole = readBytes(QString::fromStdString(names[0]));
    // A single missing byte at the end is enough to be refused, and the reason has to name the
    // pixel data.
    writeBytes(dir + "/cut.dcm", whole.left(whole.size() - 1));
    std::string reason;
    EXPECT_FALSE(TVX::zelDicomGuardPasses(u8(dir + "/cut.dcm"), &reason));
    EXPECT_NE(reason.find("pixel data"), std::string::npos) << reason;

    // A complete small pixel element (an icon's) ahead of the cut real one.
    auto element = [](quint16 group, quint16 elem, const char *vr, const QByteArray &value, qint64 claimed) {
        // Builds one explicit VR element in little-endian order. The claimed length is separate
        // from the value, so an element can promise more bytes than it holds. OB and OW take two
        // reserved bytes and a 32-bit length, the other types used here a 16-bit length.
        QByteArray e;
        auto put16 = [&](quint16 v) { e.append(char(v & 0xff)).append(char(v >> 8)); };
        auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
        put16(group);
        put16(elem);
        e.append(vr, 2);
        if (QByteArray(vr) == "OB" || QByteArray(vr) == "OW") {
            put16(0);
            put32(quint32(claimed));
        } else {
            put16(quint16(claimed));
        }
        return e + value;
    };
    // The UID has 19 characters; the zero byte brings it to 20, as DICOM values have an even
    // length. The size is given so that this byte is kept.
    const QByteArray ts("1.2.840.10008.1.2.1\0", 20);
    // The head ends with a complete pixel element of 4 bytes. A guard that stopped at the first
    // pixel tag would pass both files built on it; only the second element, with 10 or 100 of its
    // claimed 100 bytes, tells them apart.
    const QByteArray head = QByteArray(128, 0) + "DICM" + element(0x0002, 0x0010, "UI", ts, ts.size())
        + element(0x0008, 0x0060, "CS", "CT", 2) + element(0x7FE0, 0x0010, "OB", "ICON", 4);
    writeBytes(dir + "/icon-cut.dcm", head + element(0x7FE0, 0x0010, "OW", QByteArray(10, 1), 100));
    EXPECT_FALSE(TVX::zelDicomGuardPasses(u8(dir + "/icon-cut.dcm")));
    writeBytes(dir + "/icon-whole.dcm", head + element(0x7FE0, 0x0010, "OW", QByteArray(100, 1), 100));
    EXPECT_TRUE(TVX::zelDicomGuardPasses(u8(dir + "/icon-whole.dcm")));
    // GDCM's to refuse (it aborts, in the file service's worker).
    writeBytes(dir + "/dicm-only.dcm", QByteArray(128, 0) + "DICM");
    EXPECT_TRUE(TVX::zelDicomGuardPasses(u8(dir + "/dicm-only.dcm")));
}

// PNG files built chunk by chunk: a checksum of -1 is computed, any other is written as given.
QByteArray pngChunk(const char *type, const QByteArray &data, qint64 crc = -1)
{
    // Layout of a chunk: big-endian length, four letters of type, data, checksum. The length
    // counts the data alone, while the checksum covers type and data, hence the body from byte 4
    // on. A chunk is 12 bytes longer than its data.
    QByteArray c;
    auto put32 = [&](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            c.append(char((v >> shift) & 0xff));
    };
    put32(quint32(data.size()));
    c.append(type, 4).append(data);
    const QByteArray body = c.mid(4);
    put32(crc >= 0 ? quint32(crc)
                   : quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    return c;
}

QByteArray pngHeader(quint32 width, quint32 height, int depth, int colour, int methods = 0)
{
    QByteArray d;
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            d.append(char((v >> shift) & 0xff));
    // The last argument packs three bytes: compression, filter and interlace method from high to
    // low. A plain 2 therefore sets the interlace method and leaves the others 0. With 13 bytes of
    // data the whole chunk takes 25 bytes.
    d.append(char(depth)).append(char(colour)).append(char(methods >> 16)).append(char(methods >> 8)).append(char(methods));
    return pngChunk("IHDR", d);
}

// 4 x 3 8-bit grey pixels, compressed as libpng wants them.
QByteArray pngImageData(int bytesPerPixel = 1)
{
    // Each row starts with a filter byte, 0 for unfiltered, then its pixels: 3 * (1 + 4) = 15
    // bytes for grey, 3 * (1 + 12) = 39 with three bytes a pixel.
    QByteArray raw;
    for (int y = 0; y < 3; ++y) {
        raw.append('\0');
        for (int x = 0; x < 4 * bytesPerPixel; ++x)
            raw.append(char(10 * y + x));
    }
    // compressBound gives the worst-case size for the buffer. compress then sets size to the bytes
    // really used, and the buffer is cut to that; left long, the chunk would carry stray bytes
    // after the compressed stream.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
             uLong(raw.size()));
    packed.truncate(int(size));
    return pngChunk("IDAT", packed);
}

// Eight bytes, so the first chunk starts at byte 8 and the one after a 25-byte header chunk at
// byte 33. These are the offsets in the expected messages.
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Each row would end the process inside libpng when ITK's PNG reader reads its header
// (or is a file it reads): the guard refuses the first kind, naming the fault.
TEST(SeriesImport, PngGuardRefusesTheHeadersLibpngAbortsOn)
{
    const QByteArray grey = pngHeader(4, 3, 8, 0), data = pngImageData(), end = pngChunk("IEND", {});
    // 12 bytes make four palette entries of three bytes each, and a chunk of 24 bytes. A second
    // palette behind the first therefore starts at 33 + 24 = 57.
    const QByteArray palette = pngChunk("PLTE", QByteArray(12, '\x40'));
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *reason; // null: passes
    };
    // Most rows change one thing in an otherwise valid file, so the message shows which check
    // caught it. grey.mid(8, 13) takes the header's data without length and type, to be wrapped
    // again with another checksum or one byte more. The row with the invalid type also claims far
    // more data than the file has; the expected message shows that the type is judged first. The
    // cut at 20 bytes leaves 4 of the header's 13 data bytes.
    const std::vector<Row> rows = {
        {"whole grey image", kPngSignature + grey + data + end, nullptr},
        {"palette image", kPngSignature + pngHeader(4, 3, 8, 3) + palette + data + end, nullptr},
        {"ancillary chunks, one with a wrong checksum", kPngSignature + grey + pngChunk("tEXt", "a\0b", 5)
             + pngChunk("abCd", "zz") + data + end, nullptr},
        {"image data cut (ITK's reader fails on it safely)", kPngSignature + grey + data.left(20), nullptr},
        {"not a PNG file", QByteArray("\x89PNX\r\n\x1a\n", 8) + QByteArray(40, '\xff'), nullptr},
        {"fuzzer's invalid chunk type", kPngSignature + QByteArray("\x08\x58\xff\xff\xff\x00\x00\x00", 8)
             + QByteArray(60, '1'), "the PNG chunk at byte 8 has no valid type"},
        {"header with a wrong checksum", kPngSignature + pngChunk("IHDR", grey.mid(8, 13), 1) + data + end,
         "the PNG chunk IHDR at byte 8 fails its checksum"},
        {"cut inside the header", (kPngSignature + grey).left(20), "the PNG chunk IHDR at byte 8 is cut"},
        {"ends after the header", kPngSignature + grey, "the PNG file ends at byte 33, before its image data"},
        {"ancillary chunk cut", kPngSignature + grey + pngChunk("tEXt", QByteArray(100, 'a')).left(50),
         "the PNG chunk tEXt at byte 33 is cut"},
        {"chunk length over 2^31", kPngSignature + grey + QByteArray("\x80\0\0\0IDAT", 8) + QByteArray(20, '\0'),
         "the PNG chunk IDAT at byte 33 claims 2147483648 bytes"},
        {"no header first", kPngSignature + pngChunk("tEXt", "a\0b") + grey + data + end,
         "the PNG file does not start with its header chunk"},
        {"second header", kPngSignature + grey + grey + data + end, "the PNG file has a second header chunk at byte 33"},
        {"header of 14 bytes", kPngSignature + pngChunk("IHDR", grey.mid(8, 13) + '\0') + data + end,
         "the PNG header chunk has 14 bytes, not 13"},
        {"width 0", kPngSignature + pngHeader(0, 3, 8, 0) + data + end,
         "the PNG header has an image size of 0 or more than 1000000 pixels a side"},
        {"height over the limit", kPngSignature + pngHeader(1, 1000001, 8, 0) + data + end,
         "the PNG header has an image size of 0 or more than 1000000 pixels a side"},
        {"bit depth 7", kPngSignature + pngHeader(4, 3, 7, 0) + data + end, "the PNG header has an invalid bit depth"},
        {"colour type 5", kPngSignature + pngHeader(4, 3, 8, 5) + data + end, "the PNG header has an invalid colour type"},
        {"16-bit palette", kPngSignature + pngHeader(4, 3, 16, 3) + palette + data + end,
         "the PNG header has a bit depth its colour type does not allow"},
        {"interlace method 2", kPngSignature + pngHeader(4, 3, 8, 0, 2) + data + end,
         "the PNG header has an unknown compression, filter or interlace method"},
        {"unknown critical chunk", kPngSignature + grey + pngChunk("ABCD", "xx") + data + end,
         "the PNG chunk ABCD at byte 33 is out of place or unknown"},
        {"end before the image data", kPngSignature + grey + end + data + end,
         "the PNG chunk IEND at byte 33 is out of place or unknown"},
        {"palette image without a palette", kPngSignature + pngHeader(4, 3, 8, 3) + data + end,
         "the palette PNG file has no palette before its image data"},
        {"palette of 4 bytes", kPngSignature + pngHeader(4, 3, 8, 3) + pngChunk("PLTE", "abcd") + data + end,
         "the PNG palette at byte 33 has 4 bytes"},
        {"empty palette in a colour image", kPngSignature + pngHeader(4, 3, 8, 2) + pngChunk("PLTE", {})
             + pngImageData(3) + end, "the PNG palette at byte 33 has 0 bytes"},
        {"second palette", kPngSignature + pngHeader(4, 3, 8, 3) + palette + palette + data + end,
         "the PNG file has a second palette at byte 57"},
        {"palette with a wrong checksum in a grey image", kPngSignature + grey + pngChunk("PLTE", "abc", 7) + data + end,
         "the PNG chunk PLTE at byte 33 fails its checksum"},
    };
    const QString dir = qvtest::makeTempDir("png-guard");
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = dir + QString("/f%1.png").arg(n++);
        ASSERT_TRUE(writeBytes(file, row.bytes));
        // A marker text: a file that passes must leave the reason as it was, so the marker is also
        // the expected value for rows without a reason.
        std::string reason = "untouched";
        EXPECT_EQ(row.reason == nullptr, TVX::zelPngGuardPasses(u8(file), &reason));
        EXPECT_EQ(row.reason ? row.reason : "untouched", reason);
    }
}

// A damaged PNG in an image stack refuses the stack by name (left out, the stack
// would close over the gap); beside a DICOM series it is only ignored.
TEST(SeriesImport, DamagedPngRefusesItsStackButNotADicomSeries)
{
    const QString stack = qvtest::makeTempDir("png-damaged-stack");
    for (int k = 1; k <= 3; ++k) {
        QImage img(4, 3, QImage::Format_Grayscale8);
        img.fill(k * 10);
        ASSERT_TRUE(img.save(stack + QString("/s%1.png").arg(k)));
    }
    const QByteArray good = readBytes(stack + "/s2.png");
    QByteArray bad = good;
    bad[12] = '\xff'; // the header chunk's type
    ASSERT_TRUE(writeBytes(stack + "/s2.png", bad));
    Import r;
    // An entry set beforehand: a refused import must leave the caller's tags alone, which the size
    // of 1 further down confirms.
    r.meta["Vendor"] = "kept";
    std::string problem;
    runImport(r, stack, &problem);
    EXPECT_EQ(nullptr, r.image);
    EXPECT_EQ("Couldn't read the slice file s2.png of the series!", problem);
    EXPECT_NE(r.err.find(u8(stack) + "/s2.png: the PNG chunk at byte 8 has no valid type"), std::string::npos) << r.err;
    EXPECT_EQ(1u, r.meta.size());

    // The only file of the folder, as the fuzzer found it.
    const QString alone = qvtest::makeTempDir("png-damaged-alone");
    // PNG bytes under a .dcm name. The refusal has to follow from the content, as the extension
    // says something else.
    ASSERT_TRUE(writeBytes(alone + "/slice.dcm", bad));
    Import single;
    runImport(single, alone, &problem);
    EXPECT_EQ(nullptr, single.image);
    EXPECT_EQ("Couldn't read the slice file slice.dcm of the series!", problem);

    // With the old bytes back the same folder loads, so the one changed byte was the sole cause of
    // the refusal.
    ASSERT_TRUE(writeBytes(stack + "/s2.png", good));
    Import mended;
    runImport(mended, stack);
    ASSERT_NE(nullptr, mended.image) << mended.err;
    EXPECT_EQ(3, mended.image->GetDimensions()[2]);

    const QString series = qvtest::makeTempDir("png-damaged-beside-dicom");
    writeItkSeries(series, "d", 8, 8, 4, "1.2.826.0.1.3680043.99.31");
    ASSERT_TRUE(writeBytes(series + "/thumbnail.png", bad));
    Import dicom;
    runImport(dicom, series, &problem);
    ASSERT_NE(nullptr, dicom.image) << dicom.err;
    EXPECT_EQ(4, dicom.image->GetDimensions()[2]);
    // The string still held the message of the import before, so a successful import has to clear
    // it.
    EXPECT_EQ("", problem);
    EXPECT_NE(dicom.err.find("Ignoring file: " + u8(series) + "/thumbnail.png"), std::string::npos) << dicom.err;
}

TEST(SeriesImport, PngStackInNaturalOrderKeepsSixteenBitValues)
{
    const QString dir = qvtest::makeTempDir("png-stack");
    for (int k = 1; k <= 12; ++k) {
        QImage img(7, 5, QImage::Format_Grayscale16);
        for (int y = 0; y < 5; ++y) {
            auto *line = reinterpret_cast<quint16 *>(img.scanLine(y));
            // The values start at 40100, above the 32767 of a signed short, so a reader that took
            // them as signed would show negative numbers. One voxel in the last slice holds 65535,
            // the top of the range.
            for (int x = 0; x < 7; ++x)
                line[x] = quint16(k == 12 && x == 0 && y == 0 ? 65535 : 40000 + k * 100 + y * 7 + x);
        }
        ASSERT_TRUE(img.save(dir + QString("/slice%1.png").arg(k)));
    }
    const auto listed = TVX::readableSeriesFileNames(u8(dir), "");
    ASSERT_EQ(listed.size(), 12u);
    // In plain text order slice10.png would come second. Here index 1 has to be slice2 and index 9
    // slice10.
    EXPECT_EQ(listed[1], u8(dir) + "/slice2.png");
    EXPECT_EQ(listed[9], u8(dir) + "/slice10.png");

    Import r;
    runImport(r, dir);
    ASSERT_NE(r.image, nullptr) << r.err;
    ASSERT_EQ(r.image->GetScalarType(), VTK_UNSIGNED_SHORT);
    EXPECT_EQ(r.image->GetDimensions()[2], 12);
    // Voxel (2, 1) has index 1 * 7 + 2 = 9, so slice z = 0 gives 40109 and z = 11 gives 41209.
    for (int z = 0; z < 12; ++z)
        EXPECT_EQ(*static_cast<unsigned short *>(r.image->GetScalarPointer(2, 1, z)), 40000 + (z + 1) * 100 + 9)
            << "z " << z;
    EXPECT_EQ(*static_cast<unsigned short *>(r.image->GetScalarPointer(0, 0, 11)), 65535);
    EXPECT_EQ(r.meta.size(), 6u);
    EXPECT_EQ(r.meta["Modality"], "");
    EXPECT_NE(r.out.find("Image Orientation (Patient):\n0 0 0\n0 0 0\n0 0 0\n\n\t\n"), std::string::npos) << r.out;

    // One slice of another size: the stack is refused.
    QImage odd(9, 5, QImage::Format_Grayscale16);
    odd.fill(0);
    // Nine pixels wide among slices of seven. The tag map of this import is filled beforehand to
    // show that it survives the refusal.
    ASSERT_TRUE(odd.save(dir + "/slice13.png"));
    Import bad;
    bad.meta["Vendor"] = "kept";
    runImport(bad, dir);
    EXPECT_EQ(bad.image, nullptr);
    EXPECT_NE(bad.err.find("Error in reading image series: "), std::string::npos) << bad.err;
    EXPECT_EQ(bad.meta.size(), 1u);
    EXPECT_EQ(bad.meta["Vendor"], "kept");
}

// Large folders are judged on several threads: the result and the "Ignoring file"
// lines must still come in listing order.
TEST(SeriesImport, LargeStackWithBadFilesKeepsListingOrder)
{
    const QString dir = qvtest::makeTempDir("png-large");
    const int slices = 150;
    for (int k = 1; k <= slices; ++k) {
        QImage img(3, 2, QImage::Format_Grayscale16);
        for (int y = 0; y < 2; ++y) {
            auto *line = reinterpret_cast<quint16 *>(img.scanLine(y));
            // The index within a slice runs to 5, below the step of 10, so no value occurs in two
            // slices. The last voxel is 1015 in the first slice and 2505 in the last.
            for (int x = 0; x < 3; ++x)
                line[x] = quint16(1000 + k * 10 + y * 3 + x);
        }
        ASSERT_TRUE(img.save(dir + QString("/s%1.png").arg(k)));
    }
    std::mt19937 rng(4);
    QByteArray noise(300, '\0');
    for (char &c : noise)
        c = char(rng());
    // Listed in natural order and spread over the folder: each sorts right behind the good slice
    // of the same number. In plain text order s149a.dat would come first, so both a mixed-up merge
    // of the threads and a wrong sort change the expected text.
    const QStringList bad = {"s7a.png", "s64a.txt", "s99a.png", "s149a.dat"};
    ASSERT_TRUE(writeBytes(dir + "/" + bad[0], QByteArray()));
    ASSERT_TRUE(writeBytes(dir + "/" + bad[1], "plain text\n"));
    ASSERT_TRUE(writeBytes(dir + "/" + bad[2], noise));
    ASSERT_TRUE(writeBytes(dir + "/" + bad[3], noise));

    testing::internal::CaptureStderr();
    const auto listed = TVX::readableSeriesFileNames(u8(dir), "");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(listed.size(), size_t(slices));
    for (int k = 1; k <= slices; ++k)
        ASSERT_EQ(listed[size_t(k - 1)], u8(dir) + "/s" + std::to_string(k) + ".png");
    std::string expected;
    for (const QString &name : bad)
        expected += "Ignoring file: " + u8(dir) + "/" + u8(name) + "\n";
    // Compared as a whole, so an extra, missing or swapped line fails as well.
    EXPECT_EQ(err, expected);

    Import r;
    runImport(r, dir);
    ASSERT_NE(r.image, nullptr) << r.err;
    EXPECT_EQ(r.image->GetDimensions()[2], slices);
    for (int z = 0; z < slices; ++z)
        ASSERT_EQ(*static_cast<unsigned short *>(r.image->GetScalarPointer(2, 1, z)), 1000 + (z + 1) * 10 + 5)
            << "z " << z;
}

TEST(SeriesImport, NaturalOrderComparesDigitRunsAsNumbers)
{
    // slice02 and slice2 are the same number and still need a fixed order, with the leading zero
    // first. std::sort is not stable, so without such a rule their order would be unspecified. A
    // name that ends sorts ahead of one that goes on: slice before slice1, slice2 before slice2a.
    std::vector<std::string> names = {"slice10", "slice2", "slice1", "slice02", "a", "slice", "slice2b", "slice2a"};
    std::sort(names.begin(), names.end(), TVX::zelNaturalLess);
    const std::vector<std::string> expected = {"a", "slice", "slice1", "slice02", "slice2", "slice2a", "slice2b",
                                               "slice10"};
    EXPECT_EQ(names, expected);
}

TEST(SeriesImport, EmptyMissingSubfolderOnlyAndUnreadableFoldersGiveNull)
{
    const QString base = qvtest::makeTempDir("no-series");
    QDir().mkpath(base + "/empty");
    QDir().mkpath(base + "/subs/one");
    QDir().mkpath(base + "/subs/two");
    QImage img(4, 4, QImage::Format_Grayscale8);
    img.fill(7);
    // The only image lies one level down. "subs" must still count as empty, since folders are not
    // searched in depth.
    img.save(base + "/subs/one/slice1.png");
    for (const char *sub : {"empty", "subs", "missing"}) {
        Import r;
        runImport(r, base + "/" + sub);
        EXPECT_EQ(r.image, nullptr) << sub;
        // A folder without files, or one that does not exist, gives null without a word on stderr.
        EXPECT_EQ(r.err, "") << sub;
        EXPECT_TRUE(TVX::readableSeriesFileNames(u8(base + "/" + sub), "").empty());
    }
    // The root user reads folders whatever their permissions are, so this part would prove nothing
    // there. The permissions are given back at the end so that the folder can be cleaned up.
    if (geteuid() != 0) {
        QDir().mkpath(base + "/locked");
        img.save(base + "/locked/slice1.png");
        QFile::setPermissions(base + "/locked", QFileDevice::Permissions());
        Import r;
        runImport(r, base + "/locked");
        EXPECT_EQ(r.image, nullptr);
        QFile::setPermissions(base + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(SeriesImport, PydicomTestFilesGiveAVolumeOrNullNeverAnAbort)
{
    const QString root = qvtest::debPackageRoot("python3-pydicom");
    if (root.isEmpty()) {
        if (qvtest::onCi())
            FAIL() << "python3-pydicom could not be fetched";
        GTEST_SKIP() << "python3-pydicom is not available";
    }
    const QString files = root + "/usr/lib/python3/dist-packages/pydicom/data/test_files";
    struct Row
    {
        const char *name;
        int expect; // -1: either, else the slice count
    };
    for (const Row &row : {Row{"CT_small.dcm", 1}, Row{"MR_small_bigendian.dcm", -1}, Row{"MR_small_RLE.dcm", -1},
                           Row{"no_meta.dcm", -1}, Row{"MR_truncated.dcm", 0}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QFile::exists(files + "/" + row.name));
        const QString dir = qvtest::makeTempDir(QString("pydicom-") + row.name);
        QFile::copy(files + "/" + row.name, dir + "/" + row.name);
        const std::string folder = u8(dir);
        // Each import runs in a child, so an abort fails one row and not the whole run. Where the
        // outcome is left open, a normal exit with 0 or 1 is accepted: one file gives one slice or
        // none, and a signal or a higher status fails.
        if (row.expect >= 0)
            EXPECT_EXIT(importAndExit(folder), ::testing::ExitedWithCode(row.expect), "");
        else
            EXPECT_EXIT(importAndExit(folder), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 1; }, "");
    }
}

namespace {

// Replaces the value text of the first `from` with `to` (same length) in a file.
bool patchText(const std::string &file, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = readBytes(QString::fromStdString(file));
    const int at = bytes.indexOf(from);
    // The lengths must match because the DICOM element keeps its own length field: a longer or
    // shorter text would shift everything after it. False means that nothing was written, and the
    // caller asserts on the result, so damage that was never done cannot count as a pass.
    if (at < 0 || from.size() != to.size())
        return false;
    bytes.replace(at, from.size(), to);
    writeBytes(QString::fromStdString(file), bytes);
    return true;
}

} // namespace

TEST(SeriesImport, UnreadableOrMissingSlicesAndUnevenStepsRefuseTheSeries)
{
    const QString base = qvtest::makeTempDir("steps");
    using Names = std::vector<std::string>;
    struct Row
    {
        const char *name;
        std::function<bool(const Names &)> damage;
        int slices; // 0: refused
        std::string problem;
    };
    // Slices lie 0.625 apart, so slice 9 is at 5.625 and slice 10 at 6.25. Moved to 6.05, slice 10
    // leaves a step of 0.425, about 32 % short, and the series is refused. Slice 5 moved from
    // 3.125 to 3.180 makes steps of 0.68 and 0.57, each about 9 % off, and is accepted. A removed
    // slice 9 doubles the step after slice 8 and is called a gap instead.
    const std::vector<Row> rows = {
        {"uniform", [](const Names &) { return true; }, 20, ""},
        {"cut to half",
         [](const Names &n) {
             const QString f = QString::fromStdString(n[7]);
             const QByteArray whole = readBytes(f);
             writeBytes(f, whole.left(whole.size() / 2));
             return true;
         },
         0, "Couldn't read the slice file s00007.dcm of the series!"},
        {"missing from the middle", [](const Names &n) { return QFile::remove(QString::fromStdString(n[9])); }, 0,
         "The series has a gap after the slice file s00008.dcm!"},
        {"pixels GDCM cannot decode",
         [](const Names &n) {
             // Whole and well formed, but 13 bits allocated per pixel.
             return patchText(n[11], QByteArray("\x28\x00\x00\x01\x02\x00\x00\x00\x10\x00", 10),
                              QByteArray("\x28\x00\x00\x01\x02\x00\x00\x00\x0d\x00", 10));
         },
         0, "Couldn't read the slice file s00011.dcm of the series!"},
        {"pixel data shorter than the image",
         [](const Names &n) {
             // A complete element that holds half the pixels: GDCM would read it.
             const QString f = QString::fromStdString(n[13]);
             QByteArray bytes = readBytes(f);
             // The four bytes after the tag are the length, 64 * 48 * 2 = 6144 here, and the
             // pixels start at offset 8. Half of them are kept and the length is rewritten to
             // 3072, so the element is complete in itself. Only a comparison with the image size
             // shows that pixels are missing.
             const qint64 at = pixelDataOffset(bytes);
             quint32 length = 0;
             std::memcpy(&length, bytes.constData() + at + 4, 4);
             length /= 2;
             bytes.truncate(int(at + 8 + length));
             std::memcpy(bytes.data() + at + 4, &length, 4);
             writeBytes(f, bytes);
             return at > 0;
         },
         0, "Couldn't read the slice file s00013.dcm of the series!"},
        {"one step 30 % short", [](const Names &n) { return patchText(n[10], "\\6.25", "\\6.05"); }, 0,
         "The series has an uneven step after the slice file s00009.dcm!"},
        {"uneven within 10 %", [](const Names &n) { return patchText(n[5], "\\3.125", "\\3.180"); }, 20, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString dir = base + "/" + QString(row.name).replace(' ', '_');
        QDir().mkpath(dir);
        // Slices big enough that half a file is all header and part of the pixels.
        const Names names = writeItkSeries(dir, "s", 64, 48, 20, "1.2.826.0.1.3680043.99.21");
        ASSERT_EQ(20u, names.size());
        ASSERT_TRUE(row.damage(names));
        Import r;
        // Neither outcome may leave this text: a refusal replaces it with its message, a success
        // with an empty string.
        std::string problem = "stale";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.image = TVX::readImageSeries(r.meta, u8(dir), &problem);
        r.err = testing::internal::GetCapturedStderr();
        r.out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(row.problem, problem);
        if (row.slices == 0) {
            EXPECT_EQ(nullptr, r.image);
            EXPECT_TRUE(r.meta.empty());
            // The message handed to the caller must also appear on stderr.
            EXPECT_NE(r.err.find(row.problem), std::string::npos) << r.err;
            continue;
        }
        ASSERT_NE(nullptr, r.image) << r.err;
        EXPECT_EQ(row.slices, r.image->GetDimensions()[2]);
        // The slightly uneven row moves slice 5 only, which changes neither the ends of the stack
        // nor its first step, so both accepted rows expect 0.625.
        EXPECT_NEAR(0.625, r.image->GetSpacing()[2], 1e-6);
        EXPECT_NEAR(0.0, r.image->GetOrigin()[2], 1e-6);
        // The last voxel of the last slice, 19000 + 3008 + 63 = 22071: it is right only if every
        // dimension and the order of the slices are.
        EXPECT_EQ(short(19 * 1000 + 47 * 64 + 63), voxel(r.image, 63, 47, 19));
        EXPECT_EQ("CT", r.meta["Modality"]);
    }

    // One file is a series too, and the old call without a problem text still works.
    const QString one = base + "/one";
    QDir().mkpath(one);
    writeItkSeries(one, "s", 8, 8, 1, "1.2.826.0.1.3680043.99.22");
    Import single;
    runImport(single, one);
    ASSERT_NE(nullptr, single.image);
    EXPECT_EQ(1, single.image->GetDimensions()[2]);
}

TEST(SeriesImport, TagTextWalksElementsWithoutTrustingTheFile)
{
    const QString dir = qvtest::makeTempDir("tagtext");
    const auto names = writeItkSeries(dir, "t", 8, 8, 2, "1.2.826.0.1.3680043.99.23");
    // This UID has 25 characters, so the file stores it with a padding byte; the returned text
    // must come without it.
    EXPECT_EQ("1.2.826.0.1.3680043.99.23", TVX::zelDicomTagText(names[1], 0x0020, 0x000E));
    const std::string position = TVX::zelDicomTagText(names[1], 0x0020, 0x0032);
    // The first ten characters are the x and y parts with their separators. The z part is compared
    // as a number, so its way of writing does not matter.
    EXPECT_EQ("-128\\-128\\", position.substr(0, 10));
    EXPECT_DOUBLE_EQ(0.625, std::stod(position.substr(10)));
    EXPECT_EQ("", TVX::zelDicomTagText(names[1], 0x0020, 0x0099));

    auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8)); };
    auto le32 = [&](quint32 v) { return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16)); };
    auto tag = [&](quint16 g, quint16 e) { return le16(g) + le16(e); };
    // The preamble, the four letters and one element naming the transfer syntax. This group is
    // written in explicit form for both files, as DICOM demands; the form chosen by ts starts
    // after it.
    auto meta = [&](const QByteArray &ts) {
        return QByteArray(128, 0) + "DICM" + tag(0x0002, 0x0010) + "UI" + le16(quint16(ts.size())) + ts;
    };
    const QByteArray explicitTs("1.2.840.10008.1.2.1\0", 20), implicitTs("1.2.840.10008.1.2\0", 18);
    const QByteArray uid("1.2.3.4\0", 8);
    // An undefined-length sequence holding a decoy UID, then the real one.
    const QByteArray decoy = tag(0x0020, 0x000E) + "UI" + le16(8) + QByteArray("9.9.9.9\0", 8);
    const QByteArray sequence = tag(0x0008, 0x1115) + "SQ" + le16(0) + le32(0xFFFFFFFF) + tag(0xFFFE, 0xE000)
        + le32(0xFFFFFFFF) + decoy + tag(0xFFFE, 0xE00D) + le32(0) + tag(0xFFFE, 0xE0DD) + le32(0);
    const QByteArray explicitFile = meta(explicitTs) + tag(0x0008, 0x0060) + "CS" + le16(2) + "CT" + sequence
        + tag(0x0020, 0x000E) + "UI" + le16(8) + uid;
    // In the implicit form there are no type letters and each length takes 32 bits, so the walker
    // has to pick the layout by the transfer syntax.
    const QByteArray implicitFile = meta(implicitTs) + tag(0x0008, 0x0060) + le32(2) + "CT"
        + tag(0x0020, 0x000E) + le32(8) + uid;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::string uid;
    } cases[] = {
        {"explicit, behind a sequence", explicitFile, "1.2.3.4"},
        {"implicit", implicitFile, "1.2.3.4"},
        {"cut inside the sequence", explicitFile.left(explicitFile.indexOf("9.9.9")), ""},
        {"cut inside the value", explicitFile.left(explicitFile.size() - 3), ""},
        {"length past the end", meta(explicitTs) + tag(0x0008, 0x0060) + "OB" + le16(0) + le32(0x7FFFFFF0), ""},
        {"no DICOM", QByteArray("hello world, no header here"), ""},
        {"empty", QByteArray(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case. A value with 5 of its 8 bytes left must give
        // an empty text, not the part "1.2.3", and a length of almost 2 GB in a tiny file must end
        // the walk.
        writeBytes(dir + "/f.dcm", c.bytes);
        EXPECT_EQ(c.uid, TVX::zelDicomTagText(u8(dir + "/f.dcm"), 0x0020, 0x000E));
    }
}
