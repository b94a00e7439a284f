#include "fileservice/zelfspayload.h"

#include "data/zelvoxelsource.h"
#include "fileservice/zelfsprotocol.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TVX {

namespace {

std::mutex g_mappingsLock;
std::map<void *, std::size_t> &mappings()
{
    static std::map<void *, std::size_t> table;
    return table;
}

std::string errnoText(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool knownScalarType(int type)
{
    switch (type) {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
    case VTK_UNSIGNED_CHAR:
    case VTK_SHORT:
    case VTK_UNSIGNED_SHORT:
    case VTK_INT:
    case VTK_UNSIGNED_INT:
    case VTK_LONG_LONG:
    case VTK_UNSIGNED_LONG_LONG:
    case VTK_FLOAT:
    case VTK_DOUBLE: return true;
    default: return false;
    }
}

// a * b, false when it leaves the int64 range or a factor is negative.
bool multiply(std::int64_t a, std::int64_t b, std::int64_t &out)
{
    if (a < 0 || b < 0 || (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a))
        return false;
    out = a * b;
    return true;
}

// a + b, false when it leaves the int64 range.
bool add(std::int64_t a, std::int64_t b, std::int64_t &out) { return !__builtin_add_overflow(a, b, &out); }

std::int64_t fdSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return std::int64_t(st.st_size);
}

// Exactly one memfd in the descriptors, taken out of the vector.
int takeOneFd(std::vector<int> &fds, std::string &why)
{
    if (fds.size() != 1) {
        why = "the reply carries " + std::to_string(fds.size()) + " data descriptors instead of one";
        zelFsCloseAll(fds);
        return -1;
    }
    const int fd = fds.front();
    fds.clear();
    return fd;
}

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

constexpr int kCellKinds = 4;

vtkCellArray *cellsOf(vtkPolyData *mesh, int kind)
{
    switch (kind) {
    case 0: return mesh->GetVerts();
    case 1: return mesh->GetLines();
    case 2: return mesh->GetPolys();
    default: return mesh->GetStrips();
    }
}

// The arrays of a mesh's memfd follow each other unpadded (after the float points
// of an odd point count the ids lie off their alignment), so every value goes in
// and out of a mapping by memcpy, never through a typed pointer.
void storeTriples(vtkDataArray *array, char *out, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        double v[3];
        array->GetTuple(vtkIdType(i), v);
        const float f[3] = {float(v[0]), float(v[1]), float(v[2])};
        std::memcpy(out + 12 * i, f, sizeof f);
    }
}

void storeIds(vtkDataArray *array, char *out, std::int64_t count)
{
    if (auto *a64 = vtkTypeInt64Array::SafeDownCast(array)) {
        std::memcpy(out, a64->GetPointer(0), std::size_t(count) * sizeof(std::int64_t));
        return;
    }
    auto *a32 = vtkTypeInt32Array::SafeDownCast(array);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t id = a32 ? a32->GetValue(vtkIdType(i)) : std::int64_t(array->GetTuple1(vtkIdType(i)));
        std::memcpy(out + 8 * i, &id, sizeof id);
    }
}

// `count` ids out of a mapping into an array of the mesh's own: the one read of
// those pages, so what is checked afterwards is what the mesh keeps.
vtkSmartPointer<vtkIdTypeArray> copiedIds(const char *at, std::int64_t count)
{
    static_assert(sizeof(vtkIdType) == sizeof(std::int64_t), "mesh replies carry 64-bit ids");
    auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
    ids->SetNumberOfValues(vtkIdType(count));
    if (count)
        std::memcpy(ids->GetPointer(0), at, std::size_t(count) * sizeof(std::int64_t));
    return ids;
}

// An axis a picture can be placed on: spacing within [1e-9, 1e9] mm, origin and
// extent within 1e9 mm. Beyond that the bounds overflow to inf (a spacing of 1e308
// is a valid double) and every camera and slice position after them is NaN.
constexpr double kMinSpacingMm = 1e-9;
constexpr double kMaxPlacementMm = 1e9;

bool placeable(double spacing, double origin, std::int64_t dim)
{
    return spacing >= kMinSpacingMm && spacing <= kMaxPlacementMm && std::fabs(origin) <= kMaxPlacementMm
        && double(dim - 1) * spacing <= kMaxPlacementMm;
}

