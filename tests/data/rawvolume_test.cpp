/*
 * Checks the raw volume reader by writing small files of known bytes and comparing what comes
 * back: voxels, scalar type, grid, the text on stderr or a null result. voxelValue is the single
 * source for the type test: rawBytes encodes it and the checker made by row computes it again, so
 * no expected buffer is kept. readFile passes a path to readRawVolume and take puts the result
 * under a smart pointer. The RawVolume fixture supplies the folder and resets the memory override
 * that one test sets. The last test compares against VTK's MetaImage reader.
 */
#include "data/zelrawvolumereader.h"
#include "data/zelvolumedata.h"
#include "platform/zelmemory.h"
#include "testsupport.h"
#include "volumetestutil.h"

#include <vtkImageData.h>
#include <vtkMetaImageReader.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using TVX::readRawVolume;

namespace {

// Three different sizes, so swapped axes show in the dimension checks. Together they give 5 * 4 *
// 3 = 60 voxels.
const int NX = 5, NY = 4, NZ = 3;
const double SPACING[3] = {0.5, 1.25, 2.0};
const double ORIGIN[3] = {0.0, 0.0, 0.0};
// 62 is not a multiple of 4 or 8, so the wider voxels start at an unaligned file offset. With
// doubles the file is 62 + 60 * 8 = 542 bytes.
const int HEADER = 62;

// Voxel i of the fixtures: covers negatives for the signed types and the top of the
// unsigned ranges, so a wrap or a wrong width shows.
template <class T>
T voxelValue(int i)
{
    // The floating-point test must come first because std::is_signed is also true for float and
    // double. Multiples of 0.25 in this small range are exact in both types, so the checker can
    // compare with plain inequality; i = 59 gives 68.25.
    if constexpr (std::is_floating_point<T>::value)
        return T(i * 1.5 - 20.25);
    else if constexpr (std::is_signed<T>::value)
        return T(i % 2 ? -(i * 3) : i * 2);
    else
        return T(std::numeric_limits<T>::max() - T(i * 7));
}

// Header of junk, then the voxels X fastest, each in the requested byte order.
template <class T>
QByteArray rawBytes(bool littleEndian, int header, int count)
{
    QByteArray bytes(header, '\0');
    // The header bytes are never zero: i stays below 62 and so changes only the low six bits of
    // 0xA5. A reader that starts too early picks up this junk instead of plausible zeros.
    for (int i = 0; i < header; ++i)
        bytes[i] = char(0xA5 ^ i);
    for (int i = 0; i < count; ++i) {
        const T v = voxelValue<T>(i);
        char b[sizeof(T)];
        // memcpy gives the host's byte order, so reversing only for big endian presumes a little
        // endian host.
        std::memcpy(b, &v, sizeof(T));
        if (!littleEndian)
            std::reverse(b, b + sizeof(T));
        bytes.append(b, int(sizeof(T)));
    }
    return bytes;
}

// One voxel type with its template argument erased, so that a plain loop can run over all of them.
// make and check are instantiated for the same T and must agree on voxelValue.
struct TypeRow
{
    const char *text;
    int vtkType;
    int bytes;
    std::function<QByteArray(bool, int, int)> make;
    std::function<bool(vtkImageData *, int, std::string &)> check;
};

template <class T>
TypeRow row(const char *text, int vtkType)
{
    return {text, vtkType, int(sizeof(T)), &rawBytes<T>,
            [](vtkImageData *image, int count, std::string &why) {
                // The cast trusts that the image really holds T. The scalar type is compared
                // before this runs, but with an EXPECT that does not stop the test, so a wrong
                // type is reported there first.
                const T *p = static_cast<const T *>(image->GetScalarPointer());
                for (int i = 0; i < count; ++i)
                    if (p[i] != voxelValue<T>(i)) {
                        why = "voxel " + std::to_string(i) + " is " + std::to_string(double(p[i])) + ", wrote "
                            + std::to_string(double(voxelValue<T>(i)));
                        return false;
                    }
                return true;
            }};
}

// Built on the first call and kept for the run. The texts are the exact names the reader accepts;
// the comparison is case-sensitive, as the refusal test shows.
const std::vector<TypeRow> &typeRows()
{
    static const std::vector<TypeRow> rows = {
        row<char>("Signed 8bit", VTK_CHAR),
        row<unsigned char>("Unsigned 8bit", VTK_UNSIGNED_CHAR),
        row<short>("Signed 16bit", VTK_SHORT),
        row<unsigned short>("Unsigned 16bit", VTK_UNSIGNED_SHORT),
        row<int>("Signed 32bit", VTK_INT),
        row<unsigned int>("Unsigned 32bit", VTK_UNSIGNED_INT),
        row<float>("Float 32bit", VTK_FLOAT),
        row<double>("Double 64bit", VTK_DOUBLE),
    };
    return rows;
}

// Adopts the reference that the reader returns to its caller without adding another, so the image
// is freed with the last smart pointer. A null result stays a null pointer, which lets tests
// assert on it directly.
vtkSmartPointer<vtkImageData> take(vtkImageData *image)
{
    vtkSmartPointer<vtkImageData> held;
    held.TakeReference(image);
    return held;
}

vtkSmartPointer<vtkImageData> readFile(const QString &path, const std::string &type, const int dims[3],
                                       int header = 0, int components = 1, bool littleEndian = true)
{
    return take(readRawVolume(voltest::u8(path), type, dims, SPACING, ORIGIN, header, components, littleEndian,
                              false));
}

class RawVolume : public ::testing::Test
{
protected:
    void SetUp() override { dir = qvtest::makeTempDir("raw"); }
    // Runs even after a failed ASSERT, so the limit that the memory test leaves at 1 GiB cannot
    // make a later test's read fail.
    void TearDown() override { TVX::setPhysicalMemoryBytesOverride(0); }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir + "/" + name;
        EXPECT_TRUE(voltest::writeBytes(path, bytes));
        return path;
    }
    QString dir;
};

} // namespace

