#include "measure/drive_check/fill_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/drive_check/sector_check.h"

namespace measure {
namespace {

constexpr std::string_view kMarkerText = "transfer-speed whole-drive fill: removed by the next whole-drive run\n";
constexpr std::size_t kRandomLetters = 8;

std::string fileName(std::uint64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "fill-%06llu.dat", static_cast<unsigned long long>(number));
    return name;
}

bool isFillFileName(const char* name) {
    unsigned long long number = 0;
    int used = 0;
    return std::sscanf(name, "fill-%6llu.dat%n", &number, &used) == 1 && used == int(std::strlen(name)) &&
           std::strlen(name) == 15;
}

bool isFolderName(const char* name) {
    const std::string_view text(name), prefix(kFillFolderPrefix);
    if (text.size() != prefix.size() + kRandomLetters || text.substr(0, prefix.size()) != prefix) return false;
    for (const char c : text.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The marker in the folder `fd`, if it is one of this program's: a file of this user's with the
// marker's text. Opened, to be locked.
UniqueFd markerOf(int fd) {
    UniqueFd marker(::openat(fd, kFillMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!marker || ::fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size != off_t(kMarkerText.size()))
        return {};
    char text[128];
    if (::pread(marker.get(), text, sizeof text, 0) != ssize_t(kMarkerText.size()) ||
        std::string_view(text, kMarkerText.size()) != kMarkerText)
        return {};
    return marker;
}

// The fill's files in the folder `fd` and its marker, then the folder `name` in `parent`.
// Only regular files of the fill's names go; a folder that holds anything else stays.
int removeFolderContents(int fd) {
    int first = 0;
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) ::close(listed);
        return errno;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isFillFileName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT && first == 0) first = errno;
    }
    ::closedir(dir);
    return first;
}

}  // namespace

FillFolder::FillFolder(int parent) : parent_(parent) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char letters[kRandomLetters + 1];
        std::snprintf(letters, sizeof letters, "%08llx", static_cast<unsigned long long>(newFillKey() & 0xffffffffull));
        std::string name = std::string(kFillFolderPrefix) + letters;
        if (::mkdirat(parent, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            error_ = errno;
            return;
        }
        name_ = std::move(name);
        break;
    }
    if (name_.empty()) {
        error_ = EEXIST;
        return;
    }
    fd_.reset(::openat(parent, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd_ || ::fstat(fd_.get(), &st) != 0) {
        error_ = errno;
        ::unlinkat(parent, name_.c_str(), AT_REMOVEDIR);  // only an empty folder, never a link
        fd_.reset();
        name_.clear();
        return;
    }
    if (st.st_uid != ::geteuid()) {  // another user's folder put in its place a moment ago: left alone
        error_ = EEXIST;
        fd_.reset();
        name_.clear();
        return;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    marker_.reset(::openat(fd_.get(), kFillMarkerName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!marker_ || ::write(marker_.get(), kMarkerText.data(), kMarkerText.size()) != ssize_t(kMarkerText.size())) {
        error_ = errno != 0 ? errno : EIO;
        remove();
        return;
    }
    // A later run takes it for a leftover only once this run no longer holds it.
    ::flock(marker_.get(), LOCK_EX | LOCK_NB);
}

int FillFolder::createFile(std::uint64_t number) {
    files_ = std::max(files_, number + 1);
    return ::openat(fd_.get(), fileName(number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int FillFolder::openFile(std::uint64_t number, bool direct) const {
    return ::openat(fd_.get(), fileName(number).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (direct ? O_DIRECT : 0));
}

bool FillFolder::stillThere() const {
    struct stat st {};
    return !name_.empty() && ::fstatat(parent_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           st.st_dev == dev_ && st.st_ino == ino_;
}

int FillFolder::remove() {
    if (name_.empty()) return 0;
    int first = 0;
    for (std::uint64_t number = 0; number < files_; ++number)
        if (::unlinkat(fd_.get(), fileName(number).c_str(), 0) != 0 && errno != ENOENT && first == 0) first = errno;
    if (marker_) {
        // Closed first: a FUSE server hides a file still open under another name instead.
        marker_.reset();
        if (::unlinkat(fd_.get(), kFillMarkerName, 0) != 0 && errno != ENOENT && first == 0) first = errno;
    }
    // Only while the name is still the folder made here: what stands there otherwise is not the run's.
    if (stillThere() && ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) != 0 && first == 0) first = errno;
    name_.clear();
    fd_.reset();
    return first;
}

unsigned removeLeftFillFolders(int parent) {
    struct stat here {};
    if (::fstat(parent, &here) != 0) return 0;
    const int listed = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) ::close(listed);
        return 0;
    }
    unsigned removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isFolderName(entry->d_name)) continue;
        const UniqueFd folder(::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_dev != here.st_dev || st.st_uid != ::geteuid())
            continue;
        UniqueFd marker = markerOf(folder.get());
        if (!marker || ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0) continue;  // not ours, or a live run's
        removeFolderContents(folder.get());
        marker.reset();  // closed before it goes, as FillFolder::remove does
        ::unlinkat(folder.get(), kFillMarkerName, 0);
        if (::unlinkat(parent, entry->d_name, AT_REMOVEDIR) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace measure
