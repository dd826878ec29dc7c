#include "measure/copy/output_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/copy_calls.h"
#include "measure/copy/failure_detail.h"
#include "measure/copy/pending_file.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// The file system has no RENAME_EXCHANGE or RENAME_NOREPLACE (some FUSE and network ones).
bool refusedByRename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool replaceable(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

}  // namespace

OutputFile::OutputFile(const std::string& path) : where_(path) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : where_(std::move(other.where_)),
      fd_(std::move(other.fd_)),
      temporary_(std::move(other.temporary_)),
      mine_(other.mine_) {
    other.temporary_.clear();
}

OutputFile::~OutputFile() {
    fd_.reset();
    if (!temporary_.empty()) where_.removeNameIfItIs(temporary_, mine_.device, mine_.inode);
}

FileIdentity OutputFile::folder() const {
    if (where_.folder() < 0) return {};
    return identityAt(where_.folder(), "", AT_EMPTY_PATH).value_or(FileIdentity{});
}

OutputError OutputFile::check(const RunFiles& run) const {
    const auto refused = [](OutputRefusal why) { return OutputError{OutputStep::Refused, 0, why}; };
    if (where_.folder() < 0) {
        const int error = where_.unreachableError();
        if (!where_.refusedLink().empty()) return refused(OutputRefusal::OthersLink);
        if (error == ENOENT && namesNothing(where_.path())) return refused(OutputRefusal::NoName);
        if (error == EISDIR) return refused(OutputRefusal::NoName);
        return {OutputStep::Create, error ? error : ENOENT};
    }
    if (run.history.holds(where_.folder(), name())) return refused(OutputRefusal::History);
    if (run.ends.holds(where_.folder(), name())) return refused(OutputRefusal::PartOfTheRun);
    struct stat status {};
    if (::fstatat(where_.folder(), name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return {OutputStep::Create, errno};
    }
    if (!replaceable(status.st_mode)) return refused(OutputRefusal::NotAFile);
    return {};
}

OutputError OutputFile::create() {
    if (fd_) return {};
    if (where_.folder() < 0)
        return failed(OutputStep::Create, where_.unreachableError() ? where_.unreachableError() : ENOENT);
    // Unnamed, with the mode a named file would get (0666 less the umask), until it is written.
    fd_.reset(CopyCalls::real().openUnnamed(where_.folder(), 0666));
    if (!fd_) {
        if (!refusedByUnnamed(errno)) return failed(OutputStep::Create, errno);
        if (const OutputError error = createHidden()) return error;
    }
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) return failed(OutputStep::Create, errno);
    mine_ = {status.st_dev, status.st_ino};
    return {};
}

// O_EXCL: never follows a link at the name and never opens what was already there.
OutputError OutputFile::createHidden() {
    for (int attempt = 0; attempt < 64 && !fd_; ++attempt) {
        std::string name = hiddenTemporaryName();
        fd_.reset(::openat(where_.folder(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (fd_)
            temporary_ = std::move(name);
        else if (errno != EEXIST)
            break;
    }
    return fd_ ? OutputError{} : failed(OutputStep::Create, errno);
}

// The written unnamed file gets a hidden name of its own, to be swapped in by that name. It is
// linked through /proc/self/fd, which needs no CAP_DAC_READ_SEARCH as linking the descriptor
// itself (AT_EMPTY_PATH) does; that is tried only where /proc is not mounted.
OutputError OutputFile::linkHidden() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = hiddenTemporaryName();
        if (CopyCalls::real().linkName(fd_.get(), where_.folder(), name.c_str()) == 0) {
            temporary_ = std::move(name);
            return {};
        }
        if (errno != EEXIST) break;
    }
    return failed(OutputStep::Name, errno);
}

OutputError OutputFile::commit(std::string_view bytes) {
    if (const OutputError error = create()) return error;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failed(OutputStep::Write, put < 0 ? errno : EIO);
        done += std::size_t(put);
    }
    if (::fdatasync(fd_.get()) != 0 && errno != EINVAL) return failed(OutputStep::Flush, errno);
    if (temporary_.empty())
        if (const OutputError error = linkHidden()) return error;
    if (fd_.close() != 0 && errno != EINTR) return failed(OutputStep::Flush, errno);
    return place();
}

