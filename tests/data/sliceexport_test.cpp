// Slice-image stacks with their description file, and numbered image-series export.
#include "data/zelimageseries.h"
#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "testsupport.h"
#include "quietlibraries.h"
#include "volumetestutil.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkObject.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vtkImageData.h>
#include <vtkObject.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sstream>

using TVX::zelVolumeData;
using voltest::makeImage;
using voltest::readBytes;
using voltest::u8;

namespace {

// Tests that write small synthetic volumes to fresh temporary folders and then check the folder
// listing, pixel values and headers that result. Voxel values are computed from x, y and z, so an
// expected pixel can be worked out by hand and a swapped, flipped or rescaled axis shows up. The
// SliceStacks tests cover the 8-bit slice images along three axes and their text description; the
// ImageSeriesExport tests cover numbered files along z, including DICOM stacks that are imported
// again. Results are read back through ITK, OpenCV, DCMTK or the program's own series import. The
// environment registered here is shared by the tests of the whole binary.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

// A record whose stored voxels are value(x, y, z) exactly: the values span 0..65535.
template <class F>
void load(zelVolumeData &v, int nx, int ny, int nz, F value, const double spacing[3] = nullptr)
{
    // The flat index runs x fastest, then y, then z. In a 5 x 4 x 3 volume, index 51 gives x = 51
    // % 5 = 1, y = 10 % 4 = 2 and z = 51 / 20 = 2. The slice size is multiplied in 64 bits, so a
    // large nx * ny does not overflow int.
    v.setImageData(makeImage<unsigned short>(
        VTK_UNSIGNED_SHORT, nx, ny, nz,
        [&](std::int64_t i) { return value(int(i % nx), int(i / nx % ny), int(i / (std::int64_t(nx) * ny))); },
        spacing));
    // A fatal assertion returns from the function it stands in, so that function must return void,
    // and a failure here ends load but not the calling test.
    ASSERT_NE(v.image, nullptr);
}

// Only plain files are listed, sorted by name, so a test can compare the result with a literal
// list. A stray extra file fails such a comparison too.
QStringList files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Reads one pixel of a slice file through ITK, converted to 16 bits. Update throws when the file
// is missing or unreadable, which GoogleTest reports as a failure of the running test.
unsigned short read16(const QString &path, int x, int y)
{
    using Image = itk::Image<unsigned short, 2>;
    auto reader = itk::ImageFileReader<Image>::New();
    reader->SetFileName(u8(path));
    reader->Update();
    return reader->GetOutput()->GetPixel({{x, y}});
}

int read8(const QString &path, int x, int y)
{
    const cv::Mat m = cv::imread(u8(path), cv::IMREAD_GRAYSCALE);
    // OpenCV addresses a pixel by row first, so y comes before x.
    return m.empty() ? -1 : m.at<unsigned char>(y, x);
}

} // namespace

// The smallest volume has equal minimum and maximum, so its value range is zero, and the export
// must still succeed. With one slice per axis the last index is 1 - 1 = 0.
TEST(SliceStacks, OneVoxelVolumeWritesThreeSlicesAndLastIndexZero)
{
    const QString dir = qvtest::makeTempDir("one-voxel");
    zelVolumeData v(1, "one", "one");
    load(v, 1, 1, 1, [](int, int, int) { return 500; });
    ASSERT_TRUE(v.exportSlices(u8(dir + "/one.png")));
    // The description sorts first because '.' comes before '_' in character order.
    EXPECT_EQ(files(dir), QStringList({"one.txt", "one_XY_00000.png", "one_XZ_00000.png", "one_YZ_00000.png"}));
    // The newlines on both sides make this match a whole line, so an index such as 01 would not
    // pass.
    EXPECT_TRUE(readBytes(dir + "/one.txt").contains("\nLastIndex=0\n"));
}

