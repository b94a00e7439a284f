// Reading and writing the single-file volume formats, with fixtures written by hand
// or by ITK's own writers.
#include "data/zelitkfactories.h"
#include "data/zellsmreader.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"
#include "platform/zelmemory.h"
#include "testsupport.h"
#include "quietlibraries.h"
#include "volumetestutil.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <vtkDataArray.h>
#include <vtkImageAccumulate.h>
#include <vtkImageData.h>
#include <vtkObject.h>
#include <vtkPointData.h>
#include <vtkXMLImageDataReader.h>
#include <itkObject.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <tuple>

using TVX::zelVolumeData;
using voltest::readBytes;
using voltest::u8;
using voltest::writeBytes;

namespace {

constexpr int NX = 5, NY = 4, NZ = 3, N = NX * NY * NZ;
const double kSpacing[3] = {0.5, 0.75, 2.0};
const double kOrigin[3] = {-10.0, 20.0, 5.0};

short ramp(int i)
{
    return short(-1024 + i * 4095 / (N - 1));
}

unsigned short expected16(int i)
{
    return (unsigned short)(std::trunc((ramp(i) + 1024.0) * (65535.0 / 4095.0)));
}

QByteArray rampBytes()
{
    QByteArray raw(N * 2, 0);
    for (int i = 0; i < N; ++i) {
        const short v = ramp(i);
        std::memcpy(raw.data() + 2 * i, &v, 2);
    }
    return raw;
}

const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

QByteArray metaHeader(const QString &dims, const QString &dataFile)
{
    return QString("ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                   "CompressedData = False\nOffset = -10 20 5\nElementSpacing = 0.5 0.75 2\n"
                   "DimSize = %1\nElementType = MET_SHORT\nElementDataFile = %2\n")
        .arg(dims, dataFile)
        .toUtf8();
}

QByteArray nrrdHeader(const QString &sizes, const QString &dataFile)
{
    QString h = QString("NRRD0004\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: %1\n"
                        "space directions: (0.5,0,0) (0,0.75,0) (0,0,2)\nspace origin: (-10,20,5)\n"
                        "endian: little\nencoding: raw\n")
                    .arg(sizes);
    if (!dataFile.isEmpty())
        h += "data file: " + dataFile + "\n";
    return (h + "\n").toUtf8();
}

QByteArray vtiText(const QString &extent, int values)
{
    QString data;
    for (int i = 0; i < values; ++i)
        data += QString::number(ramp(i % N)) + " ";
    return QString("<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                   "  <ImageData WholeExtent=\"%1\" Origin=\"-10 20 5\" Spacing=\"0.5 0.75 2\">\n"
                   "    <Piece Extent=\"%1\">\n      <PointData Scalars=\"ramp\">\n"
                   "        <DataArray type=\"Int16\" Name=\"ramp\" format=\"ascii\">%2</DataArray>\n"
                   "      </PointData>\n      <CellData>\n      </CellData>\n    </Piece>\n  </ImageData>\n</VTKFile>\n")
        .arg(extent, data)
        .toUtf8();
}

// Hand-packed Analyze 7.5 header (little endian, signed 16-bit).
QByteArray analyzeHeader(short nx, short ny, short nz)
{
    QByteArray h(348, 0);
    auto put32 = [&](int at, qint32 v) { std::memcpy(h.data() + at, &v, 4); };
    auto put16 = [&](int at, qint16 v) { std::memcpy(h.data() + at, &v, 2); };
    auto putF = [&](int at, float v) { std::memcpy(h.data() + at, &v, 4); };
    put32(0, 348);
    put32(32, 16384);
    h[38] = 'r';
    const qint16 dim[8] = {4, nx, ny, nz, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        put16(40 + 2 * i, dim[i]);
    put16(70, 4);  // DT_SIGNED_SHORT
    put16(72, 16); // bitpix
    const float pixdim[8] = {0.0f, 0.5f, 0.75f, 2.0f, 1.0f, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        putF(76 + 4 * i, pixdim[i]);
    putF(108, 0.0f);
    put32(140, 3071);
    put32(144, -1024);
    return h;
}

template <class T>
void writeWithItk(const QString &path, std::function<T(int)> value)
{
    using Image = itk::Image<T, 3>;
    auto image = Image::New();
    typename Image::SizeType size = {{NX, NY, NZ}};
    image->SetRegions(size);
    image->SetSpacing(kSpacing);
    image->SetOrigin(kOrigin);
    image->Allocate();
    for (int i = 0; i < N; ++i)
        image->GetBufferPointer()[i] = value(i);
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetFileName(u8(path));
    writer->SetInput(image);
    writer->Update();
}

struct Fixture
{
    QString main;     // the file the record reads
    QString data;     // where the voxels are (the main file when local)
    qint64 dataStart; // first voxel byte in `data`
    bool hasOrigin;
};

// Writes the 5x4x3 ramp in `ext` into `dir` under the stem.
Fixture writeRamp(const QString &dir, const QString &stem, const QString &ext)
{
    const QString main = dir + "/" + stem + ext;
    const QByteArray raw = rampBytes();
    if (ext == ".mha") {
        const QByteArray h = metaHeader("5 4 3", "LOCAL");
        writeBytes(main, h + raw);
        return {main, main, h.size(), true};
    }
    if (ext == ".mhd") {
        writeBytes(main, metaHeader("5 4 3", stem + ".raw"));
        writeBytes(dir + "/" + stem + ".raw", raw);
        return {main, dir + "/" + stem + ".raw", 0, true};
    }
    if (ext == ".nrrd") {
        const QByteArray h = nrrdHeader("5 4 3", "");
        writeBytes(main, h + raw);
        return {main, main, h.size(), true};
    }
    if (ext == ".nhdr") {
        writeBytes(main, nrrdHeader("5 4 3", stem + "_data.raw"));
        writeBytes(dir + "/" + stem + "_data.raw", raw);
        return {main, dir + "/" + stem + "_data.raw", 0, true};
    }
    if (ext == ".vti") {
        writeBytes(main, vtiText("0 4 0 3 0 2", N));
        return {main, main, 0, true};
    }
    if (ext == ".hdr") {
        writeBytes(main, analyzeHeader(NX, NY, NZ));
        writeBytes(dir + "/" + stem + ".img", raw);
        return {main, dir + "/" + stem + ".img", 0, false};
    }
    if (ext == ".gipl") {
        writeWithItk<short>(main, ramp);
        return {main, main, 256, true};
    }
    if (ext == ".lsm") {
        writeWithItk<unsigned short>(main, [](int i) { return (unsigned short)(ramp(i) + 1024); });
        // ITK stores the spacing as given; a microscope stores metres.
        std::string why;
        EXPECT_TRUE(TVX::zelLsmStoreVoxelSizes(u8(main), kSpacing, why)) << why;
        return {main, main, 0, false};
    }
    ADD_FAILURE() << "no fixture for " << u8(ext);
    return {};
}

const char *const kReadExtensions[] = {".mha", ".mhd", ".nrrd", ".nhdr", ".vti", ".hdr", ".gipl", ".lsm"};

void expectRamp(const zelVolumeData &v, bool hasOrigin, const std::string &what)
{
    ASSERT_NE(v.image, nullptr) << what;
    EXPECT_EQ(v.dimensions[0], NX) << what;
    EXPECT_EQ(v.dimensions[1], NY) << what;
    EXPECT_EQ(v.dimensions[2], NZ) << what;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(v.spacing[i], kSpacing[i], 1e-6) << what << " axis " << i;
        EXPECT_NEAR(v.origin[i], hasOrigin ? kOrigin[i] : 0.0, 1e-6) << what << " axis " << i;
    }
    const auto *p = static_cast<const unsigned short *>(v.image->GetScalarPointer());
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(p[i], expected16(i)) << what << " voxel " << i;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[N - 1], 65535);
}

// Through the file service: the worker fails, the reader refuses the file, or it
// gives the ramp voxel for voxel; never another image.
void expectFailureOrRamp(const QString &path, const std::string &what)
{
    TVX::zelFileService::instance().setWallClockLimitMs(3000); // endless loops end at the limit
    TVX::zelFsOutcome outcome;
    vtkSmartPointer<vtkImageData> image = TVX::zelFsReadVolumeFile(u8(path), outcome);
    TVX::zelFileService::instance().setWallClockLimitMs(0);
    if (!image)
        return;
    ASSERT_EQ(image->GetNumberOfPoints(), N) << what;
    ASSERT_EQ(image->GetScalarType(), VTK_SHORT) << what;
    const auto *voxels = static_cast<const short *>(image->GetScalarPointer());
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(voxels[i], ramp(i)) << what << " voxel " << i;
}

std::vector<unsigned short> ushortRamp()
{
    std::vector<unsigned short> v(N);
    for (int i = 0; i < N; ++i)
        v[i] = (unsigned short)(std::int64_t(i) * 65535 / (N - 1));
    return v;
}

// A record whose stored voxels are exactly ushortRamp() (0..65535 maps onto itself).
void loadUshortRamp(zelVolumeData &v)
{
    const auto values = ushortRamp();
    v.setImageData(voltest::makeImage<unsigned short>(VTK_UNSIGNED_SHORT, NX, NY, NZ,
                                                       [&](std::int64_t i) { return values[size_t(i)]; },
                                                       kSpacing, kOrigin));
    ASSERT_NE(v.image, nullptr);
}

} // namespace

