// The DICOM guard's table against the committed corpus, and the files it no
// longer refuses through the real file service: padding after the last element,
// a JPEG frame without its end-of-image marker, a JPEG 2000 codestream without
// its end-of-codestream marker followed by the even-length padding byte. Each
// loads with its voxels or fails in the worker; none reaches a library in this
// process.
#include "data/zelguarddicom.h"
#include "data/zelvolumeguard.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

QString corpusPath(const char *file)
{
    return qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + file;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Import
{
    vtkSmartPointer<vtkImageData> image;
    TVX::zelFsOutcome outcome;
};

// `bytes` as the one slice of a folder, imported through the file service.
Import importThroughService(const QByteArray &bytes)
{
    const QString folder = qvtest::makeTempDir("guard-dicom-table");
    qvtest::writeFile(folder + "/slice.dcm", bytes);
    Import result;
    std::map<std::string, std::string> metaData;
    result.image = TVX::zelFsReadImageSeries(folder.toStdString(), metaData, result.outcome);
    return result;
}

std::vector<double> voxels(vtkImageData *image)
{
    std::vector<double> out;
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    for (vtkIdType i = 0; i < scalars->GetNumberOfValues(); ++i)
        out.push_back(scalars->GetComponent(i / scalars->GetNumberOfComponents(), int(i % scalars->GetNumberOfComponents())));
    return out;
}

TEST(GuardDicomTable, EveryRowRefusesItsCorpusFileWithItsReason)
{
    const std::vector<TVX::zelGuardRule> &rules = TVX::zelDicomGuardRules();
    ASSERT_FALSE(rules.empty());
    std::set<std::string> ids;
    for (const TVX::zelGuardRule &row : rules) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(ids.insert(row.id).second);
        EXPECT_EQ(std::string(row.id).rfind("dicom.", 0), 0u);
        EXPECT_GT(std::strlen(row.keeps), 0u);
        const QString path = corpusPath(row.corpus);
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        std::string reason;
        EXPECT_FALSE(TVX::zelDicomGuardPasses(path.toStdString(), &reason));
        EXPECT_EQ(reason.rfind(row.reason, 0), 0u) << reason;
        // The import drops the refused slice: no image, and no worker that died.
        const Import import = importThroughService(readBytes(path));
        EXPECT_EQ(import.image, nullptr);
        EXPECT_EQ(import.outcome.reason, "");
    }
}

// DICOM's explicit VR little endian elements, for a 4 x 4 16-bit CT slice.
QByteArray element(quint16 group, quint16 elem, const char *vr, const QByteArray &value)
{
    QByteArray e;
    const auto put16 = [&](quint16 v) { e.append(char(v & 0xff)).append(char(v >> 8)); };
    put16(group);
    put16(elem);
    e.append(vr, 2);
    if (std::strcmp(vr, "OW") == 0 || std::strcmp(vr, "OB") == 0) {
        put16(0);
        put16(quint16(value.size() & 0xffff));
        put16(quint16(value.size() >> 16));
    } else {
        put16(quint16(value.size()));
    }
    return e + value;
}

