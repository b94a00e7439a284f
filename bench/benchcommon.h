#pragma once
// Shared pieces of the import benchmarks: the CT-like phantom, child processes that
// measure one read each (so peak RSS is their own), the footprint of an import
// through the file service, and medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvbench {

// Air -1024, a body of about 40 with sigma-20 noise, a 700 ring and a 1200 ball.
// Deterministic: the same voxels on every run.
inline short phantomVoxel(int x, int y, int z, int nx, int ny, int nz, std::uint64_t &rng)
{
    const double cx = (x - nx / 2.0) / (nx / 2.0), cy = (y - ny / 2.0) / (ny / 2.0),
                 cz = (z - nz / 2.0) / (nz / 2.0);
    const double r = std::sqrt(cx * cx / 0.64 + cy * cy / 0.49);
    if (r > 1.0)
        return -1024;
    if (r > 0.92)
        return 700;
    const double bx = cx - 0.3, by = cy + 0.2, bz = cz;
    if (bx * bx + by * by + bz * bz < 0.04)
        return 1200;
    // Sum of four uniforms: close enough to a normal for a phantom.
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        sum += double(rng >> 11) / double(1ull << 53);
    }
    return short(std::lround(40.0 + (sum - 2.0) * 20.0 * std::sqrt(3.0)));
}

// Fills one z slice of the phantom.
inline void phantomSlice(std::vector<short> &slice, int z, int nx, int ny, int nz)
{
    slice.resize(size_t(nx) * ny);
    std::uint64_t rng = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(z) * 0xBF58476D1CE4E5B9ull) ^ 1;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            slice[size_t(y) * nx + x] = phantomVoxel(x, y, z, nx, ny, nz, rng);
}

inline bool fileExists(const std::string &path)
{
    std::ifstream in(path);
    return bool(in);
}

// Writes `header` and then the nx x ny x nz phantom as raw int16, slice by slice, to
// `path` unless it exists; through "<path>.part", renamed only once all is written.
inline void writePhantomFile(const std::string &path, const std::string &header, int nx, int ny, int nz)
{
    if (fileExists(path))
        return;
    const std::string tmp = path + ".part";
    std::ofstream out(tmp, std::ios::binary);
    out << header;
    std::vector<short> slice;
    for (int z = 0; z < nz; ++z) {
        phantomSlice(slice, z, nx, ny, nz);
        out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
    }
    out.close();
    if (out)
        std::rename(tmp.c_str(), path.c_str());
}

inline long procStatusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Keeps this process, and what it starts from now on, to its first `cores` allowed
// processors (all of them when there are fewer).
inline void limitToCores(int cores)
{
    cpu_set_t allowed, kept;
    if (cores < 1 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    CPU_ZERO(&kept);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    ::sched_setaffinity(0, sizeof kept, &kept);
}

// Resets the peak-RSS counter (VmHWM) so what follows measures its own growth.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Proportional set size of a process (/proc/PID/smaps_rollup), bytes; -1 when gone.
inline long long pssBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 4, "Pss:") == 0)
            return std::atoll(line.c_str() + 4) * 1024;
    return -1;
}

inline std::vector<pid_t> childrenOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    long child;
    while (in >> child)
        out.push_back(pid_t(child));
    return out;
}

// The memfds a process holds open: inode -> size.
inline void openMemfds(pid_t pid, std::map<unsigned long, long long> &into)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        char target[256];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, size_t(n)).rfind("/memfd:", 0) != 0)
            continue;
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            into[st.st_ino] = st.st_size;
    }
    closedir(dir);
}

// The inodes of the memfds a process maps.
inline void mappedMemfds(pid_t pid, std::set<unsigned long> &into)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("/memfd:") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string range, perms, offset, device;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode;
        into.insert(inode);
    }
}

// The physical memory an import through the file service holds at one instant:
// the Pss of this process and of the workers under the service, plus the memfds
// open in any of them (or in the service, passing one on) that none of them maps,
// which no Pss counts. Mapped memfd pages are in the mappers' Pss already.
inline long long importFootprintBytes(pid_t service, std::string *parts = nullptr)
{
    std::vector<pid_t> mappers = {getpid()};
    if (service > 0)
        for (pid_t worker : childrenOf(service))
            mappers.push_back(worker);
    long long total = 0;
    std::map<unsigned long, long long> open;
    // Mappings read before and after the Pss: a memfd counts as unmapped only when
    // it was in neither, so one a worker unmaps (or the program maps) while the
    // sample is taken is not counted twice.
    std::set<unsigned long> mapped;
    for (pid_t pid : mappers)
        mappedMemfds(pid, mapped);
    for (pid_t pid : mappers) {
        const long long pss = std::max(0LL, pssBytes(pid));
        total += pss;
        if (parts)
            *parts += "pss[" + std::to_string(pid) + "]=" + std::to_string(pss >> 20) + "M ";
        openMemfds(pid, open);
    }
    if (service > 0)
        openMemfds(service, open);
    for (pid_t pid : mappers)
        mappedMemfds(pid, mapped);
    for (const auto &[inode, size] : open)
        if (!mapped.count(inode)) {
            total += size;
            if (parts)
                *parts += "unmapped memfd " + std::to_string(size >> 20) + "M ";
        }
    return total;
}

