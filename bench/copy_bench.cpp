// Times the program's copy against the peers a user would compare it with, on the same file,
// alternately, each run from a cold source with the previous copies deleted and synced:
//   copy   measure::copyFile, as a transfer run calls it (cache drop and flush included)
//   cp     cp --reflink=never, then sync of the copy
//   limit  a bare copy_file_range loop and fdatasync
// Usage: copy_bench [--disk DIR] [--tmpfs DIR] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "measure/file_copy.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool copyWithCp(const std::string& from, const std::string& to) {
    return runProgram({"cp", "--reflink=never", from, to}) && runProgram({"sync", to});
}

bool copyAtTheLimit(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (n == 0) break;
        ok = n > 0;
    }
    ok = ok && fdatasync(out) == 0;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return ok;
}

bool copyLikeTheProgram(const std::string& from, const std::string& to) {
    measure::dropCachedPages(from);
    return measure::copyFile(from, measure::Destination(to)).copied;
}

void makeSource(const std::string& path, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> block(std::size_t(4) << 20);
    std::uint32_t x = 12345;
    for (std::size_t done = 0; done < size; done += block.size()) {
        for (char& c : block) c = char(x = x * 1103515245u + 12345u);  // incompressible, never sparse
        const std::size_t n = std::min(block.size(), size - done);
        if (write(fd, block.data(), n) != ssize_t(n)) std::perror("write");
    }
    fsync(fd);  // clean pages, so that dropping them really empties the cache
    close(fd);
}

void coldStart(const std::string& source, const std::string& folder, const std::vector<std::string>& copies) {
    for (const auto& c : copies) unlink(c.c_str());
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    syncfs(dir);
    close(dir);
    measure::dropCachedPages(source);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Contender {
    const char* name;
    std::function<bool(const std::string&, const std::string&)> copy;
    std::vector<double> seconds;
};

struct Medians {
    double copy, cp, limit;
};

Medians bench(const std::string& folder, const char* where, std::size_t size, int runs) {
    const std::string source = folder + "/bench-source", target = folder + "/bench-copy";
    makeSource(source, size);
    Contender contenders[] = {{"copy", copyLikeTheProgram, {}}, {"cp", copyWithCp, {}}, {"limit", copyAtTheLimit, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Contender& c : contenders) {
            coldStart(source, folder, {target});
            const auto start = Clock::now();
            if (!c.copy(source, target)) std::fprintf(stderr, "%s failed in %s\n", c.name, folder.c_str());
            c.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    coldStart(source, folder, {target, source});
    const Medians m{median(contenders[0].seconds), median(contenders[1].seconds), median(contenders[2].seconds)};
    std::printf("%-6s %5zu MiB  copy %8.3f s  cp %8.3f s  limit %8.3f s  copy/cp %.3f  copy/limit %.3f  "
                "peak memory %ld KiB\n",
                where, size >> 20, m.copy, m.cp, m.limit, m.copy / m.cp, m.copy / m.limit, peakKiB());
    std::fflush(stdout);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::string disk = ".", tmpfs = "/dev/shm";
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--disk")) disk = argv[i + 1];
        else if (!std::strcmp(argv[i], "--tmpfs")) tmpfs = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::printf("median of %d cold runs each; copy = this program's copy, cp = cp --reflink=never + sync, "
                "limit = bare copy_file_range + fdatasync\n", runs);
    Medians diskLarge{};
    for (const std::size_t size : {std::size_t(64) << 20, std::size_t(1) << 30}) {
        bench(tmpfs, "tmpfs", size, runs);
        const Medians m = bench(disk, "disk", size, runs);
        if (size == std::size_t(1) << 30) diskLarge = m;
    }
    std::printf("copy/cp median ratio: %.3f, copy/limit median ratio: %.3f\n", diskLarge.copy / diskLarge.cp,
                diskLarge.copy / diskLarge.limit);
    return 0;
}
