#include "fileservice/zelsceneexport.h"

#include "data/zelfilecheck.h"
#include "fileservice/zelwholewrite.h"
#include "fileservice/zelwrittenfiles.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAssemblyNode.h>
#include <vtkAssemblyPath.h>
#include <vtkCellArray.h>
#include <vtkGeometryFilter.h>
#include <vtkIVExporter.h>
#include <vtkMapper.h>
#include <vtkOBJExporter.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>
#include <vtkVRMLExporter.h>
#include <vtkX3DExporter.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TVX {

namespace {

// A write past the file-size limit fails with EFBIG, as on a full disk, instead
// of ending the program.
class FileSizeSignalIgnored
{
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &m_previous, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction m_previous;
};

vtkRenderer *sceneRenderer(vtkRenderWindow *window, vtkRenderer *renderer)
{
    if (renderer)
        return renderer;
    vtkRendererCollection *renderers = window->GetRenderers();
    return renderers ? renderers->GetFirstRenderer() : nullptr;
}

template <class Exporter>
vtkSmartPointer<Exporter> newExporter(vtkRenderWindow *window, vtkRenderer *renderer)
{
    auto exporter = vtkSmartPointer<Exporter>::New();
    exporter->SetRenderWindow(window);
    if (renderer)
        exporter->SetActiveRenderer(renderer);
    return exporter;
}

// The parts the OBJ exporter writes, counted as it walks them: every visible
// actor with a mapper (and every part of an assembly) gets a material; those with
// input their points and cells, a non-polygonal input through the geometry filter.
zelObjSceneCounts objSceneCounts(vtkRenderer *renderer)
{
    zelObjSceneCounts counts;
    vtkActorCollection *actors = renderer ? renderer->GetActors() : nullptr;
    if (!actors)
        return counts;
    vtkCollectionSimpleIterator it;
    actors->InitTraversal(it);
    while (vtkActor *actor = actors->GetNextActor(it)) {
        actor->InitPathTraversal();
        while (vtkAssemblyPath *path = actor->GetNextPath()) {
            auto *part = vtkActor::SafeDownCast(path->GetLastNode()->GetViewProp());
            if (!part || !part->GetMapper() || !part->GetVisibility())
                continue;
            ++counts.materials;
            vtkDataSet *input = part->GetMapper()->GetInput();
            if (!input)
                continue;
            vtkSmartPointer<vtkPolyData> mesh = vtkPolyData::SafeDownCast(input);
            if (!mesh) {
                auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
                geometry->SetInputConnection(part->GetMapper()->GetInputConnection(0, 0));
                geometry->Update();
                mesh = geometry->GetOutput();
            }
            counts.points += mesh->GetNumberOfPoints();
            counts.cells += mesh->GetNumberOfPolys() + mesh->GetNumberOfLines() + mesh->GetNumberOfVerts();
            // One line per strip triangle.
            if (vtkCellArray *strips = mesh->GetStrips())
                for (vtkIdType i = 0; i < strips->GetNumberOfCells(); ++i)
                    counts.cells += std::max<vtkIdType>(strips->GetCellSize(i) - 2, 0);
        }
    }
    return counts;
}

// `size` bytes into a new file, synced and closed; false with `error` set otherwise.
bool writeNewFile(const std::string &path, const char *data, std::size_t size, int &error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, std::min<std::size_t>(size - done, std::size_t(1) << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            ::close(fd);
            return false;
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) {
        error = errno;
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The VRML exporter writes into a stream of ours, so every failed write shows:
// the stream's error flag, its flush, the sync and the close, and the file holds
// what the stream took. `bytes` gets that count.
bool writeVrml(const std::string &path, vtkRenderWindow *window, vtkRenderer *renderer, std::int64_t &bytes,
               int &error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    FILE *stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!stream) {
        error = errno;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    try {
        auto exporter = newExporter<vtkVRMLExporter>(window, renderer);
        exporter->SetFilePointer(stream);
        exporter->Write();
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    bool ok = std::fflush(stream) == 0;
    if (!ok)
        error = errno;
    ok = ok && !std::ferror(stream);
    bytes = ok ? std::int64_t(std::ftell(stream)) : -1;
    if (ok && ::fsync(::fileno(stream)) != 0) {
        error = errno;
        ok = false;
    }
    if (std::fclose(stream) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok && bytes > 0 && zelRegularFileSize(path) == bytes;
}

// True when a file of `size` bytes may have been cut by the file-size limit
// (writes stop there without a word to the exporters that write by name).
bool reachesFileSizeLimit(std::int64_t size)
{
    struct rlimit limit;
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && size >= std::int64_t(limit.rlim_cur);
}

// A memory file of the process's own, closed and unmapped on every way out.
class MemoryFile
{
public:
    MemoryFile() : m_fd(::memfd_create("qv-scene-export", MFD_CLOEXEC)) {}
    ~MemoryFile()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    bool valid() const { return m_fd >= 0; }
    // The name an exporter opens it by.
    std::string name() const { return "/proc/self/fd/" + std::to_string(m_fd); }
    // Its bytes, mapped once written; null when it is empty or cannot be mapped.
    const char *map(std::size_t &size)
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size <= 0)
            return nullptr;
        m_size = std::size_t(st.st_size);
        void *data = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (data == MAP_FAILED)
            return nullptr;
        m_data = data;
        size = m_size;
        return static_cast<const char *>(m_data);
    }

private:
    int m_fd;
    void *m_data = nullptr;
    std::size_t m_size = 0;
};

// Bytes an exporter made in memory, written whole to `target`.
bool writeBytesWhole(const std::string &target, const char *data, std::size_t size, std::string &reason)
{
    int error = 0;
    const bool ok = zelWriteWhole(
        target, [&](const std::string &staged) { return writeNewFile(staged, data, size, error); },
        [&](const std::vector<std::string> &files, std::string &why) {
            return zelSceneFileWhole(target, std::int64_t(size), files, why);
        },
        reason, std::int64_t(size));
    if (!ok && error != 0)
        reason = zelWriteErrorText(error);
    return ok;
}

bool exportInventor(const std::string &target, vtkRenderWindow *window, vtkRenderer *renderer, std::string &reason)
{
    // The exporter opens a file by name and keeps its write errors: it writes
    // into memory, which is judged whole before a byte goes to disk.
    MemoryFile memory;
    if (!memory.valid()) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    auto exporter = newExporter<vtkIVExporter>(window, renderer);
    exporter->SetFileName(memory.name().c_str());
    exporter->Write();
    std::size_t size = 0;
    const char *data = memory.map(size);
    if (!data) {
        reason = "the exporter wrote nothing";
        return false;
    }
    if (reachesFileSizeLimit(std::int64_t(size))) {
        reason = zelWriteErrorText(EFBIG);
        return false;
    }
    if (!zelInventorFileWhole(memory.name(), reason))
        return false;
    return writeBytesWhole(target, data, size, reason);
}

bool exportX3d(const std::string &target, vtkRenderWindow *window, vtkRenderer *renderer, std::string &reason)
{
    auto exporter = newExporter<vtkX3DExporter>(window, renderer);
    // Into memory; the name only goes into the document's head, as before.
    exporter->SetFileName(target.c_str());
    exporter->SetWriteToOutputString(1);
    exporter->Write();
    const char *data = exporter->GetOutputString();
    const vtkIdType size = exporter->GetOutputStringLength();
    // The string is not terminated: its length bounds it.
    const std::string close = "</X3D>";
    std::string tail = data && size > 0 ? std::string(data + std::max<vtkIdType>(size - 64, 0), data + size) : "";
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
        tail.pop_back();
    if (tail.size() < close.size() || tail.compare(tail.size() - close.size(), close.size(), close) != 0) {
        reason = "the exporter did not finish the X3D document";
        return false;
    }
    return writeBytesWhole(target, data, std::size_t(size), reason);
}

// OBJ: <folder>/<stem>.obj, the name the exporter writes beside its .mtl.
std::string objTarget(const std::string &path)
{
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    return folder.string() + "/" + p.stem().string() + ".obj";
}

bool exportObj(const std::string &path, vtkRenderWindow *window, vtkRenderer *renderer, std::string &reason)
{
    const std::string target = objTarget(path);
    // The exporter takes a prefix only and reports nothing: its two files are
    // judged by their lines against the scene.
    const auto write = [&](const std::string &staged) {
        const std::string prefix = staged.substr(0, staged.size() - 4);
        auto exporter = newExporter<vtkOBJExporter>(window, renderer);
        exporter->SetFilePrefix(prefix.c_str());
        exporter->Write();
        return true;
    };
    const auto check = [&](const std::vector<std::string> &files, std::string &why) {
        return zelObjSceneFilesWhole(target, objSceneCounts(sceneRenderer(window, renderer)), files, why);
    };
    return zelWriteWhole(target, write, check, reason);
}

} // namespace

bool zelSceneFormatOf(const std::string &suffix, zelSceneFormat &format)
{
    static const struct
    {
        const char *suffix;
        zelSceneFormat format;
    } kFormats[] = {{"obj", zelSceneFormat::Obj},
                    {"wrl", zelSceneFormat::Vrml},
                    {"iv", zelSceneFormat::Inventor},
                    {"x3d", zelSceneFormat::X3d}};
    for (const auto &row : kFormats)
        if (suffix == row.suffix) {
            format = row.format;
            return true;
        }
    return false;
}

bool zelExportScene(const std::string &path, zelSceneFormat format, vtkRenderWindow *window, vtkRenderer *renderer,
                    std::string &reason)
{
    reason.clear();
    if (path.empty() || !window) {
        reason = "there is no scene to export";
        return false;
    }
    if (!sceneRenderer(window, renderer)) {
        reason = "the view has no renderer";
        return false;
    }
    FileSizeSignalIgnored fileSizeSignal;
    try {
        switch (format) {
        case zelSceneFormat::Obj: return exportObj(path, window, renderer, reason);
        case zelSceneFormat::Inventor: return exportInventor(path, window, renderer, reason);
        case zelSceneFormat::X3d: return exportX3d(path, window, renderer, reason);
        case zelSceneFormat::Vrml: {
            int error = 0;
            std::int64_t bytes = -1;
            const bool ok = zelWriteWhole(
                path,
                [&](const std::string &staged) { return writeVrml(staged, window, renderer, bytes, error); },
                [&](const std::vector<std::string> &files, std::string &why) {
                    return zelSceneFileWhole(path, bytes, files, why);
                },
                reason);
            if (!ok && error != 0)
                reason = zelWriteErrorText(error);
            return ok;
        }
        }
    } catch (const std::exception &e) {
        reason = std::string("the exporter stopped: ") + e.what();
    }
    return false;
}

bool exportSceneOBJ(std::string path, vtkRenderWindow *window)
{
    std::string reason;
    return zelExportScene(path, zelSceneFormat::Obj, window, nullptr, reason);
}

} // namespace TVX
