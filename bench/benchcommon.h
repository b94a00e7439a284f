#pragma once
// Shared pieces of the import benchmarks: the CT-like phantom, child processes that
// measure one read each (so peak RSS is their own), and medians.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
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

struct ChildResult
{
    bool ok = false;
    double seconds = 0.0;
    long rssBeforeKb = 0;
    long hwmKb = 0;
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
    result.ok = std::sscanf(out.c_str() + at, "RESULT %lf %ld %ld", &result.seconds, &result.rssBeforeKb,
                            &result.hwmKb) == 3;
    return result;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace qvbench