TEST_F(RawVolume, EveryTypeAndByteOrderGivesTheWrittenVoxelsAfterTheHeader)
{
    const int dims[3] = {NX, NY, NZ};
    const int count = NX * NY * NZ;
    for (const TypeRow &r : typeRows()) {
        EXPECT_EQ(TVX::zelRawVoxelBytes(r.text), r.bytes) << r.text;
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::string(r.text) + (little ? " little" : " big") + " endian");
            // The same name is written again for each type and byte order, so every read must
            // follow its own write.
            const QString path = file("v.raw", r.make(little, HEADER, count));
            auto image = readFile(path, r.text, dims, HEADER, 1, little);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->GetScalarType(), r.vtkType);
            EXPECT_EQ(image->GetNumberOfScalarComponents(), 1);
            int d[3];
            image->GetDimensions(d);
            EXPECT_EQ(d[0], NX);
            EXPECT_EQ(d[1], NY);
            EXPECT_EQ(d[2], NZ);
            for (int i = 0; i < 3; ++i) {
                EXPECT_DOUBLE_EQ(image->GetSpacing()[i], SPACING[i]);
                EXPECT_DOUBLE_EQ(image->GetOrigin()[i], 0.0);
            }
            std::string why;
            EXPECT_TRUE(r.check(image, count, why)) << why;
        }
    }
}

TEST_F(RawVolume, BigEndianSwapsTheBytesOfALittleEndianFile)
{
    // 0x0102 stored little endian reads as 0x0201 when declared big endian.
    const QByteArray bytes("\x02\x01\x04\x03", 4);
    const int dims[3] = {2, 1, 1};
    const QString path = file("swap.raw", bytes);
    auto little = readFile(path, "Unsigned 16bit", dims, 0, 1, true);
    auto big = readFile(path, "Unsigned 16bit", dims, 0, 1, false);
    ASSERT_TRUE(little && big);
    const auto *l = static_cast<unsigned short *>(little->GetScalarPointer());
    const auto *b = static_cast<unsigned short *>(big->GetScalarPointer());
    EXPECT_EQ(l[0], 0x0102);
    EXPECT_EQ(l[1], 0x0304);
    EXPECT_EQ(b[0], 0x0201);
    EXPECT_EQ(b[1], 0x0403);
}

TEST_F(RawVolume, SignedShortsArriveSignedAndTheRecordMapsTheMinimumToZero)
{
    // CT-like values: the minimum must not wrap above the maximum.
    const short values[4] = {-1024, -1, 0, 3071};
    const QString path = file("ct.raw", QByteArray(reinterpret_cast<const char *>(values), sizeof values));
    const int dims[3] = {2, 2, 1};
    auto image = readFile(path, "Signed 16bit", dims);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetScalarType(), VTK_SHORT);
    EXPECT_EQ(static_cast<short *>(image->GetScalarPointer())[0], -1024);

    TVX::zelVolumeData record(0, "ct.raw", voltest::u8(path));
    record.setImageData(image);
    ASSERT_TRUE(record.image);
    ASSERT_TRUE(record.ushortVoxels);
    EXPECT_EQ(record.ushortVoxels[0], 0);
    EXPECT_EQ(record.ushortVoxels[3], 65535);
    EXPECT_GT(record.ushortVoxels[2], record.ushortVoxels[1]);
}