TEST(VolumeFiles, ReadsEveryFormatInItsOwnVoxelType)
{
    const QString dir = qvtest::makeTempDir("read-table");
    for (const char *ext : kReadExtensions) {
        const Fixture f = writeRamp(dir, "ramp", ext);
        zelVolumeData v(1, "ramp", u8(f.main));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << ext << ": " << err;
        EXPECT_EQ(err, "") << ext;
        expectRamp(v, f.hasOrigin, ext);
        EXPECT_EQ(v.histogram->GetOutput()->GetNumberOfPoints(), 1001) << ext;
    }
}

TEST(VolumeFiles, ExtensionIsLowerCasedAndPathsAreUtf8WithBackslashAsACharacter)
{
    const QString dir = qvtest::makeTempDir(QString::fromUtf8("Schädel ü"));
    const Fixture upper = writeRamp(dir, "scan", ".mha");
    QFile::rename(upper.main, dir + "/scan.MHD");
    zelVolumeData a(1, "scan", u8(dir + "/scan.MHD"));
    EXPECT_TRUE(a.readFile());
    expectRamp(a, true, "scan.MHD");

    const Fixture slashed = writeRamp(dir, "a\\b", ".nrrd");
    ASSERT_TRUE(QFileInfo(dir + "/a\\b.nrrd").isFile());
    zelVolumeData b(2, "a\\b", u8(slashed.main));
    EXPECT_TRUE(b.readFile());
    expectRamp(b, true, "a\\b.nrrd");
}

TEST(VolumeFiles, NiftiNamesAndUnknownExtensionsGiveFalseSilently)
{
    const QString dir = qvtest::makeTempDir("nifti");
    writeBytes(dir + "/brain.nii", QByteArray(400, 0));
    writeBytes(dir + "/brain.nii.gz", QByteArray(400, 0));
    for (const char *name : {"brain.nii", "brain.nii.gz", "noextension", "volume.raw"}) {
        zelVolumeData v(1, name, u8(dir + "/" + name));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(v.readFile()) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(v.image, nullptr);
    }
}

