// The guard rules that stay for the non-DICOM readers, by their tables: each
// row's corpus file is refused with the row's reason. And the files the removed
// rules used to refuse: read through the real file service, they load with their
// known voxels or fail in its worker, never in this process.
#include "data/zelguardformats.h"
#include "data/zelmeshcheck.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfsroads.h"
#include "quietlibraries.h"
#include "testsupport.h"
#include "volumetestutil.h"

#include <vtkImageData.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

using voltest::readBytes;
using voltest::u8;
using voltest::writeBytes;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

QString corpusPath(const char *corpus)
{
    return qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + corpus;
}

// The reason readVolumeFileImage gives for `path`, "" when it read the file.
std::string volumeReadFailure(const QString &path)
{
    std::string note;
    testing::internal::CaptureStderr();
    vtkImageData *image = TVX::readVolumeFileImage(u8(path), note);
    const std::string err = testing::internal::GetCapturedStderr();
    if (image) {
        image->Delete();
        return {};
    }
    const std::string prefix = "Error in file reading: " + u8(path) + ": ";
    const size_t at = err.find(prefix);
    if (at == std::string::npos)
        return "(no reason) " + err;
    const size_t end = err.find('\n', at);
    return err.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

// A corpus file of the volume target as that target writes it: the part before
// the data marker as the header (.mhd beside volume.raw), or the whole as .mha.
QString writeAsMetaImage(const QString &dir, const QByteArray &bytes)
{
    const QByteArray marker("\n--qv-data-file--\n");
    const int at = bytes.indexOf(marker);
    if (at < 0)
        return qvtest::writeFile(dir + "/volume.mha", bytes);
    qvtest::writeFile(dir + "/volume.raw", bytes.mid(at + marker.size()));
    return qvtest::writeFile(dir + "/volume.mhd", bytes.left(at));
}

void expectTableShape(const std::vector<TVX::zelGuardRule> &rules, const char *format)
{
    ASSERT_FALSE(rules.empty());
    std::set<std::string> ids;
    for (const TVX::zelGuardRule &rule : rules) {
        EXPECT_EQ(std::string(rule.id).rfind(std::string(format) + ".", 0), 0u) << rule.id;
        EXPECT_TRUE(ids.insert(rule.id).second) << "twice: " << rule.id;
        EXPECT_TRUE(TVX::zelGuardRuleOn(rule.id)) << rule.id;
        EXPECT_GT(std::strlen(rule.reason), 10u) << rule.id;
        EXPECT_GT(std::strlen(rule.keeps), 10u) << rule.id;
        EXPECT_TRUE(QFile::exists(corpusPath(rule.corpus))) << rule.id << ": " << rule.corpus;
    }
}

// Each row's corpus file is refused by `passes` with a reason that starts with the row's.
void expectRowsRefused(const std::vector<TVX::zelGuardRule> &rules, const char *format,
                       bool (*passes)(const std::string &, std::string *))
{
    expectTableShape(rules, format);
    for (const TVX::zelGuardRule &rule : rules) {
        std::string reason;
        EXPECT_FALSE(passes(u8(corpusPath(rule.corpus)), &reason)) << rule.id;
        EXPECT_EQ(reason.rfind(rule.reason, 0), 0u) << rule.id << ": " << reason;
    }
}

TEST(GuardFormatsTable, EveryTiffRowRefusesItsCorpusFileWithItsReason)
{
    expectRowsRefused(TVX::zelTiffGuardRules(), "tiff", TVX::zelTiffGuardPasses);
}

TEST(GuardFormatsTable, EveryNiftiRowRefusesItsCorpusFileWithItsReason)
{
    expectRowsRefused(TVX::zelNiftiGuardRules(), "nifti", TVX::zelNiftiGuardPasses);
}

TEST(GuardFormatsTable, EveryMetaImageRowRefusesItsCorpusFileWithItsReason)
{
    expectTableShape(TVX::zelMetaImageGuardRules(), "meta");
    for (const TVX::zelGuardRule &rule : TVX::zelMetaImageGuardRules()) {
        const QString dir = qvtest::makeTempDir(QString("guard-") + rule.id);
        const QString path = writeAsMetaImage(dir, readBytes(corpusPath(rule.corpus)));
        const std::string reason = volumeReadFailure(path);
        EXPECT_EQ(reason.rfind(rule.reason, 0), 0u) << rule.id << ": " << reason;
    }
}

TEST(GuardFormatsTable, EveryPngRowRefusesItsCorpusFileWithItsReason)
{
    expectRowsRefused(TVX::zelPngGuardRules(), "png", TVX::zelPngGuardPasses);
}

TEST(GuardFormatsTable, EveryPlyRowRefusesItsCorpusFileWithItsReason)
{
    expectRowsRefused(TVX::zelPlyGuardRules(), "ply", TVX::plyFileIsSound);
}

// A little-endian TIFF of two 4 x 3 pages of 8-bit samples, with `extra` entries
// (tag, type, count, value bytes) in each directory.
struct TiffEntry
{
    quint16 tag, type;
    quint32 count;
    QByteArray values;
};
constexpr int kTiffVoxels = 4 * 3 * 2;

unsigned char tiffVoxel(int i)
{
    return static_cast<unsigned char>((i / 12) * 50 + (i % 12) * 3);
}

QByteArray twoPageTiff(std::vector<TiffEntry> extra)
{
    QByteArray out("II*\0\0\0\0\0", 8);
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    std::vector<quint32> pixels, directories, nextAt;
    for (int page = 0; page < 2; ++page) {
        pixels.push_back(quint32(out.size()));
        for (int i = 0; i < 12; ++i)
            out.append(char(tiffVoxel(12 * page + i)));
    }
    for (int page = 0; page < 2; ++page) {
        std::vector<TiffEntry> entries = {{256, 3, 1, u16(4)}, {257, 3, 1, u16(3)},         {258, 3, 1, u16(8)},
                                          {259, 3, 1, u16(1)}, {262, 3, 1, u16(1)},         {273, 4, 1, u32(pixels[page])},
                                          {277, 3, 1, u16(1)}, {278, 3, 1, u16(3)},         {279, 4, 1, u32(12)}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        std::sort(entries.begin(), entries.end(), [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
        for (TiffEntry &e : entries) {
            if (e.values.size() > 4) {
                const quint32 at = quint32(out.size());
                out += e.values;
                if (out.size() % 2)
                    out.append('\0');
                e.values = u32(at);
            }
        }
        directories.push_back(quint32(out.size()));
        out += u16(quint16(entries.size()));
        for (const TiffEntry &e : entries)
            out += u16(e.tag) + u16(e.type) + u32(e.count) + e.values.leftJustified(4, '\0', true);
        nextAt.push_back(quint32(out.size()));
        out += u32(0);
    }
    std::memcpy(out.data() + 4, &directories[0], 4);
    std::memcpy(out.data() + nextAt[0], &directories[1], 4);
    return out;
}

// A NIfTI-1 pair of 4 x 3 x 2 unsigned 8-bit voxels, spacing 0.5 0.75 2.
QByteArray niftiHeader(qint16 qformCode, qint16 sformCode, bool nanQuaternion, bool nanAffine)
{
    QByteArray h(348, '\0');
    const auto put = [&](int at, const void *v, int n) { std::memcpy(h.data() + at, v, size_t(n)); };
    const qint32 size = 348;
    put(0, &size, 4);
    const qint16 dims[8] = {3, 4, 3, 2, 1, 1, 1, 1};
    put(40, dims, sizeof dims);
    const qint16 type[2] = {2, 8};
    put(70, type, sizeof type);
    const float pixdim[8] = {1, 0.5f, 0.75f, 2, 0, 0, 0, 0};
    put(76, pixdim, sizeof pixdim);
    const qint16 codes[2] = {qformCode, sformCode};
    put(252, codes, sizeof codes);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float quaternion[6] = {nanQuaternion ? nan : 0.0f, 0, 0, 0, 0, 0};
    put(256, quaternion, sizeof quaternion);
    float srow[12] = {0.5f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 2, 0};
    if (nanAffine)
        srow[1] = nan;
    put(280, srow, sizeof srow);
    put(344, "ni1", 4);
    return h;
}

// Item by item: what the guard once refused and the worker now reads. `reason`
// null: it loads through the service with the fixture's voxels; "worker": the
// service reports the worker's failure; otherwise the guard still refuses it with
// that reason, in this process, before any library sees it.
TEST(GuardFormatsTable, TextTagsDatesAndUnusedOrientationsLoadOrFailAsTheLibrariesShow)
{
    const QByteArray description("Quorvane!", 9), software("abc", 3);
    struct Row
    {
        const char *what;
        QByteArray bytes;
        const char *ext;
        const char *reason;
    };
    std::vector<Row> rows;
    const std::vector<std::pair<const char *, std::vector<TiffEntry>>> tiffs = {
        {"a description without its NUL", {{270, 2, 9, description}}},
        {"a software name without its NUL", {{305, 2, 3, software}}},
        {"a description of no characters", {{270, 2, 0, {}}}},
        {"an unknown text tag of no characters", {{65000, 2, 0, {}}}},
        {"a date of 10 characters", {{306, 2, 11, QByteArray("2015:05:09\0", 11)}}},
        {"an unknown text tag without its NUL", {{65000, 2, 9, description}}},
    };
    for (const auto &[what, entries] : tiffs) {
        const QByteArray bytes = twoPageTiff(entries);
        const bool unknownText = std::strstr(what, "unknown text tag without") != nullptr;
        const bool date = std::strstr(what, "date") != nullptr;
        // Our own LSM reader (libtiff) takes every one; ITK (TIFF bytes under
        // another suffix) copies unknown text to a NUL and the date's 20 bytes.
        rows.push_back({what, bytes, ".lsm", nullptr});
        rows.push_back({what, bytes, ".gipl",
                        unknownText ? "damaged TIFF file: TIFF text of an unknown tag without its terminating NUL"
                            : date  ? "damaged TIFF file: the TIFF date and time (tag 306) holds fewer than 19 characters"
                                    : nullptr});
    }
    // niftilib leaves the quaternion and the affine alone while their codes are 0;
    // ITK aborts on a NaN affine in use, and orients the voxels out of their order
    // by a NaN quaternion in use.
    rows.push_back({"a NaN quaternion of code 0", niftiHeader(0, 0, true, false), ".hdr", nullptr});
    rows.push_back({"a NaN affine of code 0", niftiHeader(0, 0, false, true), ".hdr", nullptr});
    rows.push_back({"a NaN affine of code 1", niftiHeader(0, 1, false, true), ".hdr", "worker"});
    rows.push_back({"a NaN quaternion of code 1", niftiHeader(1, 0, true, false), ".hdr",
                    "damaged NIfTI header: a NIfTI quaternion in use that is not finite"});

    const QString dir = qvtest::makeTempDir("guard-removed");
    QByteArray niftiVoxels;
    for (int i = 0; i < kTiffVoxels; ++i)
        niftiVoxels.append(char(2 * i));
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.ext);
        const QString path = dir + "/volume" + row.ext;
        writeBytes(path, row.bytes);
        const bool nifti = std::strcmp(row.ext, ".hdr") == 0;
        if (nifti)
            writeBytes(dir + "/volume.img", niftiVoxels);
        if (row.reason && std::strcmp(row.reason, "worker") != 0) {
            EXPECT_EQ(volumeReadFailure(path).rfind(row.reason, 0), 0u) << volumeReadFailure(path);
            continue;
        }
        TVX::zelFsOutcome outcome;
        vtkSmartPointer<vtkImageData> image = TVX::zelFsReadVolumeFile(u8(path), outcome);
        if (row.reason) {
            EXPECT_EQ(image, nullptr);
            EXPECT_FALSE(outcome.reason.empty());
            continue;
        }
        ASSERT_NE(image, nullptr) << outcome.reason;
        EXPECT_EQ(outcome.reason, "");
        int dims[3];
        image->GetDimensions(dims);
        ASSERT_EQ(dims[0] * dims[1] * dims[2], kTiffVoxels);
        EXPECT_EQ(dims[0], 4);
        EXPECT_EQ(dims[1], 3);
        ASSERT_EQ(image->GetScalarType(), VTK_UNSIGNED_CHAR);
        const auto *voxels = static_cast<const unsigned char *>(image->GetScalarPointer());
        for (int i = 0; i < kTiffVoxels; ++i)
            ASSERT_EQ(int(voxels[i]), nifti ? 2 * i : int(tiffVoxel(i))) << "voxel " << i;
        if (nifti) {
            EXPECT_DOUBLE_EQ(image->GetSpacing()[0], 0.5);
            EXPECT_DOUBLE_EQ(image->GetSpacing()[2], 2.0);
        }
    }
}

} // namespace
