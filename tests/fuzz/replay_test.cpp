// Every committed corpus file of every fuzz target through the target's entry
// point, in the normal build: each returns, within 10 s, leaving a volume and a
// mesh loaded beforehand as they were and no scratch file behind.
#include "fuzzsupport.h"
#include "fuzztargets.h"
#include "markupsfuzz.h"

#include "data/zelsurface.h"
#include "data/zelvolumedata.h"
#include "testsupport.h"
#include "ushortimage.h"

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <ostream>

// Test names and traces show the target's name.
void PrintTo(const FuzzTarget &target, std::ostream *out)
{
    *out << target.name;
}

namespace {

std::uint64_t voxelSum(const TVX::zelVolumeData &v)
{
    return std::accumulate(v.ushortVoxels, v.ushortVoxels + v.voxelCount, std::uint64_t(0));
}

class Replay : public ::testing::TestWithParam<FuzzTarget>
{
};

TEST_P(Replay, EveryCorpusFileReturnsAndLeavesTheLoadedDataAlone)
{
    const FuzzTarget target = GetParam();
    const QString dir = qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + target.name;
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.toStdString();

    qvfuzz::initLibraries();
    TVX::zelVolumeData volume(7, "loaded", "loaded.mha");
    volume.setImageData(qvtest::ushortImage(5, 4, 3, [](int x, int y, int z) { return 100 * x + 10 * y + z; }));
    ASSERT_EQ(volume.voxelCount, 60);
    const std::uint64_t sum = voxelSum(volume);
    const QString stl = qvtest::writeFile(qvtest::makeTempDir("replay") + "/t.stl", qvtest::kTetrahedronStl);
    TVX::zelSurface surface(3, "loaded", stl.toStdString());
    ASSERT_TRUE(surface.readFile());
    const vtkIdType points = surface.mesh->GetNumberOfPoints();

    for (const QString &name : files) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const auto t0 = std::chrono::steady_clock::now();
        target.entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 10.0) << name.toStdString();
        EXPECT_TRUE(std::filesystem::is_empty(qvfuzz::scratchDir())) << name.toStdString();
        ASSERT_EQ(volume.voxelCount, 60) << name.toStdString();
        EXPECT_EQ(voxelSum(volume), sum) << name.toStdString();
        EXPECT_EQ(surface.mesh->GetNumberOfPoints(), points) << name.toStdString();
    }
}

// Too big for a committed seed and for the fuzzer's input limit: a 1 MiB label
// and a 1 MiB number, through the markups target.
TEST(ReplayMarkups, OneMegabyteAttributesRoundTrip)
{
    const std::string text = "<Rulers><ruler label=\"" + std::string(1 << 20, 'x') + "\" pos1x=\"" +
                             std::string(1 << 20, '7') + "\" /></Rulers>";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(markupsFuzzOne(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay, ::testing::ValuesIn(kFuzzTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget> &info) { return std::string(info.param.name); });

} // namespace
