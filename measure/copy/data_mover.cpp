#include "measure/copy/data_mover.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

#include "measure/copy/copy_methods.h"

namespace measure {
namespace {

class DataMover {
public:
    DataMover(int in, int out, std::uint64_t total, const CopyControl& control, const CopyOptions& options,
              WindowedWriteBack* writeBack, CopyResult& result)
        : in_(in),
          out_(out),
          total_(total),
          control_(control),
          options_(options),
          calls_(options.calls ? *options.calls : CopyCalls::real()),
          writeBack_(writeBack),
          result_(result) {}

    bool run() {
        result_.method = options_.firstMethod == CopyMethod::None ? CopyMethod::Splice : options_.firstMethod;
        if (!prepareMethod()) return false;
        start();
        const std::uint64_t piece = std::max<std::uint64_t>(options_.piece, 1);
        while (result_.bytes < total_) {
            if (control_.stop.stop_requested()) return fail(CopyStep::Stopped, 0);
            const std::uint64_t windowEnd = this->windowEnd();
            const Piece moved = move(std::size_t(std::min(piece, windowEnd - result_.bytes)));
            result_.bytes += moved.bytes;
            switch (moved.end) {
            case Piece::End::Moved:
            case Piece::End::Interrupted: break;  // the stop request is looked at on top of the loop
            case Piece::End::Nothing:
                // Some file systems answer splice or sendfile with 0 for a file that has data:
                // only a read that finds nothing means the source really ended early.
                if (result_.method == CopyMethod::ReadWrite) return fail(CopyStep::SourceShrank, 0);
                if (!fallBack(0)) return false;
                continue;
            case Piece::End::Refused:
                // A refusal is about support, which the first call shows: later, it is a failure.
                if (result_.bytes > 0) return fail(CopyStep::Transfer, moved.error);
                if (!fallBack(moved.error)) return false;
                continue;
            case Piece::End::Failed: return fail(CopyStep::Transfer, moved.error);
            }
            if (result_.bytes == windowEnd && !endWindow()) return false;
        }
        return true;
    }

private:
    // What the current method needs before it moves anything; where it cannot be had, the next.
    bool prepareMethod() {
        if (result_.method == CopyMethod::Splice) {
            pipe_.emplace(calls_, std::max<std::size_t>(options_.piece, 1));
            if (!pipe_->ok()) return fallBack(pipe_->error());  // descriptors are short: no pipe
        }
        if (result_.method == CopyMethod::ReadWrite && !buffer_) {
            // Only a copy that reads and writes itself needs the buffer.
            buffer_.reset(static_cast<char*>(calls_.allocate(kReadWriteBuffer)));
            if (!buffer_) return fail(CopyStep::Allocate, ENOMEM);
        }
        return true;
    }

    // The next method reads on from what has been written.
    bool fallBack(int error) {
        result_.fallbacks.push_back({result_.method, error});
        result_.method = result_.method == CopyMethod::Splice ? CopyMethod::Sendfile : CopyMethod::ReadWrite;
        if (::lseek(in_, off_t(result_.bytes), SEEK_SET) < 0) return fail(CopyStep::Transfer, errno);
        return prepareMethod();
    }

    Piece move(std::size_t wanted) {
        switch (result_.method) {
        case CopyMethod::Splice: return spliceThroughPipe(calls_, *pipe_, in_, out_, wanted);
        case CopyMethod::Sendfile: return sendfileOnce(calls_, in_, out_, wanted);
        default: return readThenWrite(calls_, buffer_.get(), kReadWriteBuffer, in_, out_, wanted);
        }
    }

    void start() {
        if (!writeBack_) return report(0);
        writeBack_->start();  // the data starts to move now: the source's cache was dropped before
        result_.windowed = writeBack_->windowed();
        result_.windowingRefused = writeBack_->refusal();
    }

    std::uint64_t windowEnd() const {
        if (writeBack_) return writeBack_->windowEnd(total_);
        return std::min<std::uint64_t>(total_, result_.bytes + std::max<std::size_t>(options_.window, 1));
    }

    bool endWindow() {
        if (!writeBack_) {
            report(result_.bytes);
            return true;
        }
        if (writeBack_->filled(result_.bytes)) return true;
        return fail(CopyStep::Flush, writeBack_->error());
    }

    void report(std::uint64_t done) {
        if (control_.progress) control_.progress(done, total_);
    }

    bool fail(CopyStep step, int error) {
        result_.failedStep = step;
        result_.error = error;
        return false;
    }

    const int in_, out_;
    const std::uint64_t total_;
    const CopyControl& control_;
    const CopyOptions& options_;
    CopyCalls& calls_;
    WindowedWriteBack* const writeBack_;
    CopyResult& result_;
    std::optional<Pipe> pipe_;
    std::unique_ptr<char, decltype(&std::free)> buffer_{nullptr, &std::free};
};

}  // namespace

bool moveData(int in, int out, std::uint64_t total, const CopyControl& control, const CopyOptions& options,
              WindowedWriteBack* writeBack, CopyResult& result) {
    return DataMover(in, out, total, control, options, writeBack, result).run();
}

}  // namespace measure
