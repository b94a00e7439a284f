// Whole-or-absent exports: the real writers of data/ through zelWriteWhole with the
// checks of what each export must hold, on a healthy disk, on a full one and under
// a file-size limit.
#include "data/zelfilecheck.h"
#include "data/zelmeshfiles.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelsceneexport.h"
#include "fileservice/zelwholewrite.h"
#include "fileservice/zelwrittenfiles.h"
#include "folderfiles.h"
#include "testsupport.h"
#include "../data/quietlibraries.h"

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkOutlineFilter.h>
#include <vtkPNGWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TVX;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

// 40 x 40 x 20 unsigned 16-bit voxels of noise: 64 000 voxel bytes, slices that
// compress badly, so every export is larger than the small disks below.
constexpr int NX = 40, NY = 40, NZ = 20;

std::uint32_t noise(std::uint32_t i)
{
    i ^= i >> 16;
    i *= 0x7feb352dU;
    i ^= i >> 15;
    i *= 0x846ca68bU;
    return i ^ (i >> 16);
}

void loadVolume(zelVolumeData &volume, int nx = NX, int ny = NY, int nz = NZ)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(nx, ny, nz);
    image->SetSpacing(0.5, 0.5, 1.0);
    image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(image->GetScalarPointer());
    for (int i = 0; i < nx * ny * nz; ++i)
        p[i] = (unsigned short)(noise(std::uint32_t(i)) & 0xffff);
    volume.setImageData(image);
}

vtkSmartPointer<vtkPolyData> sphere()
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetThetaResolution(48);
    source->SetPhiResolution(48);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(source->GetOutputPort());
    normals->Update();
    vtkSmartPointer<vtkPolyData> mesh = normals->GetOutput();
    return mesh;
}

zelMeshCounts meshCounts(vtkPolyData *mesh)
{
    zelMeshCounts counts;
    counts.points = mesh->GetNumberOfPoints();
    counts.pointData = mesh->GetPointData()->GetNumberOfArrays() > 0;
    return counts;
}

// The mesh exports by extension, through data/'s writers as the worker calls them.
bool writeMesh(const std::string &path, vtkPolyData *mesh)
{
    const std::string ext = zelLastExtension(path);
    return ext == ".stl" ? exportSurfaceSTL(path, mesh) : ext == ".ply" ? writeMeshPly(path, mesh) : writeMeshVtk(path, mesh);
}

constexpr int kShotWidth = 160, kShotHeight = 120;

// The screenshot's PNG write of an RGB buffer the main process grabbed.
bool writeShot(const std::string &path)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(kShotWidth, kShotHeight, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto *p = static_cast<unsigned char *>(image->GetScalarPointer());
    for (int i = 0; i < kShotWidth * kShotHeight * 3; ++i)
        p[i] = (unsigned char)(noise(std::uint32_t(i)) & 0xff);
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(image);
    writer->Write();
    return writer->GetErrorCode() == 0;
}

// The surface view's scene as the exporters take it: a render window, never
// shown (the exporters draw nothing), with a sphere and its outline.
struct SceneWindow
{
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();

    SceneWindow()
    {
        window->AddRenderer(renderer);
        const vtkSmartPointer<vtkPolyData> mesh = sphere();
        auto outline = vtkSmartPointer<vtkOutlineFilter>::New();
        outline->SetInputData(mesh);
        outline->Update();
        for (vtkPolyData *data : {mesh.Get(), outline->GetOutput()}) {
            auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
            mapper->SetInputData(data);
            auto actor = vtkSmartPointer<vtkActor>::New();
            actor->SetMapper(mapper);
            renderer->AddActor(actor);
        }
    }
};

bool writeScene(const std::string &path, std::string &reason)
{
    zelSceneFormat format = zelSceneFormat::Obj;
    if (!zelSceneFormatOf(zelLastExtension(path).substr(1), format))
        return false;
    SceneWindow scene;
    return zelExportScene(path, format, scene.window, scene.renderer, reason);
}

enum class Road
{
    Volume,
    Series,
    Slices,
    Mesh,
    Shot,
    Scene
};

struct Export
{
    const char *target; // file name in the target folder
    Road road;
    // A file an older export of that name left, which a failed write must keep.
    const char *oldFile;
};

const Export kExports[] = {
    {"ct.old.vol", Road::Volume, "ct.vol"},   {"ct.vti", Road::Volume, "ct.vti"},
    {"ct.mhd", Road::Volume, "ct.raw"},       {"ct.mha", Road::Volume, "ct.mha"},
    {"ct.nrrd", Road::Volume, "ct.nrrd"},     {"ct.nhdr", Road::Volume, "ct.nhdr"},
    {"ct.gipl", Road::Volume, "ct.gipl"},     {"ct.lsm", Road::Volume, "ct.lsm"},
    {"ct.hdr", Road::Volume, "ct.img"},       {"s.png", Road::Series, "s00001.png"},
    {"s.dcm", Road::Series, "s00020.dcm"},    {"s.jpg", Road::Series, "s00001.jpg"},
    {"s.jpeg", Road::Series, "s00001.jpeg"},  {"s.bmp", Road::Series, "s00001.bmp"},
    {"s.tif", Road::Series, "s00001.tif"},    {"s.tiff", Road::Series, "s00001.tiff"},
    {"st.jpg", Road::Slices, "st.txt"},       {"st.png", Road::Slices, "st_XY_00000.png"},
    {"m.stl", Road::Mesh, "m.stl"},           {"m.ply", Road::Mesh, "m.ply"},
    {"m.vtk", Road::Mesh, "m.vtk"},           {"shot.png", Road::Shot, "shot.png"},
    {"sc.obj", Road::Scene, "sc.obj"},        {"sc.wrl", Road::Scene, "sc.wrl"},
    {"sc.iv", Road::Scene, "sc.iv"},          {"sc.x3d", Road::Scene, "sc.x3d"},
};