// Samples importFootprintBytes every 3 ms on a thread of its own; the peak.
class FootprintSampler
{
public:
    explicit FootprintSampler(pid_t service) : service_(service)
    {
        peak_ = importFootprintBytes(service_);
        thread_ = std::thread([this] {
            // QV_BENCH_FOOTPRINT=1: what the peak was made of, on stderr.
            const bool tell = std::getenv("QV_BENCH_FOOTPRINT") != nullptr;
            while (!stop_.load()) {
                std::string parts;
                const long long now = importFootprintBytes(service_, tell ? &parts : nullptr);
                if (now > peak_.load()) {
                    peak_ = now;
                    if (tell)
                        std::cerr << "footprint peak " << (now >> 20) << "M: " << parts << std::endl;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    long long stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        peak_ = std::max(peak_.load(), importFootprintBytes(service_));
        return peak_;
    }
    ~FootprintSampler() { stop(); }

private:
    pid_t service_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> peak_{0};
    std::thread thread_;
};

struct ChildResult
{
    bool ok = false;
    double seconds = 0.0;
    long rssBeforeKb = 0;
    long hwmKb = 0;
    // Through the file service only: the peak footprint of the import
    // (importFootprintBytes) and what this process holds more after it (Pss), bytes.
    long long footprintBytes = -1;
    long long heldBytes = -1;
};

// Re-executes this program with the arguments and reads "RESULT <s> <rss> <hwm>".
inline ChildResult runChild(const std::vector<std::string> &args)
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        static std::string self = "/proc/self/exe";
        argv.push_back(const_cast<char *>(self.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = out.find("RESULT ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.ok = std::sscanf(out.c_str() + at, "RESULT %lf %ld %ld %lld %lld", &result.seconds, &result.rssBeforeKb,
                            &result.hwmKb, &result.footprintBytes, &result.heldBytes)
        >= 3;
    return result;
}

// Child side of runChild: times `read` and prints "RESULT seconds rssBeforeKb hwmKb".
// Returns the child's exit code: 1 when the read fails.
// With `service` (the file service's pid, the import going through it) it also
// samples the import's footprint and prints it and the Pss this process holds more
// after the read: "RESULT seconds rssBeforeKb hwmKb footprintBytes heldBytes".
inline int timedChildRead(const std::function<bool()> &read, pid_t service = -1)
{
    const long rssBefore = procStatusKb("VmRSS:");
    const long long pssBefore = service > 0 ? pssBytes(getpid()) : -1;
    std::optional<FootprintSampler> sampler;
    if (service > 0)
        sampler.emplace(service);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = read();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Above what the program held before: its libraries are no part of the import.
    const long long footprint = sampler ? sampler->stop() - pssBefore : -1;
    const long long held = service > 0 ? pssBytes(getpid()) - pssBefore : -1;
    if (!ok)
        return 1;
    std::cout << "RESULT " << seconds << " " << rssBefore << " " << procStatusKb("VmHWM:") << " " << footprint << " "
              << held << std::endl;
    return 0;
}

// One benchmark iteration per child run of "--child mode path", its results kept in `into`.
inline void measureChild(benchmark::State &state, const std::string &mode, const std::string &path,
                         std::vector<ChildResult> &into)
{
    for (auto _ : state) {
        const ChildResult r = runChild({"--child", mode, path});
        if (!r.ok) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        into.push_back(r);
    }
}

// The command line of the child-process import benchmarks.
struct ImportArgs
{
    std::string workdir;
    bool small = false;
    std::vector<char *> rest; // the program name and the benchmark library's options
};

// Reads "--workdir DIR", "--small" and "--child MODE PATH" (which runs `child` at
// once). Returns the exit code when main must return now: the child's, or 2 with
// `usage` printed when no work folder was given.
inline std::optional<int> parseImportArgs(int argc, char **argv, const char *usage,
                                          const std::function<int(const std::string &, const std::string &)> &child,
                                          ImportArgs &args)
{
    args.rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child" && i + 2 < argc)
            return child(argv[i + 1], argv[i + 2]);
        if (a == "--workdir" && i + 1 < argc)
            args.workdir = argv[++i];
        else if (a == "--small")
            args.small = true;
        else
            args.rest.push_back(argv[i]);
    }
    if (args.workdir.empty()) {
        std::cerr << usage << std::endl;
        return 2;
    }
    return std::nullopt;
}

// The command line of the benchmarks that run by hand against the local server:
// "[--workdir DIR] [--small] [--check]"; `workdir` keeps its default unless given.
struct PlainArgs
{
    std::string workdir;
    bool small = false;
    bool check = false;
};

// Reads them into `args`; false (with the usage printed) on anything else.
inline bool parsePlainArgs(int argc, char **argv, const char *name, PlainArgs &args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--workdir" && i + 1 < argc)
            args.workdir = argv[++i];
        else if (a == "--small")
            args.small = true;
        else if (a == "--check")
            args.check = true;
        else {
            std::cerr << "usage: " << name << " [--workdir DIR] [--small] [--check]" << std::endl;
            return false;
        }
    }
    return true;
}

// Hands the remaining options to the benchmark library and runs what is registered.
inline void runBenchmarks(std::vector<char *> &args)
{
    int argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

inline std::vector<double> secondsOf(const std::vector<ChildResult> &results)
{
    std::vector<double> v;
    for (const ChildResult &r : results)
        v.push_back(r.seconds);
    return v;
}

// Peak RSS growth of each run, in bytes.
inline std::vector<double> growthBytesOf(const std::vector<ChildResult> &results)
{
    std::vector<double> v;
    for (const ChildResult &r : results)
        v.push_back(double(r.hwmKb - r.rssBeforeKb) * 1024.0);
    return v;
}

// Peak footprint of each run above the program's own Pss before it, bytes.
inline std::vector<double> footprintBytesOf(const std::vector<ChildResult> &results)
{
    std::vector<double> v;
    for (const ChildResult &r : results)
        v.push_back(double(r.footprintBytes));
    return v;
}

inline std::vector<double> heldBytesOf(const std::vector<ChildResult> &results)
{
    std::vector<double> v;
    for (const ChildResult &r : results)
        v.push_back(double(r.heldBytes));
    return v;
}

// "0.123 0.130 0.128": every run's seconds, for the record.
inline std::string listOf(const std::vector<double> &values)
{
    std::string out;
    char item[32];
    for (double v : values) {
        std::snprintf(item, sizeof item, "%s%.4f", out.empty() ? "" : " ", v);
        out += item;
    }
    return out;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The iso-surface phantom and the bare flying edges it is measured against; only
// for the benchmarks that link VTK.
#if __has_include(<vtkFlyingEdges3D.h>)
} // namespace qvbench

#include <vtkAlgorithmOutput.h>
#include <vtkSMPTools.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace qvbench {

// CT-like: ellipsoid body, shell, two dense balls, sigma-1 smoothing, low noise with
// a fixed seed; float, spacing (0.7, 0.7, 1).
inline vtkSmartPointer<vtkImageData> phantom(int nx, int ny, int nz)
{
    auto raw = vtkSmartPointer<vtkImageData>::New();
    raw->SetDimensions(nx, ny, nz);
    raw->SetSpacing(0.7, 0.7, 1.0);
    raw->AllocateScalars(VTK_FLOAT, 1);
    auto *p = static_cast<float *>(raw->GetScalarPointer());
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const double cx = (x - nx / 2.0) / (nx / 2.0), cy = (y - ny / 2.0) / (ny / 2.0),
                             cz = (z - nz / 2.0) / (nz / 2.0);
                const double r = std::sqrt(cx * cx / 0.64 + cy * cy / 0.49 + cz * cz / 0.81);
                double v = 0; // air
                if (r <= 1.0)
                    v = r > 0.92 ? 1700 : 1040; // shell, body
                const double b1 = (cx - 0.3) * (cx - 0.3) + (cy + 0.2) * (cy + 0.2) + cz * cz;
                const double b2 = (cx + 0.35) * (cx + 0.35) + (cy - 0.1) * (cy - 0.1) + (cz - 0.2) * (cz - 0.2);
                if (b1 < 0.04 || b2 < 0.02)
                    v = 2200; // dense balls
                rng ^= rng << 13;
                rng ^= rng >> 7;
                rng ^= rng << 17;
                v += (double(rng >> 11) / double(1ull << 53) - 0.5) * 20.0;
                *p++ = static_cast<float>(std::max(0.0, v));
            }
    auto smooth = vtkSmartPointer<vtkImageGaussianSmooth>::New();
    smooth->SetInputData(raw);
    smooth->SetStandardDeviations(1, 1, 1);
    smooth->SetRadiusFactors(2, 2, 2);
    smooth->Update();
    auto out = vtkSmartPointer<vtkImageData>::New();
    out->DeepCopy(smooth->GetOutput());
    return out;
}

// Starts the SMP backend's threads (TBB loads its allocator and spawns its pool on
// first use), so a measured run does not pay the program's one-time start-up.
inline void warmThreadPool()
{
    std::atomic<long> sum{0};
    vtkSMPTools::For(0, 1 << 16, 1 << 10, [&](vtkIdType begin, vtkIdType end) { sum += long(end - begin); });
}

// Flying edges at `iso` on the port or, without one, on the image; its triangle count.
inline vtkIdType bareFlyingEdges(vtkAlgorithmOutput *port, vtkImageData *image, double iso)
{
    auto fe = vtkSmartPointer<vtkFlyingEdges3D>::New();
    if (port)
        fe->SetInputConnection(port);
    else
        fe->SetInputData(image);
    fe->SetValue(0, iso);
    fe->ComputeNormalsOn();
    fe->ComputeGradientsOff();
    fe->ComputeScalarsOff();
    fe->Update();
    return fe->GetOutput()->GetNumberOfCells();
}
#endif

} // namespace qvbench