// At most this many threads: page allocation takes a zone lock, so more gain little.
constexpr unsigned kPopulateThreads = 8;
// Below this, one thread's populate costs less than starting the others.
constexpr std::int64_t kParallelPopulateBytes = std::int64_t(8) << 20;

// Threads faulting the pages of a fresh shared mapping in while the caller may
// already write to it: a page is faulted by whichever comes first, and neither
// changes what the other wrote. Joined before the mapping goes.
class Populate
{
public:
    Populate() = default;
    Populate(const Populate &) = delete;
    Populate &operator=(const Populate &) = delete;
    ~Populate() { join(); }

    // Best effort: a page no thread reaches is faulted in by its first write.
    void start(void *p, std::size_t bytes, bool alsoHere)
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const unsigned threads = std::max(1u, std::min(kPopulateThreads, std::thread::hardware_concurrency()));
        const std::size_t chunk = (bytes / threads + page - 1) / page * page;
        auto populate = [p, bytes, page](std::size_t from, std::size_t length) {
            char *start = static_cast<char *>(p) + from;
            length = std::min(length, bytes - from);
#ifdef MADV_POPULATE_WRITE
            if (::madvise(start, length, MADV_POPULATE_WRITE) == 0)
                return;
#endif
            // A write that keeps the byte, whatever another thread writes there meanwhile.
            for (std::size_t i = 0; i < length; i += page)
                __atomic_fetch_or(start + i, char(0), __ATOMIC_RELAXED);
        };
        try {
            for (unsigned t = alsoHere ? 1 : 0; t < threads && t * chunk < bytes; ++t)
                m_threads.emplace_back(populate, t * chunk, chunk);
        } catch (const std::system_error &) {
            // No thread to spare: the rest is faulted in as it is written.
        }
        if (alsoHere)
            populate(0, std::min(chunk, bytes));
    }
    void join()
    {
        if (m_owner == ::getpid()) {
            for (std::thread &t : m_threads)
                t.join();
        } else if (!m_threads.empty()) {
            // A child forked meanwhile has none of these threads, and they can be
            // neither joined nor dropped here: their handles are left alone (the
            // mapping is shared, the parent's threads go on filling its pages).
            new std::vector<std::thread>(std::move(m_threads));
        }
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
    pid_t m_owner = ::getpid();
};

// A new memfd mapped shared read-write. A large one's pages are faulted in by
// several threads: with `background`, they go on after the return and the caller
// joins them; without it, before the return.
int createMemfd(const char *name, std::int64_t bytes, void **mapping, std::string &why, Populate *background)
{
    *mapping = nullptr;
    if (bytes <= 0) {
        why = "no data to pass";
        return -1;
    }
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        why = errnoText("memfd_create");
        return -1;
    }
    if (::ftruncate(fd, off_t(bytes)) != 0) {
        why = errnoText("the data file could not be sized");
        ::close(fd);
        return -1;
    }
    // Populated at once: every page is written next, and one call is cheaper than
    // a fault for each. A large one by several threads: its pages are allocated and
    // cleared one by one (no huge pages for shared memory), as long as the read.
    const bool large = bytes >= kParallelPopulateBytes;
    void *p = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | (large ? 0 : MAP_POPULATE),
                     fd, 0);
    if (p == MAP_FAILED) {
        why = errnoText("the data file could not be mapped");
        ::close(fd);
        return -1;
    }
    if (large) {
        if (background) {
            background->start(p, std::size_t(bytes), false);
        } else {
            Populate now;
            now.start(p, std::size_t(bytes), true);
        }
    }
    *mapping = p;
    return fd;
}

// The worker's voxel source: each buffer a reader allocates is a memfd of its own,
// so the reply passes the reader's own voxels. The reader writes them while their
// pages are still being faulted in: the populate overlaps the read.
struct WorkerVoxels
{
    int fd;
    std::size_t bytes;
    std::shared_ptr<Populate> populating;
};
std::mutex g_workerVoxelsLock;
std::map<void *, WorkerVoxels> &workerVoxels()
{
    static std::map<void *, WorkerVoxels> table;
    return table;
}

