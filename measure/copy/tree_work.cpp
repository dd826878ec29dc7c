/*
 * Holds what the threads of one walk share: counters are atomic, while the first failure, the
 * fallbacks and the method sit behind a mutex. Once a failure is recorded or a stop is asked for,
 * ended() turns true for all of them, and into() puts the outcome in the result. A folder is
 * finished in its destructor, when its last holder lets go, so the TreeWork must outlive its
 * folders.
 */
#include "measure/copy/tree_work.h"

#include <algorithm>

#include "measure/copy/tree_walk.h"

namespace measure {
namespace {

constexpr std::uint64_t kReportEvery = std::uint64_t(4) << 20;

}  // namespace

void TreeProgress::moved(std::uint64_t bytes) {
    const std::uint64_t now = bytes_.fetch_add(bytes) + bytes;
    // With 4 MiB last reported, a total of 7 MiB returns here and one of 8 MiB goes on to report.
    if (now - reported_.load(std::memory_order_relaxed) < kReportEvery) return;
    // Only tried, so a thread moving data never waits for another's callback.
    const std::unique_lock turn(turn_, std::try_to_lock);
    if (turn.owns_lock()) reportLocked();
}

void TreeProgress::fileDone() {
    const std::uint64_t done = files_.fetch_add(1) + 1;
    const std::unique_lock turn(turn_, std::try_to_lock);
    if (!turn.owns_lock()) return;  // the one reporting now, or the end, tells it
    if (control_.filesDone) control_.filesDone(std::max(done, files_.load()));
}

void TreeProgress::report() {
    const std::lock_guard turn(turn_);
    reportLocked();
    if (control_.filesDone) control_.filesDone(files_.load());
}

// Needs turn_ held. The callback runs under that lock, so it must not call back into this object.
void TreeProgress::reportLocked() {
    const std::uint64_t now = bytes_.load();
    reported_.store(now);
    if (control_.progress) control_.progress(now, total_);
}

TreeWork::TreeWork(TreeJob asked, const CopyControl& controlled, CopyCalls& through, std::uint64_t total,
                   IncompressibleData* written)
    : job(asked),
      control(controlled),
      calls(through),
      data(written),
      umask(currentUmask()),
      progress(controlled, total) {}

void TreeWork::fail(CopyStep step, int error, std::string path) {
    const std::lock_guard hold(lock_);
    if (failed_.load()) return;
    step_ = step;
    error_ = error;
    path_ = std::move(path);
    // Set last, after the details it announces.
    failed_.store(true);
}

void TreeWork::fellBack(Fallback fallback) {
    const std::lock_guard hold(lock_);
    // Matched by the method given up alone: a second fallback from the same method is dropped even
    // if its other details differ.
    if (std::find_if(fallbacks_.begin(), fallbacks_.end(),
                     [&](const Fallback& f) { return f.from == fallback.from; }) == fallbacks_.end())
        fallbacks_.push_back(fallback);
}

// The values of CopyMethod must therefore rise from fastest to slowest.
void TreeWork::used(CopyMethod method) {
    const std::lock_guard hold(lock_);
    // The slowest one any file needed is the one the tree is said to have moved by.
    method_ = std::max(method_, method);
}

void TreeWork::into(CopyResult& result) {
    const std::lock_guard hold(lock_);
    // Filled by position, so this order must match the fields of TreeCounts.
    result.tree = TreeCounts{files.load(),   folders.load(),    links.load(),        bytes.load(),
                             skipped.load(), hardLinked.load(), mountsSkipped.load()};
    result.holeBytes = holes.load();
    result.changedFiles = changed.load();
    result.bytes = progress.bytes();
    result.fallbacks = fallbacks_;
    result.method = method_;
    // A failure comes before a stop, so a stop asked for after an error does not hide it.
    if (failed_.load()) {
        result.endAt(step_, error_);
        result.failedPath = path_;
    } else if (control.stop.stop_requested()) {
        result.endAt(CopyStep::Stopped, 0);
    }
}

// Masking with 0777 drops the set-id and sticky bits: 04755 is kept as 0755.
TreeFolder::TreeFolder(TreeWork& of, UniqueFd from, UniqueFd to, std::string relative, const struct stat& status,
                       std::shared_ptr<TreeFolder> above)
    : work(of),
      source(std::move(from)),
      copy(std::move(to)),
      path(std::move(relative)),
      mode(status.st_mode & 0777),
      modified(status.st_mtim),
      parent(std::move(above)) {}

TreeFolder::~TreeFolder() {
    // Only a copy's folders take the source's bits and times; a failed tree is removed anyway.
    if (!copy || work.job != TreeJob::Copy || work.ended()) return;
    ::fchmod(copy.get(), mode & ~work.umask);
    // The access time is left as it is. The modified time has to wait until now, since each entry
    // made in the folder would change it again.
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    ::futimens(copy.get(), times);
}

}  // namespace measure