TEST(VolumeFiles, BadFilesFailQuicklyWithoutAnImage)
{
    enum Damage {
        Missing,
        Empty,
        Garbage,
        HalfData,
        HugeHeader,
        MissingData,
        HugeBlockCount,
        DamagedPng,
        NonFiniteSpacing, // ITK inverts direction x spacing and aborts on NaN or infinity
        ZeroSpacing,
        NanAffine,        // a NIfTI sform row: ITK orthonormalises it while reading the header
        NanAffineNoSize,  // the same with a wrong header size, which niftilib overlooks
        NanAffineMagic2,  // the same under the magic "ni2", which niftilib takes too
        NanAffine540,     // a NaN in the doubles of a 540-byte header
        HugeAffine,       // 2^127 in the rotation: ITK's SVD of it overflows and never ends
        HugeAffineOffset, // and in the offset
        NegativeNDims,    // metaio reads arrays of that many values for ever
        LongFieldName,    // metaio copies a name into 255 bytes
        LongComment,      // and a comment into 255 more
        LongValue,        // a name metaio may find inside a value, reading values across lines
        PresetDictionary, // metaio inflates for ever when zlib asks for a dictionary
        PresetDictionaryAfterColon, // the same after "ElementDataFile := LOCAL", metaio's field too
        PresetDictionaryPastFirstRead, // and with that field across the first 64 KiB of the header
        Voxels2To48,      // 65536^3 voxels: no int64 overflows, no memory holds them
        OverflowingSizes, // sizes whose product passes 64 bits
    };
    struct Row
    {
        const char *ext;
        Damage damage;
        bool message;                // "Error in file reading: " expected
        const char *text = nullptr;  // and this in it
        // The library aborts, loops or allocates without end on it: read through
        // the file service, whose worker fails.
        bool worker = false;
        // The Information line the refusal gives (ECMAScript, whole), through the
        // service as in the note; null: none is asked for.
        const char *line = nullptr;
    };
    const char *const shortLine = "the voxel data of ramp\\.[a-z]+ is shorter than its header says";
    const char *const memoryLine = "ramp\\.[a-z]+ describes [0-9]+ voxels, more than this computer's memory holds";
    std::vector<Row> rows;
    for (const char *ext : kReadExtensions) {
        const bool vtk = std::strcmp(ext, ".vti") == 0 || std::strcmp(ext, ".mha") == 0 || std::strcmp(ext, ".mhd") == 0;
        rows.push_back({ext, Missing, vtk});
        rows.push_back({ext, Empty, vtk});
        rows.push_back({ext, Garbage, false});
        const bool itsOwnCheck = std::strcmp(ext, ".vti") != 0 && std::strcmp(ext, ".lsm") != 0;
        rows.push_back({ext, HalfData, std::strcmp(ext, ".lsm") != 0, nullptr, false, itsOwnCheck ? shortLine : nullptr});
        if (std::strcmp(ext, ".lsm") != 0)
            rows.push_back({ext, HugeHeader, true, nullptr, false, memoryLine});
    }
    for (const char *ext : {".mha", ".nrrd"})
        rows.push_back({ext, Voxels2To48, true, nullptr, false,
                        "ramp\\.[a-z]+ describes 281474976710656 voxels, more than this computer's memory holds"});
    // (teem refuses such NRRD sizes itself, inside ITK's header read.)
    rows.push_back({".mha", OverflowingSizes, true, nullptr, false, "ramp\\.mha describes sizes whose product overflows"});
    rows.push_back({".mhd", MissingData, true});
    rows.push_back({".hdr", MissingData, true});
    rows.push_back({".nhdr", MissingData, true});
    rows.push_back({".vti", HugeBlockCount, false, nullptr, true});
    // ITK picks its reader by the bytes: PNG bytes under these names reach libpng.
    for (const char *ext : {".nrrd", ".hdr", ".gipl"})
        rows.push_back({ext, DamagedPng, false, nullptr, true});
    // The text headers' readers (VTK, metaio, teem) take no NaN or infinity.
    for (const char *ext : {".gipl", ".lsm"})
        rows.push_back({ext, NonFiniteSpacing, true, "is not finite and positive"});
    rows.push_back({".hdr", NonFiniteSpacing, false, nullptr, true});
    for (const char *ext : {".mha", ".vti"})
        rows.push_back({ext, ZeroSpacing, true, "the voxel spacing 0.5 0 2 is not finite and positive"});
    rows.push_back({".hdr", NanAffine, false, nullptr, true});
    rows.push_back({".hdr", NanAffineNoSize, false, nullptr, true});
    rows.push_back({".hdr", NanAffineMagic2, false, nullptr, true});
    rows.push_back({".hdr", NanAffine540, false, nullptr, true});
    rows.push_back({".hdr", HugeAffine, false, nullptr, true});
    rows.push_back({".hdr", HugeAffineOffset, false, nullptr, true});
    for (const char *ext : {".mha", ".mhd"})
        rows.push_back({ext, NegativeNDims, false, nullptr, true});
    for (const char *ext : {".mha", ".mhd"}) {
        rows.push_back({ext, LongFieldName, true, "not a readable MetaImage header"});
        rows.push_back({ext, LongComment, true, "not a readable MetaImage header"});
        rows.push_back({ext, LongValue, true, "not a readable MetaImage header"});
        rows.push_back({ext, PresetDictionary, false, nullptr, true});
    }
    rows.push_back({".mha", PresetDictionaryAfterColon, false, nullptr, true});
    rows.push_back({".mha", PresetDictionaryPastFirstRead, false, nullptr, true});

    std::mt19937 rng(3);
    int n = 0;
    for (const Row &r : rows) {
        const QString dir = qvtest::makeTempDir(QString("bad-%1").arg(n++));
        Fixture f = writeRamp(dir, "ramp", r.ext);
        const QString ext = r.ext;
        switch (r.damage) {
        case Missing:
            QFile::remove(f.main);
            break;
        case Empty:
            writeBytes(f.main, {});
            break;
        case Garbage: {
            QByteArray junk(4096, 0);
            for (char &c : junk)
                c = char(rng());
            writeBytes(f.main, junk);
            break;
        }
        case HalfData: {
            QByteArray bytes = readBytes(f.data);
            const qint64 keep = ext == ".vti" || ext == ".lsm" ? bytes.size() / 2 : f.dataStart + N; // N of 2N bytes
            bytes.truncate(int(keep));
            writeBytes(f.data, bytes);
            break;
        }
        case HugeHeader:
            if (ext == ".mha")
                writeBytes(f.main, metaHeader("100000 100000 100000", "LOCAL") + rampBytes());
            else if (ext == ".mhd")
                writeBytes(f.main, metaHeader("100000 100000 100000", "ramp.raw"));
            else if (ext == ".nrrd")
                writeBytes(f.main, nrrdHeader("100000 100000 100000", "") + rampBytes());
            else if (ext == ".nhdr")
                writeBytes(f.main, nrrdHeader("100000 100000 100000", "ramp_data.raw"));
            else if (ext == ".vti")
                writeBytes(f.main, vtiText("0 99999 0 99999 0 99999", N));
            else if (ext == ".hdr")
                writeBytes(f.main, analyzeHeader(32767, 32767, 32767));
            else if (ext == ".gipl") {
                QByteArray bytes = readBytes(f.main);
                for (int i = 0; i < 6; ++i)
                    bytes[i] = char(0xff); // three big-endian 65535 dimensions
                writeBytes(f.main, bytes);
            }
            break;
        case Voxels2To48:
        case OverflowingSizes: {
            const QString dims = r.damage == Voxels2To48 ? "65536 65536 65536" : "2147483647 2147483647 2147483647";
            writeBytes(f.main, ext == ".mha" ? metaHeader(dims, "LOCAL") + rampBytes() : nrrdHeader(dims, "") + rampBytes());
            break;
        }
        case MissingData:
            QFile::remove(f.data);
            break;
        case DamagedPng:
            // The signature, then a chunk whose type is no letters.
            writeBytes(f.main, QByteArray("\x89PNG\r\n\x1a\n\x08\x58\xff\xff\xff\0\0\0", 16) + QByteArray(60, '1'));
            break;
        case NonFiniteSpacing:
        case ZeroSpacing: {
            QByteArray bytes = readBytes(f.main);
            if (ext == ".hdr") {
                const float nan = std::numeric_limits<float>::quiet_NaN();
                bytes.replace(84, 4, QByteArray(reinterpret_cast<const char *>(&nan), 4));
            } else if (ext == ".lsm") {
                // The voxel width of the Zeiss information block, a double 40 bytes in.
                const int at = bytes.indexOf(QByteArray("\x6c\x86\x01\x00", 4)); // its tag 34412, type 1
                ASSERT_GT(at, 0);
                quint32 info = 0;
                std::memcpy(&info, bytes.constData() + at + 8, 4);
                const double nan = std::numeric_limits<double>::quiet_NaN();
                bytes.replace(int(info) + 40, 8, QByteArray(reinterpret_cast<const char *>(&nan), 8));
            } else if (ext == ".gipl") {
                const char bigNan[4] = {char(0x7f), char(0xc0), 0, 0}; // the first voxel size
                bytes.replace(10, 4, QByteArray(bigNan, 4));
            } else {
                bytes.replace("0.5 0.75 2", "0.5 0 2");
            }
            writeBytes(f.main, bytes);
            break;
        }
        case NanAffine540: {
            // Size, magic, then the second version's doubles: srow_y from byte 432.
            QByteArray bytes(540, 0);
            const qint32 size = 540;
            bytes.replace(0, 4, QByteArray(reinterpret_cast<const char *>(&size), 4));
            bytes.replace(4, 8, QByteArray("n+2\0\r\n\x1a\n", 8));
            const qint64 dims[8] = {3, 4, 3, 2, 1, 1, 1, 1};
            bytes.replace(16, sizeof dims, QByteArray(reinterpret_cast<const char *>(dims), sizeof dims));
            const double nan = std::numeric_limits<double>::quiet_NaN();
            bytes.replace(448, 8, QByteArray(reinterpret_cast<const char *>(&nan), 8));
            writeBytes(f.main, bytes);
            break;
        }
        case NegativeNDims: {
            QByteArray bytes = readBytes(f.main);
            bytes.replace("NDims = 3", "NDims = -2");
            writeBytes(f.main, bytes);
            break;
        }
        case NanAffine:
        case NanAffineNoSize:
        case NanAffineMagic2:
        case HugeAffine:
        case HugeAffineOffset: {
            QByteArray bytes = readBytes(f.main);
            if (r.damage == NanAffineNoSize)
                bytes.replace(0, 4, "Obje");
            const qint16 sformCode = 1;
            bytes.replace(254, 2, QByteArray(reinterpret_cast<const char *>(&sformCode), 2));
            const float bad = r.damage == HugeAffine || r.damage == HugeAffineOffset ? 0x1p127f
                                                                                      : std::numeric_limits<float>::quiet_NaN();
            float srow[12] = {0.5f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 2, 0};
            srow[r.damage == HugeAffineOffset ? 7 : 6] = bad;
            bytes.replace(280, sizeof srow, QByteArray(reinterpret_cast<const char *>(srow), sizeof srow));
            bytes.replace(344, 4, QByteArray(r.damage == NanAffineMagic2 ? "ni2" : "ni1", 4));
            writeBytes(f.main, bytes);
            break;
        }
        case LongFieldName:
        case LongComment:
        case LongValue: {
            const QByteArray line = r.damage == LongFieldName ? QByteArray(255, 'r') + " = 1\n"
                : r.damage == LongComment                     ? "Comment = " + QByteArray(255, 'c') + "\n"
                                                              : "Modality = " + QByteArray(255, 'm') + "\n";
            writeBytes(f.main, line + readBytes(f.main));
            break;
        }
        case PresetDictionary:
        case PresetDictionaryAfterColon:
        case PresetDictionaryPastFirstRead: {
            // A zlib header with its dictionary flag, the dictionary's id, then anything.
            QByteArray bytes = readBytes(f.main);
            bytes.replace("CompressedData = False", "CompressedData = True\nCompressedDataSize = 16");
            QByteArray zlib = QByteArray("\x78\x20\x01\x02\x03\x04", 6) + QByteArray(10, 'z');
            if (r.damage != PresetDictionary) {
                // A line further on that a walk splitting at '=' alone would take for the field.
                bytes.replace("ElementDataFile = LOCAL", "ElementDataFile := LOCAL");
                zlib += "\nElementDataFile = LOCAL\n" + QByteArray(16, '\0');
            }
            if (r.damage == PresetDictionaryPastFirstRead) {
                const int field = bytes.indexOf("ElementDataFile");
                bytes.insert(field, QByteArray(65536 - 5 - field, '\n'));
            }
            if (ext == ".mha") {
                writeBytes(f.main, bytes.left(int(bytes.indexOf("LOCAL\n") + 6)) + zlib);
            } else {
                writeBytes(f.main, bytes);
                writeBytes(f.data, zlib);
            }
            break;
        }
        case HugeBlockCount: {
            // Compressed, and its one array claims 2^30 blocks in a file of a few hundred bytes.
            QByteArray header(16, 0);
            const quint32 words[4] = {1u << 30, 32768, 40, 10};
            std::memcpy(header.data(), words, sizeof words);
            writeBytes(f.main, "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" "
                               "byte_order=\"LittleEndian\" header_type=\"UInt32\" compressor=\"vtkZLibDataCompressor\">\n"
                               "  <ImageData WholeExtent=\"0 4 0 3 0 2\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n"
                               "    <Piece Extent=\"0 4 0 3 0 2\">\n      <PointData Scalars=\"ramp\">\n"
                               "        <DataArray type=\"Int16\" Name=\"ramp\" format=\"appended\" offset=\"0\"/>\n"
                               "      </PointData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _"
                                   + header + QByteArray(10, 'x') + "\n  </AppendedData>\n</VTKFile>\n");
            break;
        }
        }
        const std::string what = std::string(r.ext) + " damage " + std::to_string(int(r.damage));
        if (r.line) {
            TVX::zelFsOutcome outcome;
            EXPECT_EQ(TVX::zelFsReadVolumeFile(u8(f.main), outcome), nullptr) << what;
            EXPECT_EQ(outcome.lines.size(), 1u) << what;
            for (const std::string &line : outcome.lines)
                EXPECT_TRUE(std::regex_match(line, std::regex(r.line))) << what << ": " << line;
        }
        if (r.worker) {
            expectFailureOrRamp(f.main, what);
            continue;
        }
        zelVolumeData v(1, "bad", u8(f.main));
        const qint64 rssBefore = TVX::processResidentBytes();
        QElapsedTimer timer;
        timer.start();
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(timer.elapsed(), 5000) << what;
        EXPECT_LT(TVX::processResidentBytes() - rssBefore, qint64(256) << 20) << what;
        if (ok && r.damage == HalfData && ext == ".lsm") {
            // Fewer slices are acceptable; voxels that were never in the file are not.
            ASSERT_NE(v.image, nullptr);
            EXPECT_LE(v.dimensions[2], NZ);
            continue;
        }
        EXPECT_FALSE(ok) << what << ": " << err;
        EXPECT_EQ(v.image, nullptr) << what;
        if (r.message) {
            EXPECT_NE(err.find("Error in file reading: "), std::string::npos) << what << ": " << err;
        }
        if (r.text) {
            EXPECT_NE(err.find(r.text), std::string::npos) << what << ": " << err;
        }
        if (r.line) {
            EXPECT_TRUE(std::regex_match(v.readNote, std::regex(r.line))) << what << ": " << v.readNote;
        }
        if (r.damage == HalfData && ext != ".vti" && ext != ".lsm") {
            EXPECT_NE(err.find("bytes"), std::string::npos) << what << ": " << err;
        }
    }
}

