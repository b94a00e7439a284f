// Every committed corpus file of the file-reading fuzz targets through the real
// service, as the import commands send them: none may take this process down, leave
// a mapping or descriptor behind, or change a volume and a mesh loaded before.
#include "fuzzsupport.h"
#include "testsupport.h"
#include "ushortimage.h"

#include "data/zelsurface.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsroads.h"

#include <QDir>
#include <QFile>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <map>
#include <numeric>

using namespace TVX;

namespace {

int openDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

QList<QByteArray> corpus(const char *target)
{
    const QString dir = qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + target;
    QList<QByteArray> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        QFile file(dir + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            out << file.readAll();
    }
    return out;
}

class ServiceReplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvfuzz::initLibraries();
        volume.setImageData(qvtest::ushortImage(5, 4, 3, [](int x, int y, int z) { return 100 * x + 10 * y + z; }));
        sum = voxelSum();
        const QString stl = qvtest::writeFile(qvtest::makeTempDir("replay") + "/t.stl", qvtest::kTetrahedronStl);
        surface = std::make_unique<zelSurface>(3, "loaded", stl.toStdString());
        ASSERT_TRUE(surface->readFile());
        // The corpus keeps files that loop a library for ever: the worker's wall
        // clock ends them, sooner than a user's file is given.
        zelFileService::instance().setWallClockLimitMs(3000);
        zelFsOutcome outcome;
        zelFsReadVolumeFile("/nonexistent.mha", outcome); // the service is running before the count
        descriptors = openDescriptors();
    }
    void TearDown() override
    {
        zelFileService::instance().setWallClockLimitMs(0);
        EXPECT_EQ(volume.voxelCount, 60);
        EXPECT_EQ(voxelSum(), sum);
        EXPECT_EQ(surface->mesh->GetNumberOfPoints(), 4);
        EXPECT_EQ(zelFsLiveMappings(), 0u);
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_GT(zelFileService::instance().pid(), 0);
    }
    std::uint64_t voxelSum() const
    {
        return std::accumulate(volume.ushortVoxels, volume.ushortVoxels + volume.voxelCount, std::uint64_t(0));
    }
    // A read through the service; what came back is checked and dropped.
    template <class Read>
    void expectContained(Read read)
    {
        auto result = read();
        if (result) {
            EXPECT_GT(result->GetNumberOfPoints(), 0);
        }
    }

    TVX::zelVolumeData volume{7, "loaded", "loaded.mha"};
    std::unique_ptr<zelSurface> surface;
    std::uint64_t sum = 0;
    int descriptors = 0;
};

TEST_F(ServiceReplay, VolumeFilesOfEverySuffix)
{
    for (const QByteArray &bytes : corpus("fuzz_volume_file")) {
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        for (const qvfuzz::VolumeSuffix &suffix : qvfuzz::kVolumeSuffixes) {
            const std::string path = qvfuzz::writeVolumeScratch(suffix, data, std::size_t(bytes.size()));
            zelFsOutcome outcome;
            expectContained([&] { return zelFsReadVolumeFile(path, outcome); });
        }
    }
    qvfuzz::clearScratch();
}

TEST_F(ServiceReplay, DicomFilesAsASeries)
{
    // GDCM loops on some of these until the worker's wall clock ends it: a short
    // one keeps the replay quick.
    zelFileService::instance().setWallClockLimitMs(1500);
    for (const QByteArray &bytes : corpus("fuzz_dicom_file")) {
        qvfuzz::clearScratch();
        const std::string folder = qvfuzz::scratchDir() + "/series";
        std::filesystem::create_directory(folder);
        qvfuzz::writeScratch("series/slice.dcm", reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                             std::size_t(bytes.size()));
        std::map<std::string, std::string> metaData;
        zelFsOutcome outcome;
        expectContained([&] { return zelFsReadImageSeries(folder, metaData, outcome); });
    }
    zelFileService::instance().setWallClockLimitMs(0);
    qvfuzz::clearScratch();
}

TEST_F(ServiceReplay, MeshFilesOfEverySuffix)
{
    for (const QByteArray &bytes : corpus("fuzz_mesh_file")) {
        for (const char *ext : {".stl", ".ply", ".obj"}) {
            qvfuzz::clearScratch();
            const std::string path = qvfuzz::writeScratch(
                std::string("mesh") + ext, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                std::size_t(bytes.size()));
            zelFsOutcome outcome;
            expectContained([&] { return zelFsReadMesh(path, outcome); });
        }
    }
    qvfuzz::clearScratch();
}

} // namespace