TEST_F(RawVolume, ComponentsAreTurnedIntoOneScalar)
{
    // Equal components (a grey RGB voxel) keep their value through the conversion.
    QByteArray bytes;
    // The largest value is 7 * 30 = 210, which is negative as a signed char but the same byte when
    // read as unsigned. The tolerance of 1 below leaves room for rounding in the weighted sum.
    for (int i = 0; i < 8; ++i)
        bytes.append(QByteArray(3, char(i * 30)));
    const QString path = file("rgb.raw", bytes);
    const int dims[3] = {2, 2, 2};
    auto image = readFile(path, "Unsigned 8bit", dims, 0, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetNumberOfScalarComponents(), 1);
    const auto *p = static_cast<unsigned char *>(image->GetScalarPointer());
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(p[i], i * 30, 1) << i;
}

// Four components are luminance times alpha: for 32-bit voxels of large values
// that product is folded in double precision, outside the voxel type's range.
TEST_F(RawVolume, ComponentProductsBeyondTheVoxelTypeAreFoldedInDouble)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c) {
            // The products run from 1e12 to 6.4e13, while a signed 32-bit voxel ends near 2.1e9.
            // Double is therefore the expected output type.
            const qint32 v = 1000000 * (i + 1);
            bytes.append(reinterpret_cast<const char *>(&v), 4);
        }
    const QString path = file("rgba.raw", bytes);
    const int dims[3] = {2, 2, 2};
    auto image = readFile(path, "Signed 32bit", dims, 0, 4);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetScalarType(), VTK_DOUBLE);
    EXPECT_EQ(image->GetNumberOfScalarComponents(), 1);
    const auto *p = static_cast<double *>(image->GetScalarPointer());
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(p[i], 1e12 * (i + 1) * (i + 1), 1e6) << i;
    // Three components stay an average in the voxel type.
    EXPECT_EQ(readFile(file("rgb32.raw", bytes.left(8 * 12)), "Signed 32bit", dims, 0, 3)->GetScalarType(), VTK_INT);
}