void *allocateWorkerVoxels(std::int64_t bytes)
{
    void *mapping = nullptr;
    std::string why;
    auto populating = std::make_shared<Populate>();
    const int fd = createMemfd("qv-voxels", bytes, &mapping, why, populating.get());
    if (fd < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_workerVoxelsLock);
    workerVoxels()[mapping] = WorkerVoxels{fd, std::size_t(bytes), std::move(populating)};
    return mapping;
}

void releaseWorkerVoxels(void *memory)
{
    WorkerVoxels voxels{-1, 0, nullptr};
    {
        std::lock_guard<std::mutex> lock(g_workerVoxelsLock);
        auto it = workerVoxels().find(memory);
        if (it == workerVoxels().end())
            return;
        voxels = it->second;
        workerVoxels().erase(it);
    }
    voxels.populating->join(); // no thread may touch the pages once unmapped
    ::munmap(memory, voxels.bytes);
    ::close(voxels.fd);
}

bool workerOwnsVoxels(const void *memory)
{
    std::lock_guard<std::mutex> lock(g_workerVoxelsLock);
    return workerVoxels().count(const_cast<void *>(memory)) != 0;
}

const zelVoxelSource g_workerVoxelSource{allocateWorkerVoxels, releaseWorkerVoxels, workerOwnsVoxels};

// A descriptor of the memfd that holds exactly these voxels, or -1 when they are
// not (all of) one of the worker's buffers.
int workerVoxelsFd(const void *memory, std::int64_t bytes)
{
    std::lock_guard<std::mutex> lock(g_workerVoxelsLock);
    auto it = workerVoxels().find(const_cast<void *>(memory));
    if (it == workerVoxels().end() || std::int64_t(it->second.bytes) != bytes)
        return -1;
    it->second.populating->join();
    return ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace

void zelFsUseMemfdVoxels() { zelSetVoxelSource(&g_workerVoxelSource); }

int zelFsCreateMemfd(const char *name, std::int64_t bytes, void **mapping, std::string &why)
{
    return createMemfd(name, bytes, mapping, why, nullptr);
}

bool zelFsSealSize(int fd, std::string &why)
{
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        why = errnoText("the data file could not be sealed");
        return false;
    }
    return true;
}

void *zelFsMapSealed(int fd, std::int64_t bytes, std::string &why)
{
    const int seals = ::fcntl(fd, F_GET_SEALS);
    const int wanted = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    if (seals < 0 || (seals & wanted) != wanted || (seals & F_SEAL_WRITE)) {
        why = "the data file is not sealed against resizing";
        return nullptr;
    }
    const std::int64_t size = fdSize(fd);
    if (size != bytes || bytes <= 0) {
        why = "the data file holds " + std::to_string(size) + " bytes where the reply describes "
            + std::to_string(bytes);
        return nullptr;
    }
    // Not populated: the pages are there (the worker wrote them), and the first
    // pass over them faults them in a batch at a time, in all its threads at once,
    // where populating maps them one by one in this thread (milliseconds at 32 MB).
    void *p = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        why = errnoText("the data file could not be mapped");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mappingsLock);
    mappings()[p] = std::size_t(bytes);
    return p;
}

void zelFsUnmap(void *mapping)
{
    if (!mapping)
        return;
    std::size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(g_mappingsLock);
        auto it = mappings().find(mapping);
        if (it != mappings().end()) {
            length = it->second;
            mappings().erase(it);
        }
    }
    if (length)
        ::munmap(mapping, length);
    else
        std::free(mapping);
}

std::size_t zelFsLiveMappings()
{
    std::lock_guard<std::mutex> lock(g_mappingsLock);
    return mappings().size();
}

