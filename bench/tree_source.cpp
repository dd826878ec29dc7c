/*
 * Builds the folder trees that the tree bench copies, and holds the helpers that cool, walk and
 * remove them. A SourceTree owns its folder on disk: the constructor replaces whatever stood at
 * that path and syncs the result, and the destructor deletes it. The file paths are remembered
 * while they are written, so dropPages can go through them without walking the tree.
 */
#include "bench/tree_source.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/file_facts.h"
#include "bench/runs.h"
#include "measure/copy/file_copy.h"
#include "measure/copy/pending_file.h"
#include "measure/copy/unique_fd.h"

namespace bench {
namespace {

// Commas go in from the right, so earlier positions stay valid: 100000 becomes "100,000". The
// index is signed because it falls below zero, as it does at once for "42".
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
    return digits;
}

// xorshift, carried from file to file: incompressible, no zero pages, no two files alike.
class Noise {
public:
    void fill(std::vector<std::uint64_t>& words) {
        for (auto& w : words) {
            x_ ^= x_ << 13;
            x_ ^= x_ >> 7;
            x_ ^= x_ << 17;
            w = x_;
        }
    }

private:
    std::uint64_t x_ = 0x9e3779b97f4a7c15u;
};

// O_EXCL makes an existing file an error. The block is refilled for each write and the last write
// is cut to the bytes that remain; a short write counts as failure.
bool writeFile(const std::string& path, std::uint64_t bytes, Noise& noise, std::vector<std::uint64_t>& block) {
    const measure::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return false;
    for (std::uint64_t done = 0; done < bytes;) {
        noise.fill(block);
        const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size() * sizeof block[0], bytes - done));
        if (::write(fd.get(), block.data(), n) != ssize_t(n)) return false;
        done += n;
    }
    return true;
}

}  // namespace

std::string TreeShape::name() const {
    const std::string size =
        fileBytes >= kMiB ? std::to_string(fileBytes / kMiB) + " MiB" : std::to_string(fileBytes >> 10) + " KiB";
    return grouped(files) + " × " + size;
}

SourceTree::SourceTree(std::string root, TreeShape shape) : root_(std::move(root)), shape_(shape) {
    removeTree(root_);
    Noise noise;
    // Sized in 8-byte words, rounded up and capped at 1 MiB: files of 16 KiB need 2048 words.
    // Empty files give an empty block, which writeFile then does not use.
    std::vector<std::uint64_t> block(std::size_t(std::min<std::uint64_t>(shape.fileBytes, 1 << 20) + 7) / 8);
    bool ok = ::mkdir(root_.c_str(), 0755) == 0;
    for (int top = 0; ok && top < 10; ++top) {
        const std::string upper = root_ + "/d" + std::to_string(top);
        ok = ::mkdir(upper.c_str(), 0755) == 0;
        for (int low = 0; ok && low < 10; ++low) {
            const std::string folder = upper + "/e" + std::to_string(low);
            ok = ::mkdir(folder.c_str(), 0755) == 0;
            // The hundred folders share the files out, the first ones one more where they do not divide.
            const std::uint64_t leaf = std::uint64_t(top * 10 + low);
            // For 256 files, folders 0 to 55 get three and folders 56 to 99 get two: 168 + 88 =
            // 256.
            const std::uint64_t count = shape.files / 100 + (leaf < shape.files % 100 ? 1 : 0);
            for (std::uint64_t k = 0; ok && k < count; ++k) {
                files_.push_back(folder + "/f" + std::to_string(k));
                ok = writeFile(files_.back(), shape.fileBytes, noise, block);
            }
        }
    }
    // The destructor does not run for an object whose constructor throws, so the partial tree is
    // removed here.
    if (!ok) {
        removeTree(root_);
        throw std::runtime_error("cannot make the tree " + root_);
    }
    syncFileSystem(root_);
}

SourceTree::~SourceTree() { removeTree(root_); }

void SourceTree::dropPages() const {
    // Linux keeps dirty pages when asked to drop a file's cache, so they are written back first.
    syncFileSystem(root_);
    for (const std::string& f : files_) measure::dropCachedPages(f);
}

std::uint64_t walkMetadata(const std::string& root) {
    // nftw passes no user data to its callback, so the count needs static storage; thread_local
    // keeps walks on different threads apart.
    static thread_local std::uint64_t entries;
    entries = 0;
    auto count = [](const char*, const struct stat*, int, FTW*) {
        ++entries;
        return 0;
    };
    // FTW_PHYS: lstat, links not followed; nftw reads each folder's entries and stats each one.
    ::nftw(root.c_str(), count, 64, FTW_PHYS);
    // The root and the folders count too: 10,000 files give 10,111 entries, with 1 root, 10 upper
    // and 100 lower folders.
    return entries;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // removes links themselves, never what they name
}

// Looks at the folder's direct entries and returns bare names, so callers put the folder in front.
// A folder that cannot be opened gives an empty list.
std::vector<std::string> pendingCopies(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(measure::kTemporaryNamePrefix)) names.push_back(name);
    }
    return names;
}

}  // namespace bench