// The files an older export of that name left: the OBJ's material file too.
std::vector<std::string> oldFiles(const Export &e)
{
    if (zelLastExtension(e.target) == ".obj")
        return {zelNameBeforeFirstDot(e.target) + ".mtl", e.oldFile};
    return {e.oldFile};
}

std::string label(const Export &e)
{
    return e.target;
}

// The export written through zelWriteWhole with its check; the data made afresh
// (in a forked child nothing of the parent's pipeline state is needed).
bool runExport(const Export &e, const std::string &target, std::string &reason)
{
    const std::int64_t dims[3] = {NX, NY, NZ};
    switch (e.road) {
    case Road::Volume:
    case Road::Series:
    case Road::Slices: {
        zelVolumeData volume(1, "ct", "ct");
        loadVolume(volume);
        zelVoxelLayout layout;
        std::copy(dims, dims + 3, layout.dims);
        const auto write = [&](const std::string &staged) {
            return e.road == Road::Volume   ? volume.writeFile(staged)
                : e.road == Road::Series ? volume.exportImageSeries(staged)
                                         : volume.exportSlices(staged);
        };
        const auto check = [&](const std::vector<std::string> &files, std::string &why) {
            return e.road == Road::Volume   ? zelVolumeFilesWhole(target, layout, files, why)
                : e.road == Road::Series ? zelImageSeriesFilesWhole(target, dims, files, why)
                                         : zelSliceStacksFilesWhole(target, volume.name, dims, files, why);
        };
        return zelWriteWhole(target, write, check, reason, layout.bytes());
    }
    case Road::Mesh: {
        auto mesh = sphere();
        const auto write = [&](const std::string &staged) {
            return writeMesh(staged, mesh);
        };
        const auto check = [&](const std::vector<std::string> &files, std::string &why) {
            return zelMeshFilesWhole(target, meshCounts(mesh), files, why);
        };
        return zelWriteWhole(target, write, check, reason, mesh->GetNumberOfPoints() * 12);
    }
    case Road::Shot: {
        const auto check = [&](const std::vector<std::string> &files, std::string &why) {
            return zelScreenshotFilesWhole(target, kShotWidth, kShotHeight, files, why);
        };
        // Noise pixels: at least a byte each in the PNG.
        return zelWriteWhole(target, writeShot, check, reason, kShotWidth * kShotHeight);
    }
    case Road::Scene: return writeScene(target, reason);
    }
    return false;
}

std::vector<std::string> entries(const std::string &folder)
{
    return qvtest::folderEntries(folder);
}

std::string slurp(const std::string &path)
{
    return qvtest::fileBytes(path);
}

void spit(const std::string &path, const std::string &bytes)
{
    ASSERT_TRUE(qvtest::putFile(path, bytes)) << path;
}

std::string folder(const char *name)
{
    return qvtest::makeTempDir(name).toStdString();
}