TEST_F(RawVolume, RefusalsAndFailuresGiveNullWithTheirMessages)
{
    const int dims[3] = {4, 4, 4};
    // 4 * 4 * 4 voxels of one byte need exactly 64 bytes. That makes 63 bytes, or 64 bytes with a
    // header of 1, the smallest possible shortfall.
    const QString full = file("full.raw", QByteArray(64, '\x07'));
    const QString shortFile = file("short.raw", QByteArray(63, '\x07'));
    const int zeroY[3] = {4, 0, 4};
    // 40000 * 40000 is 1.6e9, which still fits a signed 32-bit int, so this case is about the file
    // size and not about a wrapped product.
    const int far[3] = {40000, 40000, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nanSpacing[3] = {1.0, nan, 1.0};
    struct Case
    {
        const char *what;
        QString path;
        std::string type;
        const int *dims;
        int header;
        const char *stderrStart; // nullptr: nothing on stderr
        // Rows that leave this out get the ordinary spacing; only the not-a-number row sets its
        // own.
        const double *spacing = SPACING;
    } cases[] = {
        {"missing path", dir + "/absent.raw", "Unsigned 8bit", dims, 0, nullptr},
        {"empty path", QString(), "Unsigned 8bit", dims, 0, nullptr},
        {"unknown type", full, "Unsigned 12bit", dims, 0, "Unknown data type!\n"},
        {"type compared case-sensitively", full, "unsigned 8bit", dims, 0, "Unknown data type!\n"},
        {"file one byte short", shortFile, "Unsigned 8bit", dims, 0, "Error in Raw Data Reading: "},
        {"header pushes the data past the end", full, "Unsigned 8bit", dims, 1, "Error in Raw Data Reading: "},
        {"a folder", dir, "Unsigned 8bit", dims, 0, "Error in Raw Data Reading: "},
        {"zero dimension", full, "Unsigned 8bit", zeroY, 0, "Error in Raw Data Reading: "},
        {"far more voxels than the file holds", full, "Unsigned 8bit", far, 0, "Error in Raw Data Reading: "},
        {"spacing not a number", full, "Unsigned 8bit", dims, 0, "Error in Raw Data Reading: ", nanSpacing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        // Calls the reader directly because readFile fixes the spacing. The raw pointer is owned
        // here, hence the Delete below if an image comes back against expectation.
        vtkImageData *image = readRawVolume(voltest::u8(c.path), c.type, c.dims, c.spacing, ORIGIN, c.header, 1,
                                            true, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        if (image)
            image->Delete();
        // rfind with position 0 can match only at the start, so this tests for a prefix. The rest
        // of the message is left open.
        if (c.stderrStart)
            EXPECT_EQ(err.rfind(c.stderrStart, 0), 0u) << err;
        else
            EXPECT_EQ(err, "");
    }
    // The full file itself reads.
    EXPECT_TRUE(readFile(full, "Unsigned 8bit", dims));
}

TEST_F(RawVolume, VolumesBeyondPhysicalMemoryAreRefusedBeforeReading)
{
    // 16 x 16 x 16 floats: 16 KiB of voxels plus 8 KiB for the 16-bit copy.
    const int dims[3] = {16, 16, 16};
    const QString path = file("f.raw", QByteArray(16 * 16 * 16 * 4, '\0'));
    // 4096 voxels * 6 bytes = 24576. A limit of exactly that passes and one byte less is refused,
    // which pins the comparison at its boundary.
    const qint64 needed = 16 * 16 * 16 * (4 + 2);

    TVX::setPhysicalMemoryBytesOverride(needed);
    EXPECT_TRUE(readFile(path, "Float 32bit", dims));

    TVX::setPhysicalMemoryBytesOverride(needed - 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readFile(path, "Float 32bit", dims));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("physical memory"), std::string::npos);

    // Counts past 32 bits (65536 x 65536 wraps to 0 in int arithmetic) and the
    // dialog's largest volume are refused from their figures alone: the small file
    // would fail the read with another message.
    TVX::setPhysicalMemoryBytesOverride(qint64(1) << 30);
    const int wraps[3] = {65536, 65536, 1};
    const int largest[3] = {99999, 99999, 99999};
    // With three double components a voxel takes 24 bytes before the 16-bit copy, so even the
    // smaller case needs about 103 GB against the 1 GiB limit.
    for (const int *d : {wraps, largest}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readFile(path, "Double 64bit", d, 0, 3));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("physical memory"), std::string::npos);
    }
}

TEST_F(RawVolume, ReadsTheVoxelsOfAMetaImageDataFileWrittenByAnotherTool)
{
    const QString root = qvtest::debPackageRoot("insighttoolkit5-examples");
    // A missing package fails the test on CI but only skips it elsewhere, so the comparison cannot
    // silently drop out of the CI runs.
    if (root.isEmpty()) {
        if (qvtest::onCi())
            FAIL() << "insighttoolkit5-examples could not be had";
        GTEST_SKIP() << "insighttoolkit5-examples not available";
    }
    // A 181 x 217 x 3 unsigned 8-bit volume whose header lives in a separate .mha.
    const QString data = root + "/usr/share/doc/insighttoolkit5-examples/examples/Data/";
    const int dims[3] = {181, 217, 3};
    auto raw = readFile(data + "BrainProtonDensity3Slices.raw", "Unsigned 8bit", dims);
    ASSERT_TRUE(raw);

    vtkNew<vtkMetaImageReader> reference;
    reference->SetFileName(voltest::u8(data + "BrainProtonDensity3Slices.mha").c_str());
    reference->Update();
    vtkImageData *expected = reference->GetOutput();
    // Size and type are asserted before memcmp, which reads 181 * 217 * 3 = 117831 bytes and
    // relies on one byte per voxel.
    ASSERT_EQ(expected->GetNumberOfPoints(), 181 * 217 * 3);
    ASSERT_EQ(expected->GetScalarType(), VTK_UNSIGNED_CHAR);
    EXPECT_EQ(std::memcmp(raw->GetScalarPointer(), expected->GetScalarPointer(), 181 * 217 * 3), 0);
    // Two constant buffers would also compare equal, so the data must be shown to vary.
    double range[2];
    raw->GetScalarRange(range);
    EXPECT_GT(range[1], range[0]);
}