// A compressed VTK XML image of the ramp: its one array in zlib blocks of
// `blockSize` bytes, written appended (raw or base64) or inline, under a
// compression header of 32- or 64-bit words; `words` (when not empty) replaces the
// header's words.
enum class VtiLayout { AppendedRaw, AppendedBase64, Inline };
QByteArray compressedVti(VtiLayout layout, bool words64, quint64 blockSize, std::vector<quint64> words = {})
{
    const QByteArray raw = rampBytes();
    QByteArray blocks;
    std::vector<quint64> header = {quint64((raw.size() + blockSize - 1) / blockSize), blockSize,
                                   quint64(raw.size() % blockSize)};
    for (int at = 0; at < raw.size(); at += int(blockSize)) {
        const QByteArray block = qCompress(raw.mid(at, int(blockSize))).mid(4); // the zlib stream alone
        header.push_back(quint64(block.size()));
        blocks += block;
    }
    if (!words.empty())
        header = words;
    QByteArray head;
    for (quint64 w : header)
        head += QByteArray(reinterpret_cast<const char *>(&w), words64 ? 8 : 4);
    const bool base64 = layout != VtiLayout::AppendedRaw;
    const QByteArray data = base64 ? head.toBase64() + blocks.toBase64() : head + blocks;
    const QByteArray format = layout == VtiLayout::Inline ? "binary" : "appended\" offset=\"0";
    QByteArray text = "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                      "header_type=\"" + QByteArray(words64 ? "UInt64" : "UInt32")
        + "\" compressor=\"vtkZLibDataCompressor\">\n"
          "  <ImageData WholeExtent=\"0 4 0 3 0 2\" Origin=\"-10 20 5\" Spacing=\"0.5 0.75 2\">\n"
          "    <Piece Extent=\"0 4 0 3 0 2\">\n      <PointData Scalars=\"ramp\">\n"
          "        <DataArray type=\"Int16\" Name=\"ramp\" format=\"" + format + "\">";
    if (layout == VtiLayout::Inline)
        text += "\n          " + data + "\n        </DataArray>\n";
    else
        text += "</DataArray>\n";
    text += "      </PointData>\n    </Piece>\n  </ImageData>\n";
    if (layout != VtiLayout::Inline)
        text += "  <AppendedData encoding=\"" + QByteArray(base64 ? "base64" : "raw") + "\">\n   _" + data
            + "\n  </AppendedData>\n";
    return text + "</VTKFile>\n";
}

// VTK's XML reader trusts a compressed array's header (block count, block size,
// last block size, compressed sizes) and indexes, allocates and reads by it.
TEST(VolumeFiles, CompressedVtiFilesOfEveryLayoutLoad)
{
    const QString dir = qvtest::makeTempDir("vti-headers");
    struct Row
    {
        const char *what;
        VtiLayout layout;
        bool words64;
        quint64 blockSize;
        std::vector<quint64> words;
        const char *refusal; // null: loads
    } rows[] = {
        {"appended raw", VtiLayout::AppendedRaw, false, 32768, {}, nullptr},
        {"appended base64", VtiLayout::AppendedBase64, false, 32768, {}, nullptr},
        {"inline binary", VtiLayout::Inline, false, 32768, {}, nullptr},
        {"64-bit header words", VtiLayout::AppendedBase64, true, 32768, {}, nullptr},
        {"three blocks of 48 bytes", VtiLayout::AppendedRaw, false, 48, {}, nullptr},
        {"three blocks, inline, 64-bit words", VtiLayout::Inline, true, 48, {}, nullptr},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = dir + QString("/%1.vti").arg(n++);
        writeBytes(path, compressedVti(r.layout, r.words64, r.blockSize, r.words));
        zelVolumeData v(1, "vti", u8(path));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        if (!r.refusal) {
            ASSERT_TRUE(ok) << err;
            ASSERT_EQ(v.voxelCount, N);
            for (int i = 0; i < N; ++i)
                ASSERT_EQ(v.ushortVoxels[i], expected16(i)) << "voxel " << i;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(v.image, nullptr);
        EXPECT_NE(err.find("Error in file reading: "), std::string::npos) << err;
    }
}

// A header VTK's reader cannot take: the worker fails (VTK indexes blocks it
// lacks or allocates by the sizes), or VTK notices it; never a wrong image.
TEST(VolumeFiles, DamagedCompressedVtiHeadersFailInTheWorkerOrReadTheRightVoxels)
{
    const QString dir = qvtest::makeTempDir("vti-damaged");
    const quint64 big = quint64(1) << 31;
    struct Row
    {
        const char *what;
        VtiLayout layout;
        bool words64;
        std::vector<quint64> words;
        const char *format = "appended";
    } rows[] = {
        {"no blocks and a last block", VtiLayout::AppendedBase64, false, {0, 32768, 120, 59}},
        {"inline, no blocks and a last block", VtiLayout::Inline, true, {0, 32768, 120, 59}},
        {"a last block larger than the others", VtiLayout::AppendedRaw, false, {1, 16, 120, 59}},
        {"blocks of 0 bytes", VtiLayout::AppendedRaw, false, {1, 0, 0, 59}},
        {"a 2 GiB block for 120 bytes", VtiLayout::AppendedBase64, false, {1, big, 0, 59}},
        {"64-bit words, a 2^40-byte block", VtiLayout::Inline, true, {1, quint64(1) << 40, 0, 59}},
        {"blocks short of the array", VtiLayout::AppendedRaw, false, {1, 32768, 100, 59}},
        {"a compressed size past the end of the file", VtiLayout::AppendedRaw, false, {1, 32768, 120, 100000}},
        {"base64, a compressed size past the end", VtiLayout::AppendedBase64, false, {1, 32768, 120, 4000000000u}},
        {"inline, 64-bit words, a compressed size of 2^62", VtiLayout::Inline, true, {1, 32768, 120, quint64(1) << 62}},
        {"a billion blocks", VtiLayout::AppendedRaw, false, {1u << 30, 32768, 120, 59}},
        // VTK reads an array of an unknown format as appended.
        {"an unknown format", VtiLayout::AppendedBase64, false, {0, 32768, 120, 59}, "appeendd"},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = dir + QString("/%1.vti").arg(n++);
        writeBytes(path, compressedVti(r.layout, r.words64, 32768, r.words)
                             .replace("format=\"appended\"", QByteArray("format=\"") + r.format + "\""));
        TVX::zelFsOutcome outcome;
        vtkSmartPointer<vtkImageData> image = TVX::zelFsReadVolumeFile(u8(path), outcome);
        if (!image)
            continue; // the worker failed, or VTK refused it
        ASSERT_EQ(image->GetNumberOfPoints(), N);
        ASSERT_EQ(image->GetScalarType(), VTK_SHORT);
        const auto *voxels = static_cast<const short *>(image->GetScalarPointer());
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(voxels[i], ramp(i)) << "voxel " << i;
    }
}

TEST(VolumeFiles, FileLargerThanPhysicalMemoryIsRefusedFromItsHeader)
{
    const QString dir = qvtest::makeTempDir("small-machine");
    const Fixture f = writeRamp(dir, "ramp", ".nrrd");
    TVX::setPhysicalMemoryBytesOverride(200); // 120 file bytes + 120 for the 16-bit copy
    zelVolumeData v(1, "ramp", u8(f.main));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.readFile());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in file reading: "), std::string::npos) << err;
    EXPECT_NE(err.find("physical memory"), std::string::npos) << err;
    TVX::setPhysicalMemoryBytesOverride(0);
    EXPECT_TRUE(v.readFile());
}