// The names an export must leave, from the checks' own knowledge of the writers.
std::vector<std::string> expectedNames(const Export &e)
{
    std::vector<std::string> names;
    const auto numbered = [](const std::string &prefix, int i, const std::string &ext) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", i);
        return prefix + digits + ext;
    };
    const std::string ext = zelLastExtension(e.target);
    const std::string stem = zelNameBeforeFirstDot(e.target);
    switch (e.road) {
    case Road::Volume: names = zelVolumeFileNames(e.target); break;
    case Road::Series:
        for (int i = 1; i <= NZ; ++i)
            names.push_back(numbered(stem, i, ext));
        break;
    case Road::Slices:
        for (int i = 0; i < NX; ++i)
            names.push_back(numbered(stem + "_YZ_", i, ext));
        for (int i = 0; i < NY; ++i)
            names.push_back(numbered(stem + "_XZ_", i, ext));
        for (int i = 0; i < NZ; ++i)
            names.push_back(numbered(stem + "_XY_", i, ext));
        names.push_back(stem + ".txt");
        break;
    case Road::Scene: names = oldFiles(e); break;
    default: names.push_back(e.target);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int threadCount()
{
    return int(entries("/proc/self/task").size());
}

// One export in a forked child; a child that dies (some library writers end the
// process on a full disk, by a signal or by exit()) is a failed write, as the
// worker's death is.
struct ChildResult
{
    bool ok = false;
    bool died = false; // ended without reporting
    pid_t pid = -1;
    std::string reason;
};

ChildResult runInChild(const std::function<bool(std::string &)> &run)
{
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    // Nothing buffered is printed twice by a child's exit().
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(60);
        std::string reason;
        const std::string report = (run(reason) ? "Y" : "N") + reason;
        const bool sent = ::write(fds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.pid = pid;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty()) {
        result.ok = report[0] == 'Y';
        result.reason = report.substr(1);
    } else {
        result.died = true;
        result.reason = WIFSIGNALED(status) ? std::string("the writer stopped: ") + strsignal(WTERMSIG(status))
                                            : "the writer ended the process with status "
                + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

// A folder of the test's own outside the test root: a library's exit() in a child
// runs the parent's exit handlers, which remove that root.
class Scratch
{
public:
    Scratch()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-wholewrite-XXXXXX";
        if (::mkdtemp(&pattern[0]))
            m_path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// A small tmpfs of its own for the length of a test.
class SmallDisk
{
public:
    SmallDisk(const std::string &where, const std::string &size) : m_path(where)
    {
        const std::string options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_error;
};

const std::string kOldBytes = "bytes of an earlier export, to be kept\n";

// The old files are put in place, the write runs in a child under `limit` (which
// sets up the child's restriction), and must fail leaving only the old files,
// byte for byte.
void expectExportFails(const std::string &dir, const Export &e, const std::function<void()> &limit,
                       const char *expectedReason)
{
    for (const std::string &name : entries(dir))
        ::unlink((dir + "/" + name).c_str());
    const std::vector<std::string> old = oldFiles(e);
    for (const std::string &name : old)
        spit(dir + "/" + name, kOldBytes);
    ASSERT_EQ(threadCount(), 1) << "the test process must fork before any thread starts";
    const ChildResult result = runInChild([&](std::string &reason) {
        limit();
        return runExport(e, dir + "/" + e.target, reason);
    });
    EXPECT_FALSE(result.ok) << "reported success";
    EXPECT_FALSE(result.reason.empty());
    if (result.died) {
        // The service's clean-up after a dead worker.
        std::cout << label(e) << ": " << result.reason << " (a failed write)\n";
        EXPECT_LE(zelRemoveStagingFolders(dir + "/" + e.target, result.pid), 1);
    } else {
        EXPECT_EQ(result.reason, expectedReason);
    }
    EXPECT_EQ(entries(dir), old) << "files or a staging folder left";
    for (const std::string &name : old)
        EXPECT_EQ(slurp(dir + "/" + name), kOldBytes) << name;
}

void expectEveryExportFails(const std::string &dir, const std::function<void()> &limit, const char *expectedReason)
{
    for (const Export &e : kExports) {
        SCOPED_TRACE(label(e));
        expectExportFails(dir, e, limit, expectedReason);
    }
}

// A child's limit on the size of the files it writes, in bytes.
std::function<void()> fileSizeLimit(std::int64_t bytes)
{
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
}

// Where a cut leaves whole lines or whole nodes, so the file's tail looks like an
// end: the end of a line past `from`, the end of the next line that only closes a
// node ("}", "]", "</...>"; npos when there is none), and a point inside a line.
struct Cuts
{
    size_t line, node, midLine;
};

Cuts cutsAfter(const std::string &text, size_t from)
{
    Cuts cuts{std::string::npos, std::string::npos, std::string::npos};
    for (size_t at = text.find('\n', from); at != std::string::npos && at + 1 < text.size();) {
        const size_t next = text.find('\n', at + 1);
        if (next == std::string::npos)
            break;
        std::string line = text.substr(at + 1, next - at - 1);
        line.erase(0, line.find_first_not_of(" \t"));
        if (cuts.line == std::string::npos)
            cuts.line = at + 1;
        if (cuts.midLine == std::string::npos && line.size() >= 6)
            cuts.midLine = at + 1 + (next - at - 1) / 2;
        if (cuts.node == std::string::npos && (line == "}" || line == "]" || line.compare(0, 2, "</") == 0))
            cuts.node = next + 1;
        if (cuts.node != std::string::npos && cuts.midLine != std::string::npos)
            break;
        at = next;
    }
    return cuts;
}

// Each scene format as written by a child on a healthy disk.
std::map<std::string, std::string> referenceScenes(const std::string &dir)
{
    std::map<std::string, std::string> bytes;
    for (const Export &e : kExports) {
        if (e.road != Road::Scene)
            continue;
        const ChildResult result = runInChild([&](std::string &reason) { return writeScene(dir + "/" + e.target, reason); });
        EXPECT_TRUE(result.ok) << e.target << ": " << result.reason;
        bytes[e.target] = slurp(dir + "/" + e.target);
    }
    return bytes;
}

} // namespace

TEST(WholeWrite, EveryExportLeavesExactlyItsFilesAndReplacesOldOnes)
{
    const std::string dir = folder("whole-success");
    for (const Export &e : kExports) {
        SCOPED_TRACE(label(e));
        const std::string sub = dir + "/" + std::to_string(&e - kExports);
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        spit(sub + "/" + e.oldFile, kOldBytes);
        std::string reason;
        testing::internal::CaptureStderr();
        const bool ok = runExport(e, sub + "/" + e.target, reason);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << reason << "\n" << err;
        EXPECT_EQ(reason, "");
        EXPECT_EQ(entries(sub), expectedNames(e));
        for (const std::string &name : oldFiles(e))
            EXPECT_NE(slurp(sub + "/" + name), kOldBytes) << name;
        // Written from memory, the X3D document still names its file.
        if (zelLastExtension(e.target) == ".x3d")
            EXPECT_NE(slurp(sub + "/" + e.target).find("content=\"" + sub + "/" + e.target + "\""), std::string::npos);
    }
}

// Each check refuses its files cut short: by one byte, by half, and the three
// headed formats cut to their voxel bytes (short by exactly their header).
TEST(WholeWrite, ChecksRefuseEveryFileCutShort)
{
    const std::string dir = folder("whole-cut");
    zelVolumeData volume(1, "ct", "ct");
    loadVolume(volume);
    auto mesh = sphere();
    const std::int64_t dims[3] = {NX, NY, NZ};
    zelVoxelLayout layout;
    std::copy(dims, dims + 3, layout.dims);
    for (const Export &e : kExports) {
        SCOPED_TRACE(label(e));
        // The scene checks have their own table below.
        if (e.road == Road::Scene)
            continue;
        const std::string sub = dir + "/" + std::to_string(&e - kExports);
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        const std::string target = sub + "/" + e.target;
        const std::string ext = zelLastExtension(target);
        bool written = false;
        testing::internal::CaptureStderr();
        switch (e.road) {
        case Road::Volume: written = volume.writeFile(target); break;
        case Road::Series: written = volume.exportImageSeries(target); break;
        case Road::Slices: written = volume.exportSlices(target); break;
        case Road::Mesh:
            written = writeMesh(target, mesh);
            break;
        case Road::Shot: written = writeShot(target); break;
        case Road::Scene: break;
        }
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(written);
        std::vector<std::string> files;
        for (const std::string &name : entries(sub))
            files.push_back(sub + "/" + name);
        const auto check = [&](std::string &why) {
            switch (e.road) {
            case Road::Volume: return zelVolumeFilesWhole(target, layout, files, why);
            case Road::Series: return zelImageSeriesFilesWhole(target, dims, files, why);
            case Road::Slices: return zelSliceStacksFilesWhole(target, volume.name, dims, files, why);
            case Road::Mesh: return zelMeshFilesWhole(target, meshCounts(mesh), files, why);
            case Road::Shot: return zelScreenshotFilesWhole(target, kShotWidth, kShotHeight, files, why);
            case Road::Scene: break;
            }
            return false;
        };
        std::string why;
        ASSERT_TRUE(check(why)) << why;

        // Stacks: the first, a middle and the last file stand for the others.
        std::vector<std::string> cutFiles = files;
        if (files.size() > 3)
            cutFiles = {files.front(), files[files.size() / 2], files.back()};
        for (const std::string &file : cutFiles) {
            const std::string whole = slurp(file);
            std::vector<size_t> cuts = {whole.size() - 1, whole.size() / 2, 0};
            const bool headed = ext == ".mha" || ext == ".nrrd" || ext == ".gipl";
            if (headed)
                cuts.push_back(size_t(layout.bytes()));
            // A legacy VTK file cut where a section starts.
            for (const char *section : {"\nPOLYGONS", "\nPOINT_DATA"})
                if (ext == ".vtk") {
                    ASSERT_NE(whole.find(section), std::string::npos) << section;
                    cuts.push_back(whole.find(section) + 1);
                }
            for (size_t cut : cuts) {
                ASSERT_EQ(::truncate(file.c_str(), off_t(cut)), 0);
                why.clear();
                EXPECT_FALSE(check(why)) << zelFileNameOf(file) << " cut to " << cut << " of " << whole.size();
                EXPECT_FALSE(why.empty());
                spit(file, whole);
            }
        }
        // A missing file or one the writer should not have made.
        const std::string gone = files.back();
        const std::string bytes = slurp(gone);
        ::unlink(gone.c_str());
        files.pop_back();
        EXPECT_FALSE(check(why));
        EXPECT_NE(why.find("was not written"), std::string::npos) << why;
        spit(gone, bytes);
        files.push_back(gone);
        spit(sub + "/stray.bin", "x");
        files.push_back(sub + "/stray.bin");
        EXPECT_FALSE(check(why));
        EXPECT_EQ(why, "the writer made an unexpected file stray.bin");
    }
}

// The OBJ is judged by its lines against the scene and the Inventor file by its
// nodes, so a cut where a line or a node ends fails as a cut inside one does.
TEST(WholeWrite, SceneChecksRefuseFilesCutWhereALineOrANodeEnds)
{
    const std::string dir = folder("whole-scene-cut");
    std::string reason;
    ASSERT_TRUE(writeScene(dir + "/sc.obj", reason)) << reason;
    ASSERT_TRUE(writeScene(dir + "/sc.iv", reason)) << reason;
    // The scene, counted here: the sphere's points and triangles, the outline's 8
    // corners and 12 edges, a material each.
    const vtkSmartPointer<vtkPolyData> mesh = sphere();
    zelObjSceneCounts counts;
    counts.materials = 2;
    counts.points = mesh->GetNumberOfPoints() + 8;
    counts.cells = mesh->GetNumberOfPolys() + 12;
    const std::vector<std::string> objFiles = {dir + "/sc.mtl", dir + "/sc.obj"};
    std::string why;
    ASSERT_TRUE(zelObjSceneFilesWhole(dir + "/sc.obj", counts, objFiles, why)) << why;
    ASSERT_TRUE(zelInventorFileWhole(dir + "/sc.iv", why)) << why;

    struct Row
    {
        const char *file;
        const char *where;
        std::function<size_t(const std::string &)> cut;
    };
    const auto lastLineStart = [](const std::string &t) { return t.rfind('\n', t.size() - 2) + 1; };
    const Row rows[] = {
        {"sc.obj", "a line end in the middle", [](const std::string &t) { return cutsAfter(t, t.size() / 2).line; }},
        {"sc.obj", "inside a line", [](const std::string &t) { return cutsAfter(t, t.size() / 2).midLine; }},
        {"sc.obj", "before the last face", lastLineStart},
        {"sc.obj", "inside the last line end", [](const std::string &t) { return t.size() - 1; }},
        {"sc.obj", "before the outline's edges", [](const std::string &t) { return t.find("\nl ") + 1; }},
        {"sc.obj", "before the outline's group", [](const std::string &t) { return t.rfind("\ng ") + 1; }},
        {"sc.mtl", "before the last block's end", lastLineStart},
        {"sc.mtl", "after the first block", [](const std::string &t) { return t.find("\nnewmtl", t.find("newmtl") + 1) + 1; }},
        {"sc.mtl", "inside the last line end", [](const std::string &t) { return t.size() - 1; }},
        {"sc.iv", "a node end in the middle", [](const std::string &t) { return cutsAfter(t, t.size() / 2).node; }},
        {"sc.iv", "a line end in the middle", [](const std::string &t) { return cutsAfter(t, t.size() / 2).line; }},
        {"sc.iv", "before the last brace", [](const std::string &t) { return t.rfind('}'); }},
        {"sc.iv", "the header line only", [](const std::string &t) { return t.find('\n') + 1; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.file) + " cut " + row.where);
        const std::string path = dir + "/" + row.file;
        const std::string whole = slurp(path);
        const size_t cut = row.cut(whole);
        ASSERT_LT(cut, whole.size());
        ASSERT_EQ(::truncate(path.c_str(), off_t(cut)), 0);
        why.clear();
        if (zelLastExtension(path) == ".iv")
            EXPECT_FALSE(zelInventorFileWhole(path, why));
        else
            EXPECT_FALSE(zelObjSceneFilesWhole(dir + "/sc.obj", counts, objFiles, why));
        EXPECT_FALSE(why.empty());
        spit(path, whole);
    }
    // The pair must be whole together, and nothing else beside it.
    EXPECT_FALSE(zelObjSceneFilesWhole(dir + "/sc.obj", counts, {dir + "/sc.obj"}, why));
    EXPECT_EQ(why, "the file sc.mtl was not written");
    counts.materials = 3;
    EXPECT_FALSE(zelObjSceneFilesWhole(dir + "/sc.obj", counts, objFiles, why));
}

TEST(WholeWrite, FailuresOfTheWriterOrTheCheckLeaveOldFilesAndNoStagingFolder)
{
    const std::string dir = folder("whole-fail");
    const std::string target = dir + "/a.dat";
    spit(target, kOldBytes);
    spit(dir + "/a.raw", kOldBytes);
    const auto two = [](const std::string &staged) {
        spit(staged, "new header");
        spit(zelFolderOf(staged) + "/a.raw", "new data");
        return true;
    };
    const auto pass = [](const std::vector<std::string> &, std::string &) { return true; };
    struct Case
    {
        const char *what;
        std::function<bool(const std::string &)> write;
        std::function<bool(const std::vector<std::string> &, std::string &)> check;
        const char *reason;
    };
    const Case cases[] = {
        {"writer false", [](const std::string &s) { spit(s, "part"); return false; }, pass,
         "the writer reported a failure"},
        {"writer throws", [](const std::string &) -> bool { throw std::runtime_error("no memory"); }, pass,
         "the writer stopped: no memory"},
        {"nothing written", [](const std::string &) { return true; }, pass, "the writer made no file"},
        {"a folder written", [](const std::string &s) { return ::mkdir(s.c_str(), 0700) == 0; }, pass,
         "the writer made a.dat, which is not a plain file"},
        {"check refuses", two,
         [](const std::vector<std::string> &files, std::string &why) {
             why = "seen " + std::to_string(files.size());
             return false;
         },
         "seen 2"},
        {"check throws", two,
         [](const std::vector<std::string> &, std::string &) -> bool { throw std::runtime_error("bad"); },
         "the check stopped: bad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_FALSE(zelWriteWhole(target, c.write, c.check, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw"}));
        EXPECT_EQ(slurp(target), kOldBytes);
        EXPECT_EQ(slurp(dir + "/a.raw"), kOldBytes);
    }

    // A folder in the way of the second file: found before the first rename.
    ::unlink((dir + "/a.raw").c_str());
    ASSERT_EQ(::mkdir((dir + "/a.raw").c_str(), 0700), 0);
    std::string reason;
    EXPECT_FALSE(zelWriteWhole(target, two, pass, reason));
    EXPECT_EQ(reason, "a folder has the name a.raw");
    EXPECT_EQ(slurp(target), kOldBytes);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw"}));
    ::rmdir((dir + "/a.raw").c_str());

    // No folder to write in.
    EXPECT_FALSE(zelWriteWhole(dir + "/missing/a.dat", two, pass, reason));
    EXPECT_EQ(reason, "the folder does not exist");

    // Both files replaced together, nothing else left.
    EXPECT_TRUE(zelWriteWhole(target, two, pass, reason)) << reason;
    EXPECT_EQ(slurp(target), "new header");
    EXPECT_EQ(slurp(dir + "/a.raw"), "new data");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw"}));
}

// A move into place failing after others succeeded: the moved ones are undone, so
// the target folder holds the old set, never a mix reported either way.
TEST(WholeWrite, RenameFailingPartWayPutsEveryOldFileBack)
{
    const std::string dir = folder("whole-rename");
    const auto three = [](const std::string &staged) {
        spit(staged, "new header");
        spit(zelFolderOf(staged) + "/a.raw", "new data");
        spit(zelFolderOf(staged) + "/a.txt", "new note");
        return true;
    };
    const auto pass = [](const std::vector<std::string> &, std::string &) { return true; };
    spit(dir + "/a.dat", kOldBytes);
    spit(dir + "/a.txt", kOldBytes); // a.raw is new: it must go again
    // Again where the old files cannot be linked and are moved aside instead.
    for (const bool linkFails : {false, true}) {
        if (linkFails)
            zelSetWholeWriteLink([](const char *, const char *) {
                errno = EPERM;
                return -1;
            });
        for (int failAt = 0; failAt < 3; ++failAt) {
            SCOPED_TRACE(std::to_string(failAt) + (linkFails ? ", no hard links" : ""));
            int moves = 0;
            zelSetWholeWriteRename([&](const char *from, const char *to) {
                if (moves++ == failAt) {
                    errno = EIO;
                    return -1;
                }
                return ::rename(from, to);
            });
            std::string reason;
            EXPECT_FALSE(zelWriteWhole(dir + "/a.dat", three, pass, reason));
            zelSetWholeWriteRename({});
            EXPECT_EQ(reason, "the disk reported an input/output error");
            EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.txt"}));
            EXPECT_EQ(slurp(dir + "/a.dat"), kOldBytes);
            EXPECT_EQ(slurp(dir + "/a.txt"), kOldBytes);
        }
        zelSetWholeWriteLink({});
    }
    std::string reason;
    EXPECT_TRUE(zelWriteWhole(dir + "/a.dat", three, pass, reason)) << reason;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw", "a.txt"}));
    EXPECT_EQ(slurp(dir + "/a.txt"), "new note");
}

TEST(WholeWrite, StagingFoldersOfAKilledWriterAreRemoved)
{
    const std::string dir = folder("whole-killed");
    const ChildResult result = runInChild([&](std::string &reason) {
        return zelWriteWhole(
            dir + "/a.mha",
            [](const std::string &staged) {
                spit(staged, "half");
                ::raise(SIGKILL);
                return true;
            },
            [](const std::vector<std::string> &, std::string &) { return true; }, reason);
    });
    ASSERT_TRUE(result.died);
    const std::vector<std::string> left = entries(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".qv-export-", 0), 0u) << left[0];
    // Only the dead writer's folder goes, by its process id.
    const std::string own = dir + "/.qv-export-" + std::to_string(::getpid()) + "-abcdef";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const pid_t dead = pid_t(std::stol(left[0].substr(11)));
    EXPECT_EQ(zelRemoveStagingFolders(dir + "/a.mha", dead), 1);
    EXPECT_EQ(entries(dir), std::vector<std::string>{zelFileNameOf(own)});
}

namespace {

// Three files, two of which replace old ones, in a folder that holds another file.
const auto kThree = [](const std::string &staged) {
    spit(staged, "new header");
    spit(zelFolderOf(staged) + "/a.raw", "new data");
    spit(zelFolderOf(staged) + "/a.txt", "new note");
    return true;
};
const auto kPass = [](const std::vector<std::string> &, std::string &) { return true; };

void putOldSet(const std::string &dir)
{
    spit(dir + "/other.bin", "another file of the user's");
    spit(dir + "/a.dat", kOldBytes);
    spit(dir + "/a.txt", kOldBytes);
}

void expectOldSet(const std::string &dir)
{
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.txt", "other.bin"}));
    EXPECT_EQ(slurp(dir + "/a.dat"), kOldBytes);
    EXPECT_EQ(slurp(dir + "/a.txt"), kOldBytes);
    EXPECT_EQ(slurp(dir + "/other.bin"), "another file of the user's");
}

} // namespace

// A writer or commit killed after any of its steps leaves a staging folder of a
// process that no longer runs; the next recovery of the folder puts every old file
// back and removes every new one, whether the old files were linked or moved aside.
TEST(WholeWrite, AKillAfterAnyStepIsRolledBackByTheNextRecovery)
{
    const std::pair<const char *, int> steps[] = {
        {"written", 1}, {"checked", 1},  {"synced", 1},   {"synced", 3}, {"journal", 1},
        {"setaside", 1}, {"setaside", 2}, {"rename", 1}, {"rename", 2}, {"rename", 3}, {"committed", 1},
    };
    const std::string dir = folder("whole-kill");
    putOldSet(dir);
    for (const bool linkFails : {false, true}) {
        for (const auto &[step, count] : steps) {
            SCOPED_TRACE(std::string(step) + ":" + std::to_string(count) + (linkFails ? ", no hard links" : ""));
            const ChildResult result = runInChild([&, step = step, count = count](std::string &reason) {
                if (linkFails)
                    zelSetWholeWriteLink([](const char *, const char *) {
                        errno = EPERM;
                        return -1;
                    });
                zelSetWholeWriteStepHook([&](const char *what, int n) {
                    if (std::strcmp(what, step) == 0 && n == count)
                        ::raise(SIGKILL);
                });
                return zelWriteWhole(dir + "/a.dat", kThree, kPass, reason);
            });
            ASSERT_TRUE(result.died);
            EXPECT_EQ(zelRecoverFolder(dir), 1);
            expectOldSet(dir);
        }
    }
    std::string reason;
    EXPECT_TRUE(zelWriteWhole(dir + "/a.dat", kThree, kPass, reason)) << reason;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw", "a.txt", "other.bin"}));
    EXPECT_EQ(slurp(dir + "/a.txt"), "new note");
}

// What recovery leaves alone: a file the user made at a journaled name after the
// kill, and the staging folders of processes that still run; what it restores: a
// set-aside file whose target is missing, also from a folder without a journal
// (as an older version left them).
TEST(WholeWrite, RecoveryKeepsWhatTheUserMadeAndRestoresOldFilesWithoutAJournal)
{
    struct Case
    {
        const char *what;
        const char *step;
        bool linkFails;
        bool inPlace; // the user rewrites the file at that name rather than making a new one
    };
    const Case cases[] = {
        {"the new file in place, the old one linked", "rename", false, false},
        {"the new file in place and rewritten by the user", "rename", false, true},
        {"the old file moved aside, its name free", "setaside", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = folder("whole-user");
        putOldSet(dir);
        const ChildResult result = runInChild([&](std::string &reason) {
            if (c.linkFails)
                zelSetWholeWriteLink([](const char *, const char *) {
                    errno = EPERM;
                    return -1;
                });
            zelSetWholeWriteStepHook([&](const char *what, int n) {
                if (std::strcmp(what, c.step) == 0 && n == 1)
                    ::raise(SIGKILL);
            });
            return zelWriteWhole(dir + "/a.dat", kThree, kPass, reason);
        });
        ASSERT_TRUE(result.died);
        if (!c.inPlace)
            ::unlink((dir + "/a.dat").c_str());
        spit(dir + "/a.dat", "the user's own file");
        EXPECT_EQ(zelRecoverFolder(dir), 1);
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.txt", "other.bin"}));
        EXPECT_EQ(slurp(dir + "/a.dat"), "the user's own file");
        EXPECT_EQ(slurp(dir + "/a.txt"), kOldBytes);
    }

    const std::string dir = folder("whole-oldversion");
    spit(dir + "/other.bin", "another file of the user's");
    // An older writer moved a.dat aside into its staging folder and was killed.
    const std::string stale = dir + "/.qv-export-" + std::to_string(qvtest::endedProcessId()) + "-Ab12Cd";
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((stale + "/.qv-old").c_str(), 0700), 0);
    spit(stale + "/.qv-old/a.dat", kOldBytes);
    spit(stale + "/a.dat", "new header");
    // A live process's staging folder is its own business.
    const std::string live = dir + "/.qv-export-" + std::to_string(::getpid()) + "-Ef34Gh";
    ASSERT_EQ(::mkdir(live.c_str(), 0700), 0);
    EXPECT_EQ(zelRecoverFolder(dir), 1);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{zelFileNameOf(live), "a.dat", "other.bin"}));
    EXPECT_EQ(slurp(dir + "/a.dat"), kOldBytes);
}