// Calls the description writer alone, without any slice images. The prefix and last index are the
// caller's arguments, while dimensions, spacing and origin come from the record.
TEST(SliceStacks, DescriptionFileHasTheTwentyThreeLines)
{
    const QString dir = qvtest::makeTempDir("description");
    zelVolumeData v(1, "knee", "knee");
    const double spacing[3] = {0.5, 0.5, 1.2};
    // The largest sum is 255 + 255 + 119 = 629, giving 62900, so the modulo never wraps here.
    load(v, 256, 256, 120, [](int x, int y, int z) { return (x + y + z) * 100 % 65536; }, spacing);
    ASSERT_TRUE(v.writeSliceStackDescription(u8(dir + "/knee.txt"), "knee_XY_", 119));
    // Compared byte for byte: section order, blank lines, six decimals and the final newline all
    // count. Last index 119 is the 120 slices less one.
    const QByteArray expected = "[General]\nApplication=Tavrel Marvesta\n\n[Axial]\nPrefix=knee_XY_\nDigits=5\n"
                                "StartIndex=0\nLastIndex=119\n\n[Dimensions]\nX=256\nY=256\nZ=120\n\n[Spacing]\n"
                                "X=0.500000\nY=0.500000\nZ=1.200000\n\n[Origin]\nX=0.000000\nY=0.000000\nZ=0.000000\n";
    EXPECT_EQ(readBytes(dir + "/knee.txt"), expected);
    EXPECT_EQ(expected.count('\n'), 23);

    zelVolumeData empty(2, "e", "e");
    // A record without an image, an empty path and a path in a missing folder must each give
    // false.
    EXPECT_FALSE(empty.writeSliceStackDescription(u8(dir + "/e.txt"), "e_XY_", 0));
    EXPECT_FALSE(v.writeSliceStackDescription("", "x", 0));
    EXPECT_FALSE(v.writeSliceStackDescription(u8(dir + "/missing/k.txt"), "k_XY_", 0));
}

// The first argument of sliceImage picks the plane (0 axial, 1 sagittal, 2 coronal) and the second
// the slice along the remaining axis. Unequal spacing is corrected by changing the number of rows,
// while the columns keep the voxel count.
TEST(SliceStacks, SliceGeometryOrientationAndScaling)
{
    zelVolumeData v(1, "s", "s");
    const double spacing[3] = {1.0, 2.0, 1.0};
    // Voxel values grow with z, so rows show which z they hold.
    load(v, 6, 5, 4, [](int x, int, int z) { return z == 3 && x == 5 ? 65535 : z * 10000 + x; }, spacing);

    // The 6 x 5 axial slice has x spacing 1 and y spacing 2, so its 5 rows become 5 / 0.5 = 10.
    const cv::Mat axial = v.sliceImage(0, 1);
    ASSERT_FALSE(axial.empty());
    EXPECT_EQ(axial.type(), CV_8UC1);
    EXPECT_EQ(axial.cols, 6);
    EXPECT_EQ(axial.rows, 10); // height / (x/y ratio 0.5)

    // The x and z spacings are equal, so the 4 rows stay 4 and each row is exactly one z. The
    // sizes are asserted because the pixel reads below index into the matrix.
    const cv::Mat coronal = v.sliceImage(2, 0);
    ASSERT_EQ(coronal.cols, 6);
    ASSERT_EQ(coronal.rows, 4);
    // Top row is the last z: byte = trunc((v - min) * 255 / range).
    EXPECT_EQ(coronal.at<unsigned char>(0, 5), 255);
    // The bottom row is z = 0, where x = 1 holds the value 1: 255 / 65535 truncates to 0.
    EXPECT_EQ(coronal.at<unsigned char>(3, 1), (unsigned char)(int(1.0 * 255 / 65535)));
    // Row 1 from the top is z = 2, with value 20000: 20000 * 255 / 65535 = 77.8, truncated to 77.
    // Rounding would give 78.
    EXPECT_EQ(coronal.at<unsigned char>(1, 0), (unsigned char)(int(20000.0 * 255 / 65535)));

    // The sagittal slice shows y across and z down, so its width is the 5 voxels of y.
    const cv::Mat sagittal = v.sliceImage(1, 2);
    EXPECT_EQ(sagittal.cols, 5);
    EXPECT_EQ(sagittal.rows, 2); // 4 / (y/z ratio 2)
    // Index 4 is one past the last z, and plane 3 does not exist. Both must give an empty matrix,
    // as must a record without an image.
    EXPECT_TRUE(v.sliceImage(0, 4).empty());
    EXPECT_TRUE(v.sliceImage(3, 0).empty());
    zelVolumeData none(2, "n", "n");
    EXPECT_TRUE(none.sliceImage(0, 0).empty());

    // Thin volume with coarse in-plane spacing: heights clamp to one row.
    zelVolumeData thin(3, "t", "t");
    // With spacing ratio 10 / 1 the single row would become 1 / 10, which truncates to 0, and an
    // image of no rows cannot be written.
    const double coarse[3] = {10.0, 10.0, 1.0};
    load(thin, 4, 4, 1, [](int x, int y, int) { return (x + y) * 9000; }, coarse);
    EXPECT_EQ(thin.sliceImage(1, 0).rows, 1);
    EXPECT_EQ(thin.sliceImage(2, 0).rows, 1);
    const QString dir = qvtest::makeTempDir("thin");
    // The empty capture shows that the clamped slices were written without an error message on
    // stderr.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(thin.exportSlices(u8(dir + "/thin.png")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Four slices along x, four along y, one along z, and the description file.
    EXPECT_EQ(files(dir).size(), 4 + 4 + 1 + 1);
}