bool zelFsPutImage(vtkImageData *image, zelFsRecord &record, std::vector<int> &fds, std::string &why)
{
    vtkDataArray *scalars = image && image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
    if (!scalars) {
        why = "the image holds no voxels";
        return false;
    }
    int dims[3];
    image->GetDimensions(dims);
    const std::int64_t points = std::int64_t(dims[0]) * dims[1] * dims[2];
    const int components = scalars->GetNumberOfComponents();
    const std::int64_t bytes = points * components * scalars->GetDataTypeSize();
    if (points <= 0 || scalars->GetNumberOfTuples() != points || bytes <= 0) {
        why = "the image's voxels do not fill its grid";
        return false;
    }
    // A reader that filled one of the worker's memfds: that memfd goes as it is.
    int fd = workerVoxelsFd(scalars->GetVoidPointer(0), bytes);
    if (fd < 0) {
        void *mapping = nullptr;
        fd = zelFsCreateMemfd("qv-voxels", bytes, &mapping, why);
        if (fd < 0)
            return false;
        std::memcpy(mapping, scalars->GetVoidPointer(0), std::size_t(bytes));
        ::munmap(mapping, std::size_t(bytes));
    }
    if (!zelFsSealSize(fd, why)) {
        ::close(fd);
        return false;
    }
    const std::int64_t dims64[3] = {dims[0], dims[1], dims[2]};
    record.addInts(zelFsField::Dims, dims64, 3);
    record.addDoubles(zelFsField::Spacing, image->GetSpacing(), 3);
    record.addDoubles(zelFsField::Origin, image->GetOrigin(), 3);
    record.addInt(zelFsField::ScalarType, scalars->GetDataType());
    record.addInt(zelFsField::Components, components);
    record.addInt(zelFsField::DataBytes, bytes);
    fds.push_back(fd);
    return true;
}

vtkSmartPointer<vtkImageData> zelFsTakeImage(const zelFsRecord &record, std::vector<int> &fds,
                                             std::int64_t budgetBytes, std::string &why)
{
    const int fd = takeOneFd(fds, why);
    FdCloser closer{fd};
    if (fd < 0)
        return nullptr;
    std::int64_t dims[3], type = 0, components = 0, bytes = 0;
    double spacing[3], origin[3];
    if (!record.getInts(zelFsField::Dims, dims, 3) || !record.getDoubles(zelFsField::Spacing, spacing, 3)
        || !record.getDoubles(zelFsField::Origin, origin, 3) || !record.getInt(zelFsField::ScalarType, type)
        || !record.getInt(zelFsField::Components, components) || !record.getInt(zelFsField::DataBytes, bytes)) {
        why = "the reply does not describe an image";
        return nullptr;
    }
    std::int64_t points = 1;
    for (int i = 0; i < 3; ++i)
        if (dims[i] < 1 || dims[i] > std::numeric_limits<int>::max() || !multiply(points, dims[i], points)) {
            why = "the reply's image dimensions are out of range";
            return nullptr;
        }
    if (!knownScalarType(int(type)) || components < 1 || components > 4) {
        why = "the reply's voxel type is unknown";
        return nullptr;
    }
    std::int64_t expected = 0;
    if (!multiply(points, components * vtkDataArray::GetDataTypeSize(int(type)), expected) || expected != bytes) {
        why = "the reply's voxel bytes do not match its dimensions";
        return nullptr;
    }
    if (budgetBytes > 0 && bytes > budgetBytes) {
        why = "the reply's " + std::to_string(bytes) + " voxel bytes exceed the budget of "
            + std::to_string(budgetBytes);
        return nullptr;
    }
    for (int i = 0; i < 3; ++i)
        if (!placeable(spacing[i], origin[i], dims[i])) {
            why = "the reply's spacing or origin is out of range";
            return nullptr;
        }
    void *mapping = zelFsMapSealed(fd, bytes, why);
    if (!mapping)
        return nullptr;
    vtkSmartPointer<vtkDataArray> array = vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(int(type)));
    array->SetNumberOfComponents(int(components));
    array->SetVoidArray(mapping, vtkIdType(points * components), 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
    array->SetArrayFreeFunction(zelFsUnmap);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(int(dims[0]), int(dims[1]), int(dims[2]));
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->GetPointData()->SetScalars(array);
    return image;
}

