#include "measure/copy/pending_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {
namespace {

// The file system has no hard links (FAT, some FUSE and SMB file systems): the temporary name is
// renamed instead.
bool refusedByLink(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EMLINK ||
           error == EINVAL;
}

}  // namespace

// A hidden name in the folder that nothing has: the prefix and eight random letters and digits.
std::string hiddenTemporaryName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        const auto now = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(now >> (i * 7));
    }
    std::string name = kTemporaryNamePrefix;
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

PendingFile::PendingFile(const Destination& destination, CopyCalls& calls, CopyResult& result)
    : destination_(destination), calls_(calls), result_(result) {}

PendingFile::~PendingFile() {
    if (!temporary_.empty()) destination_.removeNameIfItIs(temporary_, result_.device, result_.inode);
}

bool PendingFile::create(mode_t mode, bool nameMustBeFree) {
    const DestinationEntry entry = destination_.entry();
    if (entry == DestinationEntry::Unreachable) {
        const int error = destination_.unreachableError();
        return failAt(CopyStep::CreateDestination, error ? error : ENOENT);
    }
    if (nameMustBeFree && entry != DestinationEntry::Nothing)
        return failAt(CopyStep::CreateDestination, entry == DestinationEntry::Folder ? EISDIR : EEXIST);
    int fd = calls_.openUnnamed(destination_.folder(), mode);
    if (fd >= 0) {
        result_.unnamed = true;
    } else {
        if (!refusedByUnnamed(errno)) return failAt(CopyStep::CreateDestination, errno);
        fd = createTemporary(mode);
        if (fd < 0) return failAt(CopyStep::CreateDestination, errno);
        result_.temporaryName = true;
    }
    fd_.reset(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failAt(CopyStep::CreateDestination, errno);
    result_.device = status.st_dev;
    result_.inode = status.st_ino;
    return true;
}

int PendingFile::fd() const { return fd_.get(); }

bool PendingFile::name() {
    if (calls_.linkName(fd(), destination_.folder(), destination_.name().c_str()) == 0) {
        // The file itself got the name, whatever was done to the temporary one meanwhile; that
        // goes only while it is still the file's.
        if (!temporary_.empty() && destination_.removeNameIfItIs(temporary_, result_.device, result_.inode))
            temporary_.clear();
    } else if (temporary_.empty() || !(refusedByLink(errno) || errno == ENOENT)) {
        // ENOENT: no /proc, and no right to link from the descriptor itself.
        return failAt(CopyStep::Name, errno);
    } else if (!isTheFile(temporary_)) {
        return failAt(CopyStep::Name, ENOENT);  // someone took the temporary name away
    } else if (calls_.renameNoReplace(destination_.folder(), temporary_.c_str(), destination_.name().c_str()) != 0) {
        return failAt(CopyStep::Name, errno);
    } else {
        temporary_.clear();
    }
    // A network file system reports late write errors as it closes: such a copy is no copy, and
    // goes again while the name is still its own.
    if (fd_.close() != 0) {
        const int error = errno;
        destination_.removeIfItIs(result_.device, result_.inode);
        return failAt(CopyStep::CloseDestination, error);
    }
    return true;
}

std::shared_ptr<const DiscardedCopy> PendingFile::discard() {
    UniqueFd folder;
    if (!temporary_.empty()) {
        folder.reset(::fcntl(destination_.folder(), F_DUPFD_CLOEXEC, 0));
        if (!folder) {
            failAt(CopyStep::Name, errno);
            return nullptr;
        }
    }
    // Should this throw, the descriptor goes with it and the hidden name is still this file's to remove.
    auto kept = std::make_shared<const DiscardedCopy>(std::move(fd_), std::move(folder), temporary_, result_.device,
                                                      result_.inode);
    temporary_.clear();
    return kept;
}

// O_EXCL: never follows a link at the name and never opens what was already there; a name that
// is taken is tried again with another suffix.
int PendingFile::createTemporary(mode_t mode) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = hiddenTemporaryName();
        const int fd = ::openat(destination_.folder(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            held_.hold(name);
            temporary_ = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool PendingFile::isTheFile(const std::string& name) const {
    struct stat status {};
    return ::fstatat(destination_.folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           status.st_dev == result_.device && status.st_ino == result_.inode;
}

bool PendingFile::failAt(CopyStep step, int error) {
    result_.failedStep = step;
    result_.error = error;
    return false;
}

}  // namespace measure