TEST(VolumeFiles, FailedReadLeavesNoImageAndKeepsTheRest)
{
    const QString dir = qvtest::makeTempDir("failed-read");
    const Fixture f = writeRamp(dir, "ramp", ".mha");
    zelVolumeData v(4, "ramp", u8(f.main));
    v.metaDataMap["Vendor"] = "x";
    v.resampleFactors[0] = 1.0;
    ASSERT_TRUE(v.readFile());
    writeBytes(f.main, metaHeader("5 4 3", "LOCAL")); // no voxels any more
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.readFile());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.image, nullptr);
    EXPECT_EQ(v.metaData("Vendor"), "x");
    EXPECT_EQ(v.id, 4);
}

TEST(VolumeFiles, WritesEveryFormatAndItkReadsItBack)
{
    const QString dir = qvtest::makeTempDir("write-table");
    zelVolumeData v(1, "ramp", "ramp");
    loadUshortRamp(v);
    const auto values = ushortRamp();
    for (const char *ext : {".vol", ".vti", ".mhd", ".mha", ".nrrd", ".nhdr", ".gipl", ".lsm", ".hdr"}) {
        const QString target = dir + "/ct.old" + ext;
        testing::internal::CaptureStderr();
        const bool ok = v.writeFile(u8(target));
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << ext << ": " << err;

        std::vector<unsigned short> got;
        double spacing[3] = {0, 0, 0}, origin[3] = {0, 0, 0};
        int dims[3] = {0, 0, 0};
        if (std::strcmp(ext, ".vti") == 0) {
            auto reader = vtkSmartPointer<vtkXMLImageDataReader>::New();
            reader->SetFileName(u8(target).c_str());
            reader->Update();
            vtkImageData *img = reader->GetOutput();
            img->GetDimensions(dims);
            img->GetSpacing(spacing);
            img->GetOrigin(origin);
            ASSERT_EQ(img->GetScalarType(), VTK_UNSIGNED_SHORT);
            const auto *p = static_cast<const unsigned short *>(img->GetScalarPointer());
            got.assign(p, p + img->GetNumberOfPoints());
        } else {
            QString readPath = target;
            if (std::strcmp(ext, ".vol") == 0) {
                // Header under the chosen name with .mhd, voxels in <first part>.vol.
                readPath = dir + "/ct.old.mhd";
                EXPECT_TRUE(QFileInfo(dir + "/ct.vol").isFile());
                EXPECT_FALSE(QFileInfo(dir + "/ct.old.vol").exists());
                EXPECT_EQ(QFileInfo(dir + "/ct.vol").size(), N * 2);
                EXPECT_TRUE(readBytes(readPath).contains("ElementDataFile = ct.vol"));
            }
            using Image = itk::Image<unsigned short, 3>;
            auto reader = itk::ImageFileReader<Image>::New();
            reader->SetFileName(u8(readPath));
            ASSERT_NO_THROW(reader->Update()) << ext;
            Image *img = reader->GetOutput();
            for (int i = 0; i < 3; ++i) {
                dims[i] = int(img->GetBufferedRegion().GetSize()[i]);
                spacing[i] = img->GetSpacing()[i];
                origin[i] = img->GetOrigin()[i];
            }
            got.assign(img->GetBufferPointer(), img->GetBufferPointer() + N);
        }
        EXPECT_EQ(dims[0], NX) << ext;
        EXPECT_EQ(dims[1], NY) << ext;
        EXPECT_EQ(dims[2], NZ) << ext;
        EXPECT_EQ(got, values) << ext;
        const bool keepsOrigin = std::strcmp(ext, ".lsm") != 0;
        // An LSM file holds Zeiss's metres, which ITK's reader gives as they are.
        const double unit = std::strcmp(ext, ".lsm") == 0 ? 1e-3 : 1.0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(spacing[i], kSpacing[i] * unit, 1e-9) << ext << " axis " << i;
            EXPECT_NEAR(origin[i], keepsOrigin ? kOrigin[i] : 0.0, 1e-6) << ext << " axis " << i;
        }
    }
}

