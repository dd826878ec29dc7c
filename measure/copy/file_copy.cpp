#include "measure/copy/file_copy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/data_mover.h"
#include "measure/copy/write_back.h"

namespace measure {
namespace {

// Reports into `result`, which the caller holds: the write-back's thread writes into it too, and
// has ended only once this returns, its file and write-back gone, so that only then, however the
// copy ended, can the result be read. With `kept`, the finished copy goes there instead of to its name.
CopyResult& copyAndName(const Source& source, const Destination& destination, const CopyControl& control,
                        const CopyOptions& options, CopyResult& result,
                        std::shared_ptr<const DiscardedCopy>* kept = nullptr) {
    CopyCalls& calls = options.calls ? *options.calls : CopyCalls::real();
    const int in = source.fd();
    if (in < 0) return result.endAt(CopyStep::OpenSource, source.openError());
    struct stat status {};
    if (::fstat(in, &status) != 0) return result.endAt(CopyStep::OpenSource, errno);
    if (!S_ISREG(status.st_mode)) return result.endAt(CopyStep::SourceNotRegular, 0);
    // A held source is read from its start by every run.
    if (::lseek(in, 0, SEEK_SET) != 0) return result.endAt(CopyStep::OpenSource, errno);
    const auto total = std::uint64_t(status.st_size);

    // The destination first: where descriptors are short, the pipe is what can be done without
    // (the copy then falls back on sendfile).
    PendingFile file(destination, calls, result);
    if (kept && destination.entry() == DestinationEntry::Folder)
        return result.endAt(CopyStep::CreateDestination, EISDIR);
    if (!file.create(status.st_mode & 0777, !kept)) return result;
    // Declared after the file: its thread ends before the file can go.
    WindowedWriteBack writeBack(file.fd(), calls, options.window, [&](std::uint64_t onDrive) {
        result.onDrive = onDrive;
        if (control.progress) control.progress(onDrive, total);
    });
    if (!moveData(in, file.fd(), total, control, options, &writeBack, result)) return result;
    if (!writeBack.finish(total)) return result.endAt(CopyStep::Flush, writeBack.error());
    // Like the data, the time of the last change travels with the copy; failing to set it does
    // not make the copy fail.
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    ::futimens(file.fd(), times);
    // The flush may take seconds on a slow drive: a stop asked for meanwhile, up to the last
    // moment before the naming, is answered with no copy.
    if (control.stop.stop_requested()) return result.endAt(CopyStep::Stopped, 0);
    // Naming changes neither time: the copy is known by these once it has its name.
    result.stamp = stampOf(file.fd());
    if (kept) {
        // Nothing to name and nothing to close: the copy is read back through its descriptor.
        *kept = file.discard();
        if (!*kept) return result;
    } else if (!file.name()) {
        return result;
    }
    result.copied = true;
    return result;
}

}  // namespace

CopyResult copyFile(const std::string& source, const Destination& destination, const CopyControl& control,
                    const CopyOptions& options) {
    return copyFile(Source(source), destination, control, options);
}

CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control,
                    const CopyOptions& options) {
    return withoutThrowing([&] {
        CopyResult result;
        return copyAndName(source, destination, control, options, result);  // copied once it has ended
    });
}

CopyResult copyDiscarded(const Source& source, const Destination& destination,
                         std::shared_ptr<const DiscardedCopy>& kept, const CopyControl& control,
                         const CopyOptions& options) {
    kept.reset();
    return withoutThrowing([&] {
        CopyResult result;
        return copyAndName(source, destination, control, options, result, &kept);
    });
}

void dropCachedPages(const Source& source) {
    if (!source.regular()) return;
    // Dirty pages cannot be dropped, only written back first; on a read-only medium there are
    // none, and the error that says so does not matter.
    ::fdatasync(source.fd());
    ::posix_fadvise(source.fd(), 0, 0, POSIX_FADV_DONTNEED);
}

void dropCachedPages(const std::string& path) { dropCachedPages(Source(path)); }

}  // namespace measure