// Covers how the chosen path becomes file names: the part before the first dot is the stem, the
// last extension picks the format, and a name without one gets .jpg.
TEST(SliceStacks, NamesExtensionsAndFailures)
{
    zelVolumeData v(1, "vol", "vol");
    load(v, 3, 2, 2, [](int x, int y, int z) { return (x + 3 * y + 6 * z) * 5000 % 65536; });

    const QString noExt = qvtest::makeTempDir("no-ext");
    ASSERT_TRUE(v.exportSlices(u8(noExt + "/stack")));
    // The last axial slice of two. The next check takes the last of the three slices along x.
    EXPECT_TRUE(QFileInfo(noExt + "/stack_XY_00001.jpg").isFile());
    EXPECT_TRUE(QFileInfo(noExt + "/stack_YZ_00002.jpg").isFile());
    EXPECT_TRUE(QFileInfo(noExt + "/stack.txt").isFile());

    const QString dots = qvtest::makeTempDir("dots");
    ASSERT_TRUE(v.exportSlices(u8(dots + "/scan.old.png")));
    // Three slices along x, two along y, two along z and the description, all under the stem scan.
    EXPECT_EQ(files(dots).size(), 3 + 2 + 2 + 1);
    EXPECT_TRUE(QFileInfo(dots + "/scan_XZ_00001.png").isFile());
    EXPECT_TRUE(readBytes(dots + "/scan.txt").contains("Prefix=scan_XY_\n"));
    // Slices are min-max normalised each: the axial slice z=1 spans 0..255.
    const cv::Mat z1 = cv::imread(u8(dots + "/scan_XY_00001.png"), cv::IMREAD_GRAYSCALE);
    double lo, hi;
    // Slice z = 1 is made from 30000 to 55000 in a volume made from 0 to 55000. Scaled over the
    // whole volume its darkest pixel would be about 139, so a minimum of 0 proves scaling per
    // slice. PNG is lossless, so exact values can be asked for.
    cv::minMaxLoc(z1, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 255.0);

    const QString upper = qvtest::makeTempDir("upper");
    EXPECT_TRUE(v.exportSlices(u8(upper + "/x.PNG"))); // case kept
    EXPECT_TRUE(QFileInfo(upper + "/x_XY_00000.PNG").isFile());

    const QString dcm = qvtest::makeTempDir("dcm-stack");
    // Captured so that messages from the two failing exports stay out of the test output; their
    // text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.exportSlices(u8(dcm + "/x.dcm")));
    EXPECT_FALSE(v.exportSlices(u8(dcm + "/missing/x.png")));
    testing::internal::GetCapturedStderr();
    // A refused format must not leave a description behind for slices that were never written.
    EXPECT_FALSE(QFileInfo(dcm + "/x.txt").exists());
    EXPECT_FALSE(v.exportSlices(""));
    zelVolumeData empty(2, "e", "e");
    EXPECT_FALSE(empty.exportSlices(u8(dcm + "/e.png")));
}

