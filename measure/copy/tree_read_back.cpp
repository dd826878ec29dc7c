// Reading a tree's copy back: both trees walked in step by handles, each copied file's pages
// dropped, read from its drive and compared with the source's; a file the copy lacks, or has
// and the source does not, differs too.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/tree_copy.h"
#include "measure/copy/tree_walk.h"

namespace measure {
namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;

ssize_t readFully(int fd, char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

class TreeComparison {
public:
    TreeComparison(const CopyControl& control, ReadBack& back)
        : control_(control), back_(back), mine_(new char[kChunk + 1]), theirs_(new char[kChunk]) {}

    // False once the comparison is over: a difference, a failure, a stop.
    bool folder(int source, int copy, const std::string& path) {
        std::vector<FolderEntry> sources, copies;
        if (!listFolder(source, sources) || !listFolder(copy, copies)) return fail(errno);
        for (const FolderEntry& entry : sources) {
            if (control_.stop.stop_requested()) {
                back_.stopped = true;
                return false;
            }
            const unsigned char kind = entry.type == DT_UNKNOWN ? kindAt(source, entry.name.c_str()) : entry.type;
            const std::string below = joinedPath(path, entry.name);
            if (kind == DT_REG) {
                if (!file(source, copy, entry.name, below)) return false;
            } else if (kind == DT_DIR) {
                const UniqueFd from(openFolderAt(source, entry.name.c_str()));
                if (!from) return fail(errno);
                if (mountIdOf(from.get()) != mount_) continue;  // never copied
                const UniqueFd to(openFolderAt(copy, entry.name.c_str()));
                if (!to) return differs(below);
                if (!folder(from.get(), to.get(), below)) return false;
            }
        }
        // What the copy holds that the source has no entry for.
        std::vector<std::string> names;
        names.reserve(sources.size());
        for (const FolderEntry& entry : sources) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        for (const FolderEntry& entry : copies)
            if (!std::binary_search(names.begin(), names.end(), entry.name))
                return differs(joinedPath(path, entry.name));
        return true;
    }

    void start(int top) { mount_ = mountIdOf(top); }

    // The copy's own opens and reads, apart from the source's (see ReadBack::seconds).
    std::chrono::steady_clock::duration reading{};

private:
    bool file(int sourceFolder, int copyFolder, const std::string& name, const std::string& path) {
        const UniqueFd source(openFileAt(sourceFolder, name.c_str()));
        struct stat from {};
        if (!source || ::fstat(source.get(), &from) != 0) return fail(errno);
        auto before = std::chrono::steady_clock::now();
        const UniqueFd copy(openFileAt(copyFolder, name.c_str()));
        reading += std::chrono::steady_clock::now() - before;
        struct stat status {};
        if (!copy || ::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode)) return differs(path);
        // From the drive, not from the pages the copy left behind.
        ::posix_fadvise(copy.get(), 0, 0, POSIX_FADV_DONTNEED);
        for (std::uint64_t left = grownSinceCopied(from, status) ? std::uint64_t(status.st_size) : UINT64_MAX;;) {
            if (control_.stop.stop_requested()) {
                back_.stopped = true;
                return false;
            }
            const std::size_t wanted = std::size_t(std::min<std::uint64_t>(kChunk, left));
            const ssize_t expected = readFully(source.get(), theirs_.get(), wanted);
            if (expected < 0) return fail(errno);
            // One byte more of the copy than the source has here: a longer copy differs there.
            before = std::chrono::steady_clock::now();
            const ssize_t got = readFully(copy.get(), mine_.get(), std::size_t(expected) + 1);
            reading += std::chrono::steady_clock::now() - before;
            if (got < 0) return fail(errno);
            back_.bytes += std::uint64_t(std::min(got, expected));
            left -= std::uint64_t(expected);
            // Where the source gave all that was asked and more is to compare, the copy's extra
            // byte is the next chunk's first.
            const bool more = expected == ssize_t(wanted) && left > 0;
            if (got < expected || (!more && got != expected) ||
                !std::equal(theirs_.get(), theirs_.get() + expected, mine_.get()))
                return differs(path);
            if (control_.progress) control_.progress(back_.bytes, 0);
            if (!more) return true;
            if (got > expected && ::lseek(copy.get(), -1, SEEK_CUR) < 0) return fail(errno);
        }
    }

    // A file that grew while it was copied (longer now, and written after the time its copy took
    // from it) is compared over what was copied, its first bytes, as one file is; a copy cut
    // short since, which its own truncation made newer, is not.
    static bool grownSinceCopied(const struct stat& source, const struct stat& copy) {
        const auto later = [](const struct timespec& a, const struct timespec& b) {
            return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
        };
        return source.st_size > copy.st_size && later(source.st_mtim, copy.st_mtim);
    }

    bool differs(const std::string& path) {
        back_.equal = false;
        back_.firstDifferentPath = path;
        return false;
    }

    bool fail(int error) {
        back_.read = false;
        back_.equal = false;
        back_.error = error;
        return false;
    }

    const CopyControl& control_;
    ReadBack& back_;
    std::unique_ptr<char[]> mine_, theirs_;
    std::uint64_t mount_ = 0;
};

ReadBack compareTrees(const Source& top, int copyFolder, const std::string& name, dev_t device, ino_t inode,
                      const CopyControl& control) {
    ReadBack back;
    try {
        if (top.fd() < 0) {
            back.error = top.openError();
            return back;
        }
        const UniqueFd copy(openFolderAt(copyFolder, name.c_str()));
        struct stat status {};
        if (!copy || ::fstat(copy.get(), &status) != 0) {
            back.error = errno;
            return back;
        }
        if (status.st_dev != device || status.st_ino != inode) {
            back.error = ESTALE;  // not the copy any more
            return back;
        }
        const UniqueFd source(::openat(top.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!source) {
            back.error = errno;
            return back;
        }
        back.read = back.equal = true;
        TreeComparison comparison(control, back);
        comparison.start(source.get());
        if (!comparison.folder(source.get(), copy.get(), {}) && back.stopped) back.read = back.equal = false;
        back.seconds = std::chrono::duration<double>(comparison.reading).count();
    } catch (...) {
        back.read = back.equal = false;
        back.error = ENOMEM;
    }
    return back;
}

}  // namespace

ReadBack readTreeBack(const Source& top, const Destination& destination, dev_t device, ino_t inode,
                      const CopyControl& control) {
    return compareTrees(top, destination.folder(), destination.name(), device, inode, control);
}

ReadBack readTreeBack(const Source& top, const DiscardedTree& copy, const CopyControl& control) {
    return compareTrees(top, copy.folder(), copy.name(), copy.device(), copy.inode(), control);
}

}  // namespace measure