bool zelFsPutMesh(vtkPolyData *mesh, zelFsRecord &record, std::vector<int> &fds, std::string &why)
{
    vtkPoints *points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || points->GetNumberOfPoints() < 1) {
        why = "the mesh holds no points";
        return false;
    }
    const std::int64_t n = points->GetNumberOfPoints();
    const int pointType = points->GetDataType() == VTK_DOUBLE ? VTK_DOUBLE : VTK_FLOAT;
    const std::int64_t pointBytes = n * 3 * (pointType == VTK_DOUBLE ? 8 : 4);
    vtkDataArray *normals = mesh->GetPointData() ? mesh->GetPointData()->GetNormals() : nullptr;
    if (normals && (normals->GetNumberOfTuples() != n || normals->GetNumberOfComponents() != 3))
        normals = nullptr;
    const std::int64_t normalBytes = normals ? n * 3 * 4 : 0;
    std::int64_t counts[2 * kCellKinds];
    std::int64_t bytes = pointBytes + normalBytes;
    for (int k = 0; k < kCellKinds; ++k) {
        vtkCellArray *cells = cellsOf(mesh, k);
        counts[2 * k] = cells ? cells->GetNumberOfCells() : 0;
        counts[2 * k + 1] = cells ? cells->GetNumberOfConnectivityIds() : 0;
        if (counts[2 * k])
            bytes += (counts[2 * k] + 1 + counts[2 * k + 1]) * 8;
    }
    void *mapping = nullptr;
    const int fd = zelFsCreateMemfd("qv-mesh", bytes, &mapping, why);
    if (fd < 0)
        return false;
    char *at = static_cast<char *>(mapping);
    if (pointType == points->GetDataType())
        std::memcpy(at, points->GetVoidPointer(0), std::size_t(pointBytes));
    else
        storeTriples(points->GetData(), at, n);
    at += pointBytes;
    if (normals) {
        storeTriples(normals, at, n);
        at += normalBytes;
    }
    for (int k = 0; k < kCellKinds; ++k) {
        if (!counts[2 * k])
            continue;
        vtkCellArray *cells = cellsOf(mesh, k);
        storeIds(cells->GetOffsetsArray(), at, counts[2 * k] + 1);
        at += (counts[2 * k] + 1) * 8;
        storeIds(cells->GetConnectivityArray(), at, counts[2 * k + 1]);
        at += counts[2 * k + 1] * 8;
    }
    ::munmap(mapping, std::size_t(bytes));
    if (!zelFsSealSize(fd, why)) {
        ::close(fd);
        return false;
    }
    record.addInt(zelFsField::PointCount, n);
    record.addInt(zelFsField::PointType, pointType);
    record.addInt(zelFsField::HasNormals, normals ? 1 : 0);
    record.addInts(zelFsField::CellCounts, counts, 2 * kCellKinds);
    record.addInt(zelFsField::DataBytes, bytes);
    fds.push_back(fd);
    return true;
}