// PNG and TIFF must carry the 16-bit values unchanged, while BMP and JPEG get bytes scaled by one
// range for the whole volume, unlike the slice stacks, which scale per slice.
TEST(ImageSeriesExport, SixteenBitFormatsKeepValuesAndEightBitRescalesTheWholeVolume)
{
    zelVolumeData v(1, "vol", "vol");
    const unsigned short levels[3] = {0, 30000, 65535};
    // Slice z is constant except one marker voxel that is the slice's own value too.
    load(v, 5, 4, 3, [&](int x, int y, int z) { return x == 1 && y == 2 ? 12345 + z : levels[z]; });
    for (const char *ext : {".png", ".tif"}) {
        const QString dir = qvtest::makeTempDir(QString("sixteen") + ext);
        ASSERT_TRUE(v.exportImageSeries(u8(dir + "/ct" + ext))) << ext;
        EXPECT_EQ(files(dir).size(), 3) << ext;
        for (int z = 0; z < 3; ++z) {
            // File numbers start at 1 with five digits, so slice z = 0 is ct00001.
            const QString file = dir + QString("/ct%1").arg(z + 1, 5, 10, QChar('0')) + ext;
            EXPECT_EQ(read16(file, 0, 0), levels[z]) << ext << " z " << z;
            // The marker sits off the diagonal and differs by slice (12345, 12346, 12347), so
            // swapped axes, a flipped image or slices in the wrong order are noticed. Such
            // neighbouring values would not survive a pass through 8 bits.
            EXPECT_EQ(read16(file, 1, 2), 12345 + z) << ext << " z " << z;
        }
    }
    struct Row
    {
        const char *ext;
        int tolerance;
    };
    // JPEG is lossy, so its pixels may be off by 2; BMP must match exactly.
    for (const Row &row : {Row{".bmp", 0}, Row{".jpg", 2}, Row{".jpeg", 2}}) {
        const QString dir = qvtest::makeTempDir(QString("eight") + row.ext);
        ASSERT_TRUE(v.exportImageSeries(u8(dir + "/ct" + row.ext))) << row.ext;
        for (int z = 0; z < 3; ++z) {
            // The levels become 0, 116 (30000 * 255 / 65535 = 116.7, truncated) and 255. Scaled
            // per slice, the middle one would be 255, as 30000 is the maximum of its own slice.
            const int expected = int(levels[z] * 255.0 / 65535.0);
            const int got = read8(dir + QString("/ct%1").arg(z + 1, 5, 10, QChar('0')) + row.ext, 4, 0);
            EXPECT_LE(std::abs(got - expected), row.tolerance) << row.ext << " z " << z << " got " << got;
        }
    }
}