// The hidden file takes the name. Over a file or link it is swapped in atomically, and what it
// displaced is removed only when that is a file or link too (anything else planted meanwhile is
// swapped back); over nothing, it never replaces what appears meanwhile.
OutputError OutputFile::place() {
    const int folder = where_.folder();
    const char* name = where_.name().c_str();
    if (!isMine(temporary_)) return failed(OutputStep::Name, ENOENT);  // someone took the hidden name
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat status {};
        const bool taken = ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!taken && errno != ENOENT) return failed(OutputStep::Name, errno);
        if (taken && !replaceable(status.st_mode))
            return failed(OutputStep::Name, S_ISDIR(status.st_mode) ? EISDIR : EEXIST);
        const unsigned how = taken ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (::renameat2(folder, temporary_.c_str(), folder, name, how) != 0) {
            if (errno == EEXIST || errno == ENOENT) continue;  // the name changed since it was looked at
            if (!refusedByRename(errno)) return failed(OutputStep::Name, errno);
            // Neither swap nor no-replace here: a plain rename, which replaces only files and links
            // as this file system's rename allows, after the look just taken.
            if (::renameat(folder, temporary_.c_str(), folder, name) != 0) return failed(OutputStep::Name, errno);
            temporary_.clear();
            return {};
        }
        if (!taken) {
            temporary_.clear();
            return {};
        }
        // The hidden name now holds what was at the name.
        struct stat displaced {};
        if (::fstatat(folder, temporary_.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
            replaceable(displaced.st_mode)) {
            ::unlinkat(folder, temporary_.c_str(), 0);
            temporary_.clear();
            return {};
        }
        // Something else was planted between the look and the swap: it gets its name back.
        ::renameat2(folder, temporary_.c_str(), folder, name, RENAME_EXCHANGE);
        return failed(OutputStep::Name, EEXIST);
    }
    return failed(OutputStep::Name, EEXIST);
}

bool OutputFile::isMine(const std::string& name) const {
    return !name.empty() && identityAt(where_.folder(), name.c_str(), AT_SYMLINK_NOFOLLOW) == std::optional(mine_);
}

OutputError OutputFile::failed(OutputStep step, int error) {
    fd_.reset();
    if (!temporary_.empty() && where_.removeNameIfItIs(temporary_, mine_.device, mine_.inode)) temporary_.clear();
    return {step, error};
}

OutputError writeOutputFile(const std::string& path, std::string_view bytes, const RunFiles& run) {
    OutputFile file(path);
    if (const OutputError refused = file.check(run)) return refused;
    return file.commit(bytes);
}

std::string outputFailureDetail(const OutputError& error) {
    std::string detail;
    switch (error.step) {
    case OutputStep::Refused:
        switch (error.refusal) {
        case OutputRefusal::NoName: detail = messages::kOutputNoName; break;
        case OutputRefusal::NotAFile: detail = messages::kOutputNotAFile; break;
        case OutputRefusal::PartOfTheRun: detail = messages::kOutputPartOfTheRun; break;
        case OutputRefusal::History: detail = messages::kOutputIsTheHistory; break;
        case OutputRefusal::OthersLink: detail = messages::kOutputOthersLink; break;
        case OutputRefusal::None: break;
        }
        break;
    case OutputStep::Create: detail = messages::kStepCreateOutput; break;
    case OutputStep::Write: detail = messages::kStepWriteOutput; break;
    case OutputStep::Flush: detail = messages::kStepFlushOutput; break;
    case OutputStep::Name: detail = messages::kStepNameOutput; break;
    case OutputStep::None: break;
    }
    if (error.error != 0) detail += (detail.empty() ? "" : ": ") + errorReason(error.error);
    return detail;
}

const char* describe(OutputStep step) {
    switch (step) {
    case OutputStep::None: return "none";
    case OutputStep::Refused: return "refused";
    case OutputStep::Create: return "create_output";
    case OutputStep::Write: return "write_output";
    case OutputStep::Flush: return "flush_output";
    case OutputStep::Name: return "name_output";
    }
    return "?";
}

const char* describe(OutputRefusal refusal) {
    switch (refusal) {
    case OutputRefusal::None: return "none";
    case OutputRefusal::NoName: return "no_name";
    case OutputRefusal::NotAFile: return "not_a_file";
    case OutputRefusal::PartOfTheRun: return "part_of_the_run";
    case OutputRefusal::History: return "history";
    case OutputRefusal::OthersLink: return "others_link";
    }
    return "?";
}

}  // namespace measure