TEST(VolumeFiles, WriteRefusesEmptyPathNoImageUnknownExtensionAndMissingFolder)
{
    const QString dir = qvtest::makeTempDir("write-refused");
    zelVolumeData empty(1, "e", "e");
    EXPECT_FALSE(empty.writeFile(u8(dir + "/x.vti")));
    EXPECT_FALSE(empty.writeFile(u8(dir + "/x.mha")));
    zelVolumeData v(2, "ramp", "ramp");
    loadUshortRamp(v);
    EXPECT_FALSE(v.writeFile(""));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.writeFile(u8(dir + "/x.png")));
    EXPECT_FALSE(v.writeFile(u8(dir + "/x")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char *ext : {".vol", ".vti", ".mhd", ".mha", ".nrrd", ".nhdr", ".gipl", ".lsm", ".hdr"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(v.writeFile(u8(dir + "/missing/folder/x" + ext))) << ext;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(QFileInfo(dir + "/missing").exists());
    EXPECT_TRUE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // Scalar types outside char, uchar, short, ushort and float are refused silently.
    auto ints = voltest::makeImage<int>(VTK_INT, 2, 2, 2, [](std::int64_t i) { return i; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TVX::writeVolumeFile(u8(dir + "/ints.mha"), ints));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto shorts = voltest::makeImage<short>(VTK_SHORT, 2, 2, 2, [](std::int64_t i) { return -i; });
    EXPECT_TRUE(TVX::writeVolumeFile(u8(dir + "/shorts.nrrd"), shorts));
}

TEST(VolumeFiles, StaleTargetsDoNotMakeAFailedWriteTrue)
{
    const QString dir = qvtest::makeTempDir("stale");
    zelVolumeData v(1, "ramp", "ramp");
    loadUshortRamp(v);
    const QByteArray stale = "stale bytes from an earlier export";

    // The .vol data name is a folder: the header may be written, the voxels can't.
    writeBytes(dir + "/ct.mhd", stale);
    QDir(dir).mkdir("ct.vol");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.writeFile(u8(dir + "/ct.vol")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readBytes(dir + "/ct.mhd"), stale);

    // A file-size limit cuts every write short; the old files come back untouched.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    for (const char *ext : {".vti", ".mha", ".nrrd", ".gipl", ".lsm", ".mhd", ".hdr"}) {
        const QString target = dir + "/limited" + ext;
        writeBytes(target, stale);
        struct rlimit small = saved;
        small.rlim_cur = 40;
        setrlimit(RLIMIT_FSIZE, &small);
        testing::internal::CaptureStderr();
        const bool ok = v.writeFile(u8(target));
        const std::string err = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(ok) << ext << ": " << err;
        EXPECT_EQ(readBytes(target), stale) << ext;
    }
    std::signal(SIGXFSZ, SIG_DFL);

    // Without the limit the same targets are replaced.
    EXPECT_TRUE(v.writeFile(u8(dir + "/limited.vti")));
    EXPECT_NE(readBytes(dir + "/limited.vti"), stale);
    const QStringList leftovers = QDir(dir).entryList({"*zelprev*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << u8(leftovers.join(","));
}

TEST(VolumeFiles, CompressedMetaImageIsCheckedAgainstItsCompressedSize)
{
    const QString dir = qvtest::makeTempDir("compressed");
    using Image = itk::Image<short, 3>;
    auto image = Image::New();
    Image::SizeType size = {{NX, NY, NZ}};
    image->SetRegions(size);
    image->Allocate();
    for (int i = 0; i < N; ++i)
        image->GetBufferPointer()[i] = ramp(i);
    auto writer = itk::ImageFileWriter<Image>::New();
    writer->SetFileName(u8(dir + "/z.mha"));
    writer->SetInput(image);
    writer->UseCompressionOn();
    writer->Update();
    ASSERT_TRUE(readBytes(dir + "/z.mha").contains("CompressedDataSize"));

    zelVolumeData whole(1, "z", u8(dir + "/z.mha"));
    ASSERT_TRUE(whole.readFile());
    EXPECT_EQ(static_cast<unsigned short *>(whole.image->GetScalarPointer())[N - 1], 65535);

    QByteArray bytes = readBytes(dir + "/z.mha");
    bytes.chop(10);
    writeBytes(dir + "/z.mha", bytes);
    zelVolumeData cut(2, "z", u8(dir + "/z.mha"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cut.readFile());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in file reading: "), std::string::npos) << err;
    EXPECT_NE(err.find("bytes are present"), std::string::npos) << err;
}

// The data-file forms metaio reads slice by slice, from a list after the header or
// from numbered files: the well-formed ones load, and every figure metaio would
// trust into a crash, a hang or undefined voxels is refused before it reads.
TEST(VolumeFiles, MetaImageSliceListsAndNumberedFilesHoldTheirSlices)
{
    const QByteArray raw = rampBytes();
    struct Row
    {
        const char *dataFile;   // the ElementDataFile value
        const char *after;      // lines after the header
        const char *slices;     // the slice files written, by name, space-separated
        const char *message;    // null: it loads; kWorker: see below
    };
    // Forms metaio divides by, indexes before its arrays on or reads in a way of
    // its own: through the file service, they fail in its worker or load the ramp.
    static const char *const kWorker = "worker";
    const Row rows[] = {
        {"LIST", "s0.raw\ns1.raw\ns2.raw\n", "s0.raw s1.raw s2.raw", nullptr},
        {"LIST 2D", "s0.raw \ns1.raw\t\ns2.raw\n", "s0.raw s1.raw s2.raw", nullptr},
        {"LIST 2", "s0.raw\ns1.raw\ns2.raw\n", "s0.raw s1.raw s2.raw", nullptr},
        // metaio leaves the one file of the whole volume unread.
        {"LIST 3D", "whole.raw\n", "whole.raw", "not a readable MetaImage header: a list of one file for the whole volume"},
        {"ramp%d.raw", "", "ramp1.raw ramp2.raw ramp3.raw", nullptr},
        {"ramp%02d.raw 0 4 2", "", "ramp00.raw ramp02.raw ramp04.raw", nullptr},
        {"ramp%d.raw 7", "", "ramp7.raw ramp8.raw ramp9.raw", nullptr},
        // An empty line: metaio trims it from before its start.
        {"LIST", "s0.raw\n\ns2.raw\n", "s0.raw s1.raw s2.raw", kWorker},
        {"LIST -1", "s0.raw\ns1.raw\ns2.raw\n", "s0.raw s1.raw s2.raw",
         "not a readable MetaImage header: a list of a negative dimension"},
        {"LIST\x08s0.raw", "s0.raw\ns1.raw\n", "s0.raw s1.raw s2.raw", "the list names 2 of 3 data files"},
        {"LIST", "s0.raw\nnone.raw\ns2.raw\n", "s0.raw s2.raw", "none.raw is missing"},
        {"LIST", "s0.raw\ns1.raw\ns2.raw\n", "s0.raw s1.raw", "s2.raw is missing"},
        // A step of 0 from (max - min) / slices; one metaio would divide by.
        {"ramp%d.raw 2 1", "", "ramp1.raw ramp2.raw ramp3.raw", "a data file step below 1"},
        {"ramp%d.raw 1 3 0", "", "ramp1.raw ramp2.raw ramp3.raw", "a data file step below 1"},
        {"ramp%d.raw 3 1 -1", "", "ramp1.raw ramp2.raw ramp3.raw", "a data file step below 1"},
        {"ramp%d.raw 1 2 1", "", "ramp1.raw ramp2.raw", "hold 2 of 3 slices"},
        {"ramp%s.raw", "", "ramp1.raw ramp2.raw ramp3.raw", "not a readable MetaImage header"},
        {"ramp%d%d.raw", "", "ramp1.raw ramp2.raw ramp3.raw", "not a readable MetaImage header"},
        {"ramp%999999d.raw", "", "ramp1.raw ramp2.raw ramp3.raw", "not a readable MetaImage header"},
        {"ramp%d.raw  1 3 1", "", "ramp1.raw ramp2.raw ramp3.raw", "not a readable MetaImage header"},
        // Names with spaces are joined into a buffer of 80 bytes.
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o%d 1 3 1", "",
         "ramp1.raw", "not a readable MetaImage header"},
        {"ramp%d.raw 1 3 1 x", "", "ramp1.raw ramp2.raw ramp3.raw", kWorker},
    };
    int n = 0;
    for (const Row &r : rows) {
        const QString dir = qvtest::makeTempDir(QString("slices-%1").arg(n++));
        writeBytes(dir + "/ramp.mhd", metaHeader("5 4 3", r.dataFile) + r.after);
        const QStringList names = QString(r.slices).split(' ');
        // The ramp shared out over the files in their order (one file: all of it).
        const int share = int(raw.size() / names.size());
        for (int k = 0; k < names.size(); ++k)
            writeBytes(dir + "/" + names[k], raw.mid(k * share, share));
        if (r.message == kWorker) {
            expectFailureOrRamp(dir + "/ramp.mhd", r.dataFile);
            continue;
        }
        zelVolumeData v(1, "ramp", u8(dir + "/ramp.mhd"));
        testing::internal::CaptureStderr();
        const bool ok = v.readFile();
        const std::string err = testing::internal::GetCapturedStderr();
        if (!r.message) {
            ASSERT_TRUE(ok) << r.dataFile << ": " << err;
            expectRamp(v, true, r.dataFile);
            continue;
        }
        EXPECT_FALSE(ok) << r.dataFile;
        EXPECT_EQ(v.image, nullptr) << r.dataFile;
        EXPECT_NE(err.find("Error in file reading: "), std::string::npos) << r.dataFile << ": " << err;
        EXPECT_NE(err.find(r.message), std::string::npos) << r.dataFile << ": " << err;
    }
}

// ITK throws when asked the size of a component type it does not know.
TEST(VolumeFiles, UnknownGiplVoxelTypeFailsWithItsMessage)
{
    const QString dir = qvtest::makeTempDir("gipl-type");
    const Fixture f = writeRamp(dir, "ramp", ".gipl");
    QByteArray bytes = readBytes(f.main);
    bytes[8] = char(0xea);
    bytes[9] = char(0x0f);
    writeBytes(f.main, bytes);
    zelVolumeData v(1, "ramp", u8(f.main));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(v.readFile());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.image, nullptr);
    EXPECT_NE(err.find("Error in file reading: " + u8(f.main) + ": no voxel type"), std::string::npos) << err;
}

// libtiff allocates a directory entry's values by its count before reading them,
// ITK copies the text of a tag libtiff does not know up to its NUL, and the date's
// 20 bytes whatever libtiff kept of it, and counts the directories of a chain that loops for ever; it shows libtiff files of every
// suffix while choosing a reader.
TEST(VolumeFiles, TiffDirectoriesItkCannotTakeAreRefused)
{
    const QString dir = qvtest::makeTempDir("tiff-count");
    const Fixture f = writeRamp(dir, "ramp", ".lsm");
    const QByteArray good = readBytes(f.main);
    ASSERT_TRUE(good.startsWith("II*"));
    quint32 ifd = 0;
    std::memcpy(&ifd, good.constData() + 4, 4);
    quint16 entries = 0;
    std::memcpy(&entries, good.constData() + ifd, 2);
    int compression = -1; // the entry of tag 259: one short in the entry itself
    for (int i = 0; i < entries && compression < 0; ++i) {
        quint16 tag = 0;
        std::memcpy(&tag, good.constData() + ifd + 2 + 12 * i, 2);
        if (tag == 259)
            compression = int(ifd) + 2 + 12 * i;
    }
    ASSERT_GE(compression, 0);
    // That entry rewritten as a tag libtiff does not know (or the date), holding
    // text: four bytes in the entry, or more appended to the file.
    const auto typedTag = [&](quint16 tag, quint16 type, const QByteArray &values, quint32 count) {
        QByteArray bad = good;
        const quint16 tagAndType[2] = {tag, type};
        std::memcpy(bad.data() + compression, tagAndType, 4);
        std::memcpy(bad.data() + compression + 4, &count, 4);
        if (values.size() <= 4) {
            std::memcpy(bad.data() + compression + 8, values.leftJustified(4, '\0').constData(), 4);
        } else {
            const quint32 at = quint32(bad.size());
            std::memcpy(bad.data() + compression + 8, &at, 4);
            bad += values;
        }
        return bad;
    };
    const auto textTag = [&](quint16 tag, const QByteArray &text, quint32 count) { return typedTag(tag, 2, text, count); };
    // The date as a short (type 3) per character.
    const auto shortDate = [&](std::initializer_list<quint16> characters) {
        QByteArray values;
        for (const quint16 c : characters)
            values.append(reinterpret_cast<const char *>(&c), 2);
        return typedTag(306, 3, values, quint32(characters.size()));
    };
    const auto shortsOf = [&](const char *text) {
        QByteArray values;
        for (const char *c = text;; ++c) {
            const quint16 v = quint16(static_cast<unsigned char>(*c));
            values.append(reinterpret_cast<const char *>(&v), 2);
            if (!*c)
                break;
        }
        return typedTag(306, 3, values, quint32(values.size() / 2));
    };
    const auto unknownText = [&](const char *text, quint32 count) { return textTag(65000, QByteArray(text, 4), count); };
    struct Row
    {
        const char *what;
        QByteArray bytes;
        // Under .nrrd and .gipl (ITK's TIFF reader): the guard's reason, or empty:
        // the guard lets it through (ITK reads it or fails by itself).
        std::string message;
        // .lsm goes to our own libtiff reader, which takes the full pages and checks
        // their layout itself, no guard before it: nullptr, it loads or the reader
        // refuses it; "" loads with `lsmSlices`; else the reader's reason.
        const char *lsm = nullptr;
        int lsmSlices = NZ;
        // ITK's libtiff loops or allocates without end on it: the ITK reads go
        // through the file service, whose worker fails.
        bool worker = false;
    };
    std::vector<Row> rows;
    {
        QByteArray bad = good;
        const quint32 count = 0x33000001u;
        std::memcpy(bad.data() + compression + 4, &count, 4);
        rows.push_back({"count past the end", bad, "TIFF values past the end of the file: tag 259 claims 855638017 values"});
    }
    // ITK copies the text of a tag libtiff does not know up to a NUL; libtiff
    // keeps text of no characters, and our LSM reader any text.
    const std::string date = "the TIFF date and time (tag 306) holds fewer than 19 characters";
    rows.push_back({"text without NUL", unknownText("AB\0\0", 2),
                    "TIFF text of an unknown tag without its terminating NUL: tag 65000", ""});
    rows.push_back({"empty text", unknownText("\0\0\0\0", 0), "", ""});
    rows.push_back({"a description without NUL", textTag(270, QByteArray("ABCD", 4), 4), "", ""});
    rows.push_back({"an empty description", textTag(270, QByteArray("\0\0\0\0", 4), 0), "", ""});
    rows.push_back({"text with NUL", unknownText("AB\0\0", 3), "", ""});
    // ITK copies the 20 bytes of the date's definition.
    rows.push_back({"a date of three characters", textTag(306, QByteArray("AB\0\0", 4), 4), date, ""});
    rows.push_back({"a date cut by a NUL", textTag(306, QByteArray("2015:05:09 09:08\0\0\0\0", 20), 20), date, ""});
    rows.push_back({"a whole date", textTag(306, QByteArray("2015:05:09 09:08:00\0", 20), 20), "", ""});
    // libtiff reads the date's values as bytes whatever their integer type.
    rows.push_back({"a date of two characters as shorts", shortDate({'A', 'B', 0}), date, ""});
    rows.push_back({"an empty date of longs", typedTag(306, 4, QByteArray(), 0), date, ""});
    rows.push_back({"a whole date as shorts", shortsOf("2015:05:09 09:08:00"), "", ""});
    // ... and drops an entry of a value past a byte's range.
    rows.push_back({"a date as shorts, one past a byte", shortDate({'A', 300, 0}), "", ""});
    rows.push_back({"a date of doubles", typedTag(306, 12, QByteArray(8, '\0'), 1), "", ""});
    {
        QByteArray bad = good;
        std::memcpy(bad.data() + ifd + 2 + 12 * entries, &ifd, 4); // the first directory's next is itself
        rows.push_back({"directory loop", bad, "", nullptr, NZ, true});
    }
    // libtiff reads strip and tile offsets (and byte counts) into one array and
    // loses the first when a directory holds both: a leak.
    rows.push_back({"strip and tile offsets", typedTag(324, 4, QByteArray("\x08\0\0\0", 4), 1), ""});
    rows.push_back({"strip and tile byte counts", typedTag(325, 4, QByteArray("\x08\0\0\0", 4), 1), ""});
    {
        // An image far wider than the file, its pixels uncompressed.
        QByteArray bad = good;
        for (int i = 0; i < entries; ++i) {
            const int at = int(ifd) + 2 + 12 * i;
            quint16 tagAndType[2] = {0, 0};
            std::memcpy(tagAndType, bad.constData() + at, 4);
            if (tagAndType[0] != 256)
                continue;
            const quint32 wide = 60000;
            if (tagAndType[1] == 3)
                std::memcpy(bad.data() + at + 8, &wide, 2);
            else
                std::memcpy(bad.data() + at + 8, &wide, 4);
        }
        rows.push_back({"image larger than the file", bad, "", nullptr, NZ, true});
    }
    // The directories of the chain, and a short value of one of their entries.
    std::vector<quint32> directories;
    for (quint32 at = ifd; at != 0 && directories.size() < 16;) {
        directories.push_back(at);
        quint16 n = 0;
        std::memcpy(&n, good.constData() + at, 2);
        std::memcpy(&at, good.constData() + at + 2 + 12 * n, 4);
    }
    ASSERT_EQ(directories.size(), size_t(NZ)); // one page a slice, each of subfile type 2
    const auto setValue = [](QByteArray &bytes, quint32 directory, quint16 tag, quint32 value) {
        quint16 n = 0;
        std::memcpy(&n, bytes.constData() + directory, 2);
        for (int i = 0; i < n; ++i) {
            const int at = int(directory) + 2 + 12 * i;
            quint16 tagAndType[2] = {0, 0};
            std::memcpy(tagAndType, bytes.constData() + at, 4);
            if (tagAndType[0] != tag)
                continue;
            std::memcpy(bytes.data() + at + 8, &value, tagAndType[1] == 3 ? 2 : 4);
            return true;
        }
        return false;
    };
    // The fixture with (directory, tag, value) changes.
    const auto changed = [&](std::initializer_list<std::tuple<quint32, quint16, quint32>> edits) {
        QByteArray bytes = good;
        for (const auto &[directory, tag, value] : edits)
            EXPECT_TRUE(setValue(bytes, directory, tag, value)) << "tag " << tag;
        return bytes;
    };
    const auto at = [&](int d) {
        return "a TIFF page of another layout: the directory at byte " + std::to_string(directories[size_t(d)]);
    };
    const auto mixed = [&](int d) {
        return "TIFF full images mixed with pages of another subfile type: the directory at byte "
            + std::to_string(directories[size_t(d)]);
    };
    // ITK lays the volume out by the first directory and copies each page's rows by
    // that layout out of buffers libtiff sizes by the page's own; a thumbnail
    // (reduced resolution) of another size overruns its buffers too.
    const auto dirAt = [&](int d) { return "the TIFF directory at byte " + std::to_string(directories[size_t(d)]); };
    const std::string lsmPage1 = dirAt(1) + " describes a full page of 5 x 4, 1 samples of 1 bits (unsigned), "
                                         "the first full page is one of 5 x 4, 1 samples of 16 bits (unsigned)";
    const std::string lsmPage2 = dirAt(2) + " describes a full page of 3 x 4";
    rows.push_back({"a page of 1-bit samples", changed({{directories[1], 258, 1}}),
                    at(1) + " describes one of 5 x 4, 1 samples of 1 bits", lsmPage1.c_str()});
    rows.push_back({"a narrower page", changed({{directories[2], 256, 3}}), at(2) + " describes one of 3 x 4",
                    lsmPage2.c_str()});
    // Our reader: two full pages where the header gives three slices.
    rows.push_back({"a smaller thumbnail", changed({{directories[1], 254, 1}, {directories[1], 256, 3}}),
                    at(1) + " describes one of 3 x 4", "the file holds 2 full pages, its header 3 slices of 1 time points"});
    // ITK counts the slices by the full images and reads the other pages too.
    rows.push_back({"a full image before pages", changed({{directories[0], 254, 0}}), mixed(1), ""});
    // Zeiss's interleave of images and thumbnails: ITK writes its third page past the
    // volume; our reader finds two full pages where the header gives three slices.
    rows.push_back({"a thumbnail between full images",
                    changed({{directories[0], 254, 0}, {directories[1], 254, 1}, {directories[2], 254, 0}}),
                    mixed(1), "the file holds 2 full pages, its header 3 slices of 1 time points"});
    // libtiff's reading of a subfile type of no known type is not this walk's to guess.
    {
        QByteArray bytes = good;
        quint16 n = 0;
        std::memcpy(&n, bytes.constData() + directories[1], 2);
        bool retyped = false;
        for (int i = 0; i < n && !retyped; ++i) {
            const int entry = int(directories[1]) + 2 + 12 * i;
            quint16 tag = 0;
            std::memcpy(&tag, bytes.constData() + entry, 2);
            if (tag == 254) {
                const quint16 unknownType = 36;
                std::memcpy(bytes.data() + entry + 2, &unknownType, 2);
                retyped = true;
            }
        }
        EXPECT_TRUE(retyped);
        rows.push_back({"a subfile type of an unknown type", bytes,
                        "a TIFF layout tag of an unknown type: tag 254 of type 36"});
    }
    rows.push_back({"full images only",
                    changed({{directories[0], 254, 0}, {directories[1], 254, 0}, {directories[2], 254, 0}}), "", ""});
    // The subfile type's entry in a directory, rewritten as another tag or with
    // another type or count.
    const auto rewriteSubfileType = [](QByteArray &bytes, quint32 directory, quint16 tag, quint16 type, quint32 count) {
        quint16 n = 0;
        std::memcpy(&n, bytes.constData() + directory, 2);
        for (int i = 0; i < n; ++i) {
            const int entry = int(directory) + 2 + 12 * i;
            quint16 entryTag = 0;
            std::memcpy(&entryTag, bytes.constData() + entry, 2);
            if (entryTag != 254)
                continue;
            const quint16 tagAndType[2] = {tag, type};
            std::memcpy(bytes.data() + entry, tagAndType, 4);
            std::memcpy(bytes.data() + entry + 4, &count, 4);
            return true;
        }
        return false;
    };
    // ITK counts the slices by the pages of subfile type 0 and reads those without
    // a type too (past the end of its volume).
    {
        QByteArray bytes = changed({{directories[0], 254, 0}, {directories[1], 254, 0}, {directories[2], 254, 0}});
        EXPECT_TRUE(rewriteSubfileType(bytes, directories[2], 65000, 4, 1));
        rows.push_back({"pages of subfile type 0 and one without", bytes,
                        "TIFF pages of subfile type 0 mixed with pages without one: the directory at byte "
                            + std::to_string(directories[2])});
        QByteArray none = good;
        for (const quint32 d : directories)
            EXPECT_TRUE(rewriteSubfileType(none, d, 65000, 4, 1));
        rows.push_back({"no page with a subfile type", none, ""});
        QByteArray two = good;
        EXPECT_TRUE(rewriteSubfileType(two, directories[1], 254, 3, 2));
        // libtiff drops it: a page without a subfile type among pages of type 2.
        rows.push_back({"a subfile type of two values", two, mixed(1)});
    }
    for (const Row &r : rows) {
        for (const char *ext : {".lsm", ".nrrd", ".gipl"}) {
            SCOPED_TRACE(std::string(r.what) + " " + ext);
            const QString path = dir + "/bad" + ext;
            writeBytes(path, r.bytes);
            const bool lsm = std::strcmp(ext, ".lsm") == 0;
            if (r.worker && !lsm) {
                TVX::zelFileService::instance().setWallClockLimitMs(3000);
                TVX::zelFsOutcome outcome;
                EXPECT_EQ(TVX::zelFsReadVolumeFile(u8(path), outcome), nullptr);
                TVX::zelFileService::instance().setWallClockLimitMs(0);
                continue;
            }
            zelVolumeData v(1, "bad", u8(path));
            testing::internal::CaptureStderr();
            const bool ok = v.readFile();
            const std::string err = testing::internal::GetCapturedStderr();
            if (r.message.empty() || lsm) {
                EXPECT_EQ(err.find("damaged TIFF file"), std::string::npos) << err;
            }
            if (lsm) {
                if (!r.lsm) {
                    EXPECT_EQ(ok, v.image != nullptr);
                } else if (!*r.lsm) {
                    EXPECT_TRUE(ok) << err;
                    ASSERT_NE(v.image, nullptr);
                    EXPECT_EQ(v.dimensions[2], r.lsmSlices);
                    EXPECT_EQ(err, "");
                } else {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(v.image, nullptr);
                    EXPECT_NE(err.find("Error in file reading: " + u8(path) + ": " + r.lsm), std::string::npos) << err;
                }
                continue;
            }
            if (r.message.empty()) {
                EXPECT_EQ(ok, v.image != nullptr);
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(v.image, nullptr);
            EXPECT_NE(err.find("Error in file reading: " + u8(path) + ": damaged TIFF file: " + r.message),
                      std::string::npos)
                << err;
        }
    }
    zelVolumeData v(2, "ramp", u8(f.main));
    EXPECT_TRUE(v.readFile());
}

// An import through the service leaves a file's flips to the record's rescale: the
// record is the one of the file flipped in the reader, voxel for voxel, with the
// same grid, window and histogram. Permuted axes are still done in the worker.
TEST(VolumeFiles, FlipsLeftByTheServiceGiveTheRecordOfTheFlippedRead)
{
    constexpr int nx = 40, ny = 30, nz = 21; // above the counting size, odd slices
    struct Row
    {
        const char *name;
        const char *directions;
        int flips; // bit j: axis j left reversed
    } rows[] = {
        {"x", "(-0.5,0,0) (0,0.75,0) (0,0,2)", 1},
        {"xy", "(-0.5,0,0) (0,-0.75,0) (0,0,2)", 3},
        {"z", "(0.5,0,0) (0,0.75,0) (0,0,-2)", 4},
        {"xyz", "(-0.5,0,0) (0,-0.75,0) (0,0,-2)", 7},
        {"permuted", "(0,0.75,0) (0.5,0,0) (0,0,2)", 0},
    };
    std::string raw;
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> d(-1024, 3071);
    for (int i = 0; i < nx * ny * nz; ++i) {
        const short v = short((i / 7) % 4 == 0 ? -1024 : d(rng));
        raw.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    const QString dir = qvtest::makeTempDir("flips-left");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir + "/" + r.name + ".nrrd";
        writeBytes(path, QByteArray("NRRD0004\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: ")
                             + QByteArray::number(nx) + " " + QByteArray::number(ny) + " " + QByteArray::number(nz)
                             + "\nspace directions: " + r.directions
                             + "\nspace origin: (1,2,3)\nendian: little\nencoding: raw\n\n" + QByteArray::fromStdString(raw));
        std::string note;
        vtkSmartPointer<vtkImageData> read
            = vtkSmartPointer<vtkImageData>::Take(TVX::readVolumeFileImage(u8(path), note));
        ASSERT_TRUE(read);
        const std::string readVoxels(static_cast<const char *>(read->GetScalarPointer()),
                                     size_t(read->GetNumberOfPoints()) * 2);
        zelVolumeData reference(1, "reference", u8(path));
        reference.setImageData(read);

        TVX::zelFsOutcome outcome;
        TVX::zelAxisFlips flips;
        vtkSmartPointer<vtkImageData> image = TVX::zelFsReadVolumeFile(u8(path), outcome, &flips);
        ASSERT_TRUE(image) << outcome.reason;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(flips.axis[j], bool((r.flips >> j) & 1)) << "axis " << j;
        zelVolumeData record(2, "through the service", u8(path));
        record.setImageData(image, flips);
        ASSERT_TRUE(record.image);

        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(record.dimensions[i], reference.dimensions[i]);
            EXPECT_DOUBLE_EQ(record.spacing[i], reference.spacing[i]);
            EXPECT_DOUBLE_EQ(record.origin[i], reference.origin[i]);
        }
        EXPECT_EQ(record.window, reference.window);
        EXPECT_EQ(record.level, reference.level);
        const vtkIdType n = reference.image->GetNumberOfPoints();
        ASSERT_EQ(record.image->GetNumberOfPoints(), n);
        EXPECT_EQ(std::memcmp(record.ushortVoxels, reference.ushortVoxels, size_t(n) * 2), 0);
        vtkDataArray *want = reference.histogram->GetOutput()->GetPointData()->GetScalars();
        vtkDataArray *have = record.histogram->GetOutput()->GetPointData()->GetScalars();
        ASSERT_EQ(have->GetNumberOfTuples(), want->GetNumberOfTuples());
        int differing = 0;
        for (vtkIdType i = 0; i < want->GetNumberOfTuples(); ++i)
            differing += have->GetTuple1(i) != want->GetTuple1(i);
        EXPECT_EQ(differing, 0);

        // A caller that does not take flips gets the voxels in identity order, as before.
        vtkSmartPointer<vtkImageData> plain = TVX::zelFsReadVolumeFile(u8(path), outcome);
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(static_cast<const char *>(plain->GetScalarPointer()), size_t(n) * 2), readVoxels);
    }
}