vtkSmartPointer<vtkPolyData> zelFsTakeMesh(const zelFsRecord &record, std::vector<int> &fds, std::string &why)
{
    const int fd = takeOneFd(fds, why);
    FdCloser closer{fd};
    if (fd < 0)
        return nullptr;
    std::int64_t n = 0, pointType = 0, hasNormals = 0, bytes = 0, counts[2 * kCellKinds];
    if (!record.getInt(zelFsField::PointCount, n) || !record.getInt(zelFsField::PointType, pointType)
        || !record.getInt(zelFsField::HasNormals, hasNormals) || !record.getInts(zelFsField::CellCounts, counts, 2 * kCellKinds)
        || !record.getInt(zelFsField::DataBytes, bytes)) {
        why = "the reply does not describe a mesh";
        return nullptr;
    }
    if (n < 1 || (pointType != VTK_FLOAT && pointType != VTK_DOUBLE) || (hasNormals != 0 && hasNormals != 1)) {
        why = "the reply's mesh points are out of range";
        return nullptr;
    }
    // Every figure is checked against the data file's size before it sizes anything.
    const std::int64_t size = fdSize(fd);
    // Every sum is checked too: a point count whose points fit can still overflow with
    // its normals added.
    std::int64_t pointBytes = 0, normalBytes = 0, total = 0;
    bool fits = multiply(n, pointType == VTK_DOUBLE ? 24 : 12, pointBytes)
        && multiply(n, hasNormals ? 12 : 0, normalBytes) && add(pointBytes, normalBytes, total);
    for (int k = 0; fits && k < kCellKinds; ++k) {
        std::int64_t values = 0, part = 0;
        if (counts[2 * k] < 0 || counts[2 * k + 1] < 0 || counts[2 * k] > size || counts[2 * k + 1] > size)
            fits = false;
        else if (counts[2 * k])
            fits = add(counts[2 * k], counts[2 * k + 1], values) && add(values, 1, values) && multiply(values, 8, part)
                && add(total, part, total);
    }
    if (!fits || size < 0 || total != size) {
        why = "the reply's mesh arrays do not match its data file";
        return nullptr;
    }
    void *mapping = zelFsMapSealed(fd, size, why);
    if (!mapping)
        return nullptr;
    struct Unmap
    {
        void *p;
        ~Unmap() { zelFsUnmap(p); }
    } unmap{mapping};
    const char *at = static_cast<const char *>(mapping);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(int(pointType));
    points->SetNumberOfPoints(vtkIdType(n));
    std::memcpy(points->GetVoidPointer(0), at, std::size_t(pointBytes));
    at += pointBytes;
    mesh->SetPoints(points);
    if (hasNormals) {
        auto normals = vtkSmartPointer<vtkFloatArray>::New();
        normals->SetName("Normals");
        normals->SetNumberOfComponents(3);
        normals->SetNumberOfTuples(vtkIdType(n));
        std::memcpy(normals->GetPointer(0), at, std::size_t(normalBytes));
        at += normalBytes;
        mesh->GetPointData()->SetNormals(normals);
    }
    for (int k = 0; k < kCellKinds; ++k) {
        const std::int64_t cellCount = counts[2 * k], ids = counts[2 * k + 1];
        if (!cellCount)
            continue;
        // Copied first, checked in the copy: whatever still holds the worker's memfd
        // may rewrite it meanwhile, and a second read could differ from the one checked.
        vtkSmartPointer<vtkIdTypeArray> offsetArray = copiedIds(at, cellCount + 1);
        at += (cellCount + 1) * 8;
        vtkSmartPointer<vtkIdTypeArray> connectivityArray = copiedIds(at, ids);
        at += ids * 8;
        const vtkIdType *offsets = offsetArray->GetPointer(0);
        if (offsets[0] != 0 || offsets[cellCount] != ids) {
            why = "the reply's cells do not match their connectivity";
            return nullptr;
        }
        for (std::int64_t i = 0; i < cellCount; ++i)
            if (offsets[i + 1] < offsets[i]) {
                why = "the reply's cell offsets run backwards";
                return nullptr;
            }
        const vtkIdType *connectivity = ids ? connectivityArray->GetPointer(0) : nullptr;
        for (std::int64_t i = 0; i < ids; ++i)
            if (connectivity[i] < 0 || connectivity[i] >= n) {
                why = "a cell of the reply names point " + std::to_string(connectivity[i]) + " of "
                    + std::to_string(n);
                return nullptr;
            }
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        cells->SetData(offsetArray, connectivityArray);
        switch (k) {
        case 0: mesh->SetVerts(cells); break;
        case 1: mesh->SetLines(cells); break;
        case 2: mesh->SetPolys(cells); break;
        default: mesh->SetStrips(cells); break;
        }
    }
    return mesh;
}

bool zelFsPutBytes(const std::string &bytes, zelFsRecord &record, std::vector<int> &fds, std::string &why)
{
    // An empty input still travels as one byte, so every request has its data file.
    const std::int64_t size = std::max<std::int64_t>(std::int64_t(bytes.size()), 1);
    void *mapping = nullptr;
    const int fd = zelFsCreateMemfd("qv-bytes", size, &mapping, why);
    if (fd < 0)
        return false;
    std::memcpy(mapping, bytes.data(), bytes.size());
    ::munmap(mapping, std::size_t(size));
    if (!zelFsSealSize(fd, why)) {
        ::close(fd);
        return false;
    }
    record.addInt(zelFsField::DataBytes, std::int64_t(bytes.size()));
    fds.push_back(fd);
    return true;
}

bool zelFsTakeBytes(const zelFsRecord &record, std::vector<int> &fds, std::int64_t maxBytes, std::string &bytes,
                    std::string &why)
{
    bytes.clear();
    const int fd = takeOneFd(fds, why);
    FdCloser closer{fd};
    if (fd < 0)
        return false;
    std::int64_t size = -1;
    if (!record.getInt(zelFsField::DataBytes, size) || size < 0 || size > maxBytes) {
        why = "the reply's byte count is missing or over " + std::to_string(maxBytes);
        return false;
    }
    const std::int64_t mapped = std::max<std::int64_t>(size, 1);
    void *mapping = zelFsMapSealed(fd, mapped, why);
    if (!mapping)
        return false;
    bytes.assign(static_cast<const char *>(mapping), std::size_t(size));
    zelFsUnmap(mapping);
    return true;
}

} // namespace TVX
