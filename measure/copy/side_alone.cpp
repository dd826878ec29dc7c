/*
 * Times one side of a copy by taking the other side away: reading goes to /dev/null, and writing
 * takes its bytes from memory. Both entry points return a CopyResult that carries the step and
 * errno of a failure. The writing side creates a pending file, starts the write-back on it, fills
 * it window by window and waits for the final flush. It never names the file, so the file's
 * destructor takes it away on each way out.
 */
#include "measure/copy/side_alone.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "measure/copy/data_mover.h"
#include "measure/copy/pending_file.h"
#include "measure/copy/unique_fd.h"
#include "measure/copy/write_back.h"

namespace measure {
namespace {

CopyResult failed(CopyStep step, int error) { return CopyResult{}.endAt(step, error); }

CopyResult readIntoNowhere(const Source& source, const CopyControl& control, const CopyOptions& options) {
    const int in = source.fd();
    if (in < 0) return failed(CopyStep::OpenSource, source.openError());
    if (!source.regular()) return failed(CopyStep::SourceNotRegular, 0);
    // The descriptor is held over several runs and keeps its offset, so an earlier read could have
    // left it at the end.
    if (::lseek(in, 0, SEEK_SET) != 0) return failed(CopyStep::OpenSource, errno);
    const UniqueFd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere) return failed(CopyStep::CreateDestination, errno);
    CopyResult result;
    result.copied = moveData(in, nowhere.get(), source.size(), control, options, nullptr, result);
    return result;
}

// Reports into `result`, which the caller holds: the write-back's thread writes into it too, and
// has ended only once this returns (as for the copy).
CopyResult& writeAndLetGo(const Destination& destination, std::uint64_t total, IncompressibleData& data,
                          const CopyControl& control, const CopyOptions& options, CopyResult& result) {
    CopyCalls& calls = options.calls ? *options.calls : CopyCalls::real();
    PendingFile file(destination, calls, result);
    if (!file.create(0600, false)) return result;
    // Declared after the file: its thread ends before the file can go.
    WindowedWriteBack writeBack(file.fd(), calls, options.window, [&](std::uint64_t onDrive) {
        // Progress counts what has reached the drive, so it can lag behind result.bytes.
        result.onDrive = onDrive;
        if (control.progress) control.progress(onDrive, total);
    });
    result.method = CopyMethod::ReadWrite;
    writeBack.start();
    result.windowed = writeBack.windowed();
    result.windowingRefused = writeBack.refusal();
    // A piece of 0 would make write return 0, which the loop below takes for a failure.
    const std::size_t piece = std::max<std::size_t>(options.piece, 1);
    while (result.bytes < total) {
        if (control.stop.stop_requested()) return result.endAt(CopyStep::Stopped, 0);
        const std::uint64_t windowEnd = writeBack.windowEnd(total);
        // Cut at the window's end, so that the count lands on it exactly and the equality test
        // below can hold: with pieces of 4 MiB and a window ending at 10 MiB, full writes go 4, 4,
        // 2.
        std::size_t wanted = std::size_t(std::min<std::uint64_t>(piece, windowEnd - result.bytes));
        const char* bytes = data.at(result.bytes, wanted);
        const ssize_t put = calls.write(file.fd(), bytes, wanted);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in for it. A short write is no
        // failure: the next round goes on from the new count.
        if (put <= 0) return result.endAt(CopyStep::Transfer, put < 0 ? errno : EIO);
        result.bytes += std::uint64_t(put);
        if (result.bytes == windowEnd && !writeBack.filled(result.bytes))
            return result.endAt(CopyStep::Flush, writeBack.error());
    }
    // Reached with a total of 0 as well, where the loop never runs. The copy counts as made only
    // after this flush succeeds.
    if (!writeBack.finish(total)) return result.endAt(CopyStep::Flush, writeBack.error());
    result.copied = true;
    return result;  // the file goes as it is let go
}

}  // namespace

CopyResult readAlone(const Source& source, const CopyControl& control, const CopyOptions& options) {
    return withoutThrowing([&] { return readIntoNowhere(source, control, options); });
}

CopyResult writeAlone(const Destination& destination, std::uint64_t bytes, IncompressibleData& data,
                      const CopyControl& control, const CopyOptions& options) {
    return withoutThrowing([&] {
        CopyResult result;
        return writeAndLetGo(destination, bytes, data, control, options, result);  // copied once it has ended
    });
}

}  // namespace measure