QByteArray us(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

// Voxel i is 100 i - 1024.
QByteArray explicitCtSlice()
{
    QByteArray pixels;
    for (int i = 0; i < 16; ++i)
        pixels += us(quint16(qint16(100 * i - 1024)));
    const QByteArray ts("1.2.840.10008.1.2.1\0", 20);
    const QByteArray cls("1.2.840.10008.5.1.4.1.1.2\0", 26);
    return QByteArray(128, 0) + "DICM" + element(0x0002, 0x0002, "UI", cls) + element(0x0002, 0x0010, "UI", ts)
        + element(0x0008, 0x0016, "UI", cls) + element(0x0008, 0x0060, "CS", "CT")
        + element(0x0020, 0x000E, "UI", QByteArray("1.2.826.0.1.3680043.99.60\0", 26))
        + element(0x0028, 0x0002, "US", us(1)) + element(0x0028, 0x0004, "CS", "MONOCHROME2 ")
        + element(0x0028, 0x0010, "US", us(4)) + element(0x0028, 0x0011, "US", us(4))
        + element(0x0028, 0x0100, "US", us(16)) + element(0x0028, 0x0101, "US", us(16))
        + element(0x0028, 0x0102, "US", us(15)) + element(0x0028, 0x0103, "US", us(1))
        + element(0x7FE0, 0x0010, "OW", pixels);
}

// The last fragment of a file's encapsulated pixel data, replaced by what `edit`
// makes of it (padded to an even length by the caller).
QByteArray withLastFragment(const QByteArray &file, const std::function<QByteArray(QByteArray)> &edit)
{
    const int pixel = file.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    if (pixel < 0 || file.mid(pixel + 8, 4) != QByteArray("\xff\xff\xff\xff", 4))
        return {};
    int at = pixel + 12, last = -1;
    quint32 lastLength = 0;
    for (;;) {
        quint32 length = 0;
        std::memcpy(&length, file.constData() + at + 4, 4);
        if (file.mid(at, 4) == QByteArray("\xfe\xff\xdd\xe0", 4))
            break;
        last = at;
        lastLength = length;
        at += 8 + int(length);
    }
    const QByteArray fragment = edit(file.mid(last + 8, int(lastLength)));
    const quint32 n = quint32(fragment.size());
    QByteArray header("\xfe\xff\x00\xe0", 4);
    header.append(reinterpret_cast<const char *>(&n), 4);
    return file.left(last) + header + fragment + file.mid(last + 8 + int(lastLength));
}

TEST(GuardDicomTable, FilesStricterRefusalsTurnedAwayLoadRightOrFailInTheWorker)
{
    std::vector<double> ct;
    for (int i = 0; i < 16; ++i)
        ct.push_back(100 * i - 1024);
    const QByteArray jpeg = readBytes(corpusPath("fuzz_dicom_file/real-jpeg-lossless-process-14-rgb"));
    const QByteArray j2k = readBytes(corpusPath("fuzz_dicom_file/real-jpeg2000-lossless-mr"));
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(j2k.isEmpty());
    const Import jpegWhole = importThroughService(jpeg), j2kWhole = importThroughService(j2k);
    ASSERT_NE(jpegWhole.image, nullptr);
    ASSERT_NE(j2kWhole.image, nullptr);

    const QByteArray jpegWithoutEnd = withLastFragment(jpeg, [](QByteArray f) {
        f.remove(f.lastIndexOf(QByteArray("\xff\xd9", 2)), 2);
        return f.size() % 2 ? f + '\0' : f;
    });
    // A comment of odd length in the main header makes the codestream without its
    // end odd: the padding byte follows it, as an encoder writes one.
    const QByteArray j2kWithoutEnd = withLastFragment(j2k, [](QByteArray f) {
        EXPECT_TRUE(f.endsWith(QByteArray("\xff\xd9", 2)));
        f.chop(2);
        f.insert(f.indexOf(QByteArray("\xff\x90", 2)), QByteArray("\xff\x64\x00\x05\x00\x01q", 7));
        EXPECT_EQ(f.size() % 2, 1);
        return f + '\0';
    });
    struct Row
    {
        const char *what;
        QByteArray bytes;
        const std::vector<double> *voxels; // null: the import fails
        bool workerDies;                   // GDCM aborts on it, in the worker
    } rows[] = {
        {"explicit VR, two padding bytes after the last element", explicitCtSlice() + QByteArray(2, '\0'), &ct, false},
        {"explicit VR, eight padding bytes", explicitCtSlice() + QByteArray(8, '\0'), &ct, false},
        {"explicit VR, sixteen padding bytes", explicitCtSlice() + QByteArray(16, '\0'), &ct, false},
        // Read as a tag without the rest of its header: GDCM asserts.
        {"explicit VR, four padding bytes", explicitCtSlice() + QByteArray(4, '\0'), nullptr, true},
        {"a JPEG frame without its end-of-image marker", jpegWithoutEnd, nullptr, false},
        {"a JPEG 2000 codestream without its end, then the padding byte", j2kWithoutEnd, nullptr, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.bytes.isEmpty());
        std::string reason;
        EXPECT_TRUE(TVX::zelDicomGuardPasses(qvtest::writeFile(qvtest::makeTempDir("guard-dicom-row") + "/f.dcm",
                                                                row.bytes).toStdString(),
                                              &reason))
            << reason;
        const Import import = importThroughService(row.bytes);
        if (row.voxels) {
            ASSERT_NE(import.image, nullptr) << import.outcome.reason;
            EXPECT_EQ(voxels(import.image), *row.voxels);
            continue;
        }
        EXPECT_EQ(import.image, nullptr);
        if (row.workerDies) {
            // Its try ends a child of the worker: the file is left out, and a line says so.
            EXPECT_EQ(import.outcome.reason, "");
            EXPECT_NE(std::find(import.outcome.lines.begin(), import.outcome.lines.end(),
                                "The reader stopped on slice.dcm: the file is left out"),
                      import.outcome.lines.end());
        } else {
            EXPECT_EQ(import.outcome.reason, "");
            EXPECT_FALSE(import.outcome.lines.empty()) << "the failure's own line";
        }
    }
    // The service survives each, and the next import through it works.
    const Import again = importThroughService(explicitCtSlice());
    ASSERT_NE(again.image, nullptr);
    EXPECT_EQ(voxels(again.image), ct);
}

} // namespace