TEST(ImageSeriesExport, NamesDicomRefusalsFailuresAndProgress)
{
    zelVolumeData v(1, "vol", "vol");
    load(v, 6, 5, 4, [](int x, int y, int z) { return x * 1000 + y * 100 + z * 10000 + (x == 5 && z == 3 ? 65535 - 38500 : 0); });

    const QString dir = qvtest::makeTempDir("series-names");
    // GoogleTest allows one capture per stream at a time, so each must be fetched before the next
    // on that stream begins.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(v.exportImageSeries(u8(dir + "/ct.old.png")));
    const std::string progress = testing::internal::GetCapturedStdout();
    // The full listing also shows that a series, unlike a slice stack, writes no description file.
    EXPECT_EQ(files(dir), QStringList({"ct00001.png", "ct00002.png", "ct00003.png", "ct00004.png"}));
    int lines = 0;
    // Counts the progress lines by searching on from one character past the previous hit.
    for (size_t at = progress.find("ImageSeriesWriter Progress: "); at != std::string::npos;
         at = progress.find("ImageSeriesWriter Progress: ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1) << progress;
    // One line for each whole percent from 0 to 100 makes 101 at most.
    EXPECT_LE(lines, 101);

    // Percent signs in the folder and in the stem must be taken literally and not as number
    // formats when the slice names are built.
    const QString percent = qvtest::makeTempDir("a%d folder");
    ASSERT_TRUE(v.exportImageSeries(u8(percent + "/b%s.png")));
    EXPECT_TRUE(QFileInfo(percent + "/b%s00001.png").isFile());
    EXPECT_EQ(files(percent).size(), 4);

    const QString refused = qvtest::makeTempDir("refused");
    testing::internal::CaptureStderr();
    // Extensions are matched by case here, so .PNG is refused although exportSlices accepts it. An
    // unsupported or absent extension is refused as well, silently and before any file is written.
    EXPECT_FALSE(v.exportImageSeries(u8(refused + "/ct.PNG")));
    EXPECT_FALSE(v.exportImageSeries(u8(refused + "/ct.gif")));
    EXPECT_FALSE(v.exportImageSeries(u8(refused + "/ct")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(files(refused).isEmpty());
    zelVolumeData empty(2, "e", "e");
    EXPECT_FALSE(empty.exportImageSeries(u8(refused + "/e.png")));

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // A failure while writing, unlike a refused extension, must be reported on stderr.
    EXPECT_FALSE(v.exportImageSeries(u8(refused + "/missing/ct.png")));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error while writing image series: "), std::string::npos) << err;

    // DICOM: one file per slice, and the folder reads back as one series.
    const QString dcm = qvtest::makeTempDir("series-dcm");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(v.exportImageSeries(u8(dcm + "/ct.dcm")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(files(dcm).size(), 4);
    std::map<std::string, std::string> meta;
    testing::internal::CaptureStdout();
    // The caller owns the returned image and must Delete it.
    vtkImageData *back = TVX::readImageSeries(meta, u8(dcm));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(back, nullptr);
    // The type must be certain before the voxels are cast to unsigned short below.
    ASSERT_EQ(back->GetScalarType(), VTK_UNSIGNED_SHORT);
    int dims[3];
    back->GetDimensions(dims);
    EXPECT_EQ(dims[0], 6);
    EXPECT_EQ(dims[1], 5);
    EXPECT_EQ(dims[2], 4);
    const auto *a = static_cast<const unsigned short *>(v.image->GetScalarPointer());
    const auto *b = static_cast<const unsigned short *>(back->GetScalarPointer());
    // 120 is 6 * 5 * 4 voxels. The comparison is with the record's stored image, which is what was
    // exported, not with the generator's values.
    EXPECT_TRUE(std::equal(a, a + 120, b));
    EXPECT_NEAR(back->GetSpacing()[2], 1.0, 1e-6);
    EXPECT_NEAR(back->GetOrigin()[2], 0.0, 1e-6);
    back->Delete();
}

// A DICOM stack carries each slice's place: read back by DCMTK tag by tag, and
// imported again (by both series readers) to the exported volume. The series
// import's step check reads the positions where GDCM writes them for these
// files, in the functional groups: a stack missing a slice is refused.
TEST(ImageSeriesExport, DicomStackCarriesEachSlicesGeometryAndImportsBackEqual)
{
    // The three sizes, like the three spacings, all differ, so any mix-up of axes changes a
    // checked number.
    constexpr int nx = 7, ny = 5, nz = 6;
    const double spacing[3] = {0.8, 0.6, 1.5};
    const double origin[3] = {-122, -122, -80.25};
    zelVolumeData v(1, "vol", "vol");
    // Values span 0..65535, so the import's rescale keeps every one.
    v.setImageData(makeImage<unsigned short>(
        VTK_UNSIGNED_SHORT, nx, ny, nz,
        [](std::int64_t i) { return i == nx * ny * nz - 1 ? 65535 : int(i * 311 % 60000); }, spacing, origin));
    ASSERT_NE(v.image, nullptr);
    const QString dir = qvtest::makeTempDir("dcm-geometry");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(v.exportImageSeries(u8(dir + "/ct.dcm")));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(files(dir).size(), nz);

    std::string seriesUid, studyUid;
    for (int z = 0; z < nz; ++z) {
        SCOPED_TRACE(z);
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(u8(dir + QString("/ct%1.dcm").arg(z + 1, 5, 10, QChar('0'))).c_str()).good());
        // The dataset belongs to the file object, so it may be used only inside this pass of the
        // loop.
        DcmDataset *d = file.getDataset();
        // Tags found at the top level or inside the functional groups.
        const auto text = [d](const DcmTagKey &tag) {
            OFString value;
            // OFTrue makes the search descend into nested sequences. A tag that is not found
            // leaves the text empty.
            d->findAndGetOFStringArray(tag, value, OFTrue);
            return std::string(value.c_str());
        };
        // Splits a multi-valued DICOM text at its backslashes, so 0.6\0.8 gives two numbers. Empty
        // text gives an empty vector, which the size assertions catch before anything is indexed.
        const auto numbers = [&](const DcmTagKey &tag) {
            std::vector<double> out;
            std::stringstream in(text(tag));
            std::string part;
            while (std::getline(in, part, '\\'))
                out.push_back(std::stod(part));
            return out;
        };
        // The SOP class for multi-frame grayscale word secondary capture, used for 16-bit voxels.
        EXPECT_EQ(text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7.3");
        EXPECT_EQ(text(DCM_InstanceNumber), std::to_string(z + 1));
        const std::vector<double> position = numbers(DCM_ImagePositionPatient);
        ASSERT_EQ(position.size(), 3u);
        EXPECT_NEAR(position[0], origin[0], 1e-6);
        EXPECT_NEAR(position[1], origin[1], 1e-6);
        // Positions step by the slice spacing: -80.25, -78.75, -77.25 and so on.
        EXPECT_NEAR(position[2], origin[2] + z * spacing[2], 1e-6);
        // Exact comparison works because 0 and 1 have exact binary values.
        EXPECT_EQ(numbers(DCM_ImageOrientationPatient), std::vector<double>({1, 0, 0, 0, 1, 0}));
        const std::vector<double> pixelSpacing = numbers(DCM_PixelSpacing);
        ASSERT_EQ(pixelSpacing.size(), 2u);
        EXPECT_NEAR(pixelSpacing[0], spacing[1], 1e-6); // rows first
        EXPECT_NEAR(pixelSpacing[1], spacing[0], 1e-6);
        const std::vector<double> thickness = numbers(DCM_SliceThickness);
        ASSERT_EQ(thickness.size(), 1u);
        EXPECT_NEAR(thickness[0], spacing[2], 1e-6);
        // One series of one study, as before.
        if (z == 0) {
            // The first slice sets the identifiers that the later slices must repeat; with
            // differing ones the stack would no longer be a single series.
            seriesUid = text(DCM_SeriesInstanceUID);
            studyUid = text(DCM_StudyInstanceUID);
            EXPECT_FALSE(seriesUid.empty());
        }
        EXPECT_EQ(text(DCM_SeriesInstanceUID), seriesUid);
        EXPECT_EQ(text(DCM_StudyInstanceUID), studyUid);
    }

    // Both import paths must give the same grid and voxels from the same folder.
    for (const TVX::zelSeriesReader reader : {TVX::zelSeriesReader::Parallel, TVX::zelSeriesReader::ItkSeriesReader}) {
        SCOPED_TRACE(int(reader));
        std::map<std::string, std::string> meta;
        std::string problem;
        testing::internal::CaptureStdout();
        vtkImageData *back = TVX::readImageSeries(meta, u8(dir), &problem, reader);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(back, nullptr) << problem;
        int dims[3];
        back->GetDimensions(dims);
        EXPECT_EQ(dims[0], nx);
        EXPECT_EQ(dims[1], ny);
        EXPECT_EQ(dims[2], nz);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back->GetSpacing()[i], spacing[i], 1e-6) << i;
            EXPECT_NEAR(back->GetOrigin()[i], origin[i], 1e-6) << i;
        }
        // The imported image goes through a second record, so its import rescale is part of the
        // comparison. The caller's reference is dropped before the voxels are compared, so the
        // record must not depend on it.
        zelVolumeData again(2, "again", "again");
        again.setImageData(back);
        back->Delete();
        ASSERT_NE(again.image, nullptr);
        const auto *a = static_cast<const unsigned short *>(v.image->GetScalarPointer());
        const auto *b = static_cast<const unsigned short *>(again.image->GetScalarPointer());
        EXPECT_TRUE(std::equal(a, a + nx * ny * nz, b));
    }

    // Without its third slice the stack has a gap the check must see.
    ASSERT_TRUE(QFile::remove(dir + "/ct00003.dcm"));
    std::map<std::string, std::string> meta;
    std::string problem;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // With the third file gone, the positions run -80.25, -78.75, -75.75, a step of 3 where 1.5 is
    // expected.
    vtkImageData *cut = TVX::readImageSeries(meta, u8(dir), &problem);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut, nullptr);
    if (cut)
        cut->Delete();
    // The message names the last file before the gap, so a user can tell which slice to look for.
    EXPECT_EQ(problem, "The series has a gap after the slice file ct00002.dcm!");

    // 8-bit slices (of an 8-bit image) take the Byte class of the same family.
    const QString eight = qvtest::makeTempDir("dcm-geometry-8bit");
    // The 18 voxels run from 0 to 17 * 15 = 255, the full byte range.
    auto bytes = makeImage<unsigned char>(VTK_UNSIGNED_CHAR, 3, 2, 3, [](std::int64_t i) { return int(i * 15); },
                                          spacing, origin);
    testing::internal::CaptureStdout();
    // Written directly from the image without a record, so the voxels are still 8-bit when the
    // DICOM class is chosen.
    ASSERT_TRUE(TVX::writeImageSeries(u8(eight + "/b.dcm"), bytes));
    testing::internal::GetCapturedStdout();
    DcmFileFormat second;
    ASSERT_TRUE(second.loadFile(u8(eight + "/b00002.dcm").c_str()).good());
    OFString sopClass, position;
    second.getDataset()->findAndGetOFStringArray(DCM_SOPClassUID, sopClass, OFTrue);
    second.getDataset()->findAndGetOFStringArray(DCM_ImagePositionPatient, position, OFTrue);
    EXPECT_EQ(std::string(sopClass.c_str()), "1.2.840.10008.5.1.4.1.1.7.2");
    // The second slice lies at -80.25 + 1.5 = -78.75. The raw text is compared, so the number
    // format matters too.
    EXPECT_EQ(std::string(position.c_str()), "-122\\-122\\-78.75");
    testing::internal::CaptureStdout();
    vtkImageData *eightBack = TVX::readImageSeries(meta, u8(eight), &problem);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(eightBack, nullptr) << problem;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(eightBack->GetSpacing()[i], spacing[i], 1e-6) << i;
        EXPECT_NEAR(eightBack->GetOrigin()[i], origin[i], 1e-6) << i;
    }
    eightBack->Delete();
}

// Calls writeImageSeries directly with voxel types other than unsigned short, to show how each is
// converted for the format asked for.
TEST(ImageSeriesExport, SignedAndFloatImagesFollowTheDispatchTable)
{
    const QString dir = qvtest::makeTempDir("dispatch");
    // The 18 values run from -500 to 1200. BMP scales them so that these ends become 0 and 255,
    // while TIFF keeps 1200 as it is.
    auto shorts = makeImage<short>(VTK_SHORT, 3, 3, 2, [](std::int64_t i) { return short(i * 100 - 500); });
    ASSERT_TRUE(TVX::writeImageSeries(u8(dir + "/s.bmp"), shorts));
    EXPECT_EQ(read8(dir + "/s00001.bmp", 0, 0), 0);
    EXPECT_EQ(read8(dir + "/s00002.bmp", 2, 2), 255);
    ASSERT_TRUE(TVX::writeImageSeries(u8(dir + "/s.tif"), shorts));
    EXPECT_EQ(read16(dir + "/s00002.tif", 2, 2), 1200);
    auto floats = makeImage<float>(VTK_FLOAT, 2, 2, 1, [](std::int64_t i) { return float(i) * 1.5f; });
    ASSERT_TRUE(TVX::writeImageSeries(u8(dir + "/f.png"), floats));
    // The last voxel is 3 * 1.5 = 4.5 and is stored as 4: floats lose their fraction and are not
    // scaled to the 16-bit range.
    EXPECT_EQ(read16(dir + "/f00001.png", 1, 1), 4);
    auto ints = makeImage<int>(VTK_INT, 2, 2, 1, [](std::int64_t i) { return int(i); });
    // int voxels, an empty path and a null image must each be refused with false.
    EXPECT_FALSE(TVX::writeImageSeries(u8(dir + "/i.png"), ints));
    EXPECT_FALSE(TVX::writeImageSeries("", shorts));
    EXPECT_FALSE(TVX::writeImageSeries(u8(dir + "/n.png"), nullptr));
}