// The commit takes exactly the names the export makes, each a plain file of one
// link: anything else is refused before an old file is touched.
TEST(WholeWrite, TheCommitTakesExactlyTheExpectedNamesEachAPlainFile)
{
    const std::string dir = folder("whole-commit");
    putOldSet(dir);
    const std::vector<std::string> names = {"a.dat", "a.raw", "a.txt"};
    struct Case
    {
        const char *what;
        std::function<void(const std::string &files)> stage;
        const char *reason;
    };
    const auto three = [](const std::string &files) { kThree(files + "/a.dat"); };
    const Case cases[] = {
        {"a name missing",
         [](const std::string &f) {
             spit(f + "/a.dat", "x");
             spit(f + "/a.txt", "x");
         },
         "the file a.raw was not written"},
        {"a name more",
         [&](const std::string &f) {
             three(f);
             spit(f + "/b.dat", "x");
         },
         "the writer made an unexpected file b.dat"},
        {"a second link to another file",
         [&](const std::string &f) {
             three(f);
             ::unlink((f + "/a.raw").c_str());
             ASSERT_EQ(::link((dir + "/other.bin").c_str(), (f + "/a.raw").c_str()), 0);
         },
         "the writer made a.raw, which is not a plain file"},
        {"a symbolic link",
         [&](const std::string &f) {
             three(f);
             ::unlink((f + "/a.raw").c_str());
             ASSERT_EQ(::symlink((dir + "/other.bin").c_str(), (f + "/a.raw").c_str()), 0);
         },
         "the writer made a.raw, which is not a plain file"},
        {"a folder",
         [&](const std::string &f) {
             three(f);
             ::unlink((f + "/a.txt").c_str());
             ASSERT_EQ(::mkdir((f + "/a.txt").c_str(), 0700), 0);
         },
         "the writer made a.txt, which is not a plain file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string staging, reason;
        ASSERT_TRUE(zelMakeStagingFolder(dir, staging, reason)) << reason;
        c.stage(zelStagedFilesFolder(staging));
        EXPECT_FALSE(zelCommitStaged(staging, dir, names, reason));
        EXPECT_EQ(reason, c.reason);
        expectOldSet(dir);
    }
    std::string staging, reason;
    ASSERT_TRUE(zelMakeStagingFolder(dir, staging, reason)) << reason;
    three(zelStagedFilesFolder(staging));
    EXPECT_TRUE(zelCommitStaged(staging, dir, names, reason)) << reason;
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.dat", "a.raw", "a.txt", "other.bin"}));
    EXPECT_EQ(slurp(dir + "/a.dat"), "new header");
}

TEST(WholeWrite, FileSizeLimitFailsEveryExport)
{
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    expectEveryExportFails(scratch.path(), fileSizeLimit(1000), "the file is larger than the file-size limit");
}

// A file-size limit that cuts a scene where a line or a node ends, and inside a
// line: each export fails and the old files keep their bytes.
TEST(WholeWrite, FileSizeLimitCutsSceneExportsOnLineAndNodeBoundaries)
{
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string ref = scratch.path() + "/ref", dir = scratch.path() + "/out";
    ASSERT_EQ(::mkdir(ref.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::map<std::string, std::string> whole = referenceScenes(ref);
    for (const Export &e : kExports) {
        if (e.road != Road::Scene)
            continue;
        const std::string &text = whole.at(e.target);
        ASSERT_GT(text.size(), 4000u) << e.target;
        const Cuts cuts = cutsAfter(text, text.size() / 2);
        const std::pair<const char *, size_t> rows[] = {{"a line end", cuts.line}, {"a node end", cuts.node},
                                                        {"inside a line", cuts.midLine}};
        for (const auto &row : rows) {
            if (row.second == std::string::npos)
                continue; // the OBJ has no nodes
            SCOPED_TRACE(std::string(e.target) + " cut at " + row.first + ", byte " + std::to_string(row.second));
            expectExportFails(dir, e, fileSizeLimit(std::int64_t(row.second)),
                              "the file is larger than the file-size limit");
        }
    }
}

// A link at a target's name is replaced by the new file, as rename replaces it;
// the file it pointed to keeps its bytes.
TEST(WholeWrite, LinkAtATargetIsReplacedNotWrittenThrough)
{
    const std::string dir = folder("whole-link");
    const std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    for (const Export &e : kExports) {
        SCOPED_TRACE(label(e));
        const std::string sub = dir + "/" + std::to_string(&e - kExports);
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        const std::vector<std::string> names = expectedNames(e);
        const std::string pointed = elsewhere + "/" + std::to_string(&e - kExports);
        spit(pointed, kOldBytes);
        // The link at the file the format writes first (the .mtl of the OBJ pair).
        ASSERT_EQ(::symlink(pointed.c_str(), (sub + "/" + names.front()).c_str()), 0);
        std::string reason;
        testing::internal::CaptureStderr();
        const bool ok = runExport(e, sub + "/" + e.target, reason);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << reason;
        struct stat st;
        ASSERT_EQ(::lstat((sub + "/" + names.front()).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << names.front() << " is still a link";
        EXPECT_EQ(slurp(pointed), kOldBytes);
        EXPECT_EQ(entries(sub), names);
    }
}

TEST(WholeWrite, FullDiskFailsEveryExport)
{
    Scratch scratch;
    const std::string dir = scratch.path() + "/disk";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    SmallDisk disk(dir, "16k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    expectEveryExportFails(dir, [] {}, "there is not enough space on the disk");
}

// A disk with room for the voxels alone: the headed formats cannot fit and fail.
TEST(WholeWrite, DiskHoldingExactlyTheVoxelBytesFailsHeadedFormats)
{
    constexpr int nx = 64, ny = 64, nz = 4; // 32 KiB, whole pages
    Scratch scratch;
    const std::string dir = scratch.path() + "/disk";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    SmallDisk disk(dir, std::to_string(nx * ny * nz * 2));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    for (const char *name : {"ct.mha", "ct.nrrd", "ct.gipl"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(threadCount(), 1);
        const std::string target = dir + "/" + name;
        const ChildResult result = runInChild([&](std::string &reason) {
            zelVolumeData volume(1, "ct", "ct");
            loadVolume(volume, nx, ny, nz);
            zelVoxelLayout layout;
            layout.dims[0] = nx, layout.dims[1] = ny, layout.dims[2] = nz;
            return zelWriteWhole(
                target, [&](const std::string &staged) { return volume.writeFile(staged); },
                [&](const std::vector<std::string> &files, std::string &why) {
                    return zelVolumeFilesWhole(target, layout, files, why);
                },
                reason, layout.bytes());
        });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "there is not enough space on the disk");
        EXPECT_TRUE(entries(dir).empty());
    }
}
