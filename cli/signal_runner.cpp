#include "cli/signal_runner.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/stop_signals.h"

namespace cli {
namespace {

constexpr int kRedrawMilliseconds = 250;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "signalfd/eventfd");
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

// The stop signals are held back from the whole process while the copy runs, and read here
// instead; the thread started below inherits the mask. Whatever is still pending at the end is
// taken too, so that it cannot end the program while it reports.
class HeldSignals {
public:
    HeldSignals() : set_(stopSignals()) { ::pthread_sigmask(SIG_BLOCK, &set_, &previous_); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    const sigset_t& set() const { return set_; }

private:
    sigset_t set_, previous_;
};

}  // namespace

measure::Measurement SignalRunner::run(const Step& measure) {
    const HeldSignals held;
    const Descriptor signals(::signalfd(-1, &held.set(), SFD_NONBLOCK | SFD_CLOEXEC));
    const Descriptor finished(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    auto takeSignals = [&] {
        bool any = false;
        for (signalfd_siginfo info{}; ::read(signals.get(), &info, sizeof info) == sizeof info; any = true)
            if (signal_ == 0) signal_ = int(info.ssi_signo);
        return any;
    };

    const WriteSignalsIgnored writeErrorsInstead;
    std::atomic<std::uint64_t> done{0}, total{0};
    // Nanoseconds since `start` of the copy's first report (0 until then) and of its latest.
    std::atomic<std::int64_t> copyBegan{0}, doneAt{0};
    measure::Measurement measurement;
    std::exception_ptr failure;
    const auto start = std::chrono::steady_clock::now();
    auto sinceStart = [&] {
        return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    };
    {
        std::jthread worker([&](std::stop_token stop) {
            const measure::CopyControl control{stop, [&](std::uint64_t onDrive, std::uint64_t size) {
                                                   const std::int64_t now = sinceStart();
                                                   if (copyBegan.load(std::memory_order_relaxed) == 0)
                                                       copyBegan.store(now, std::memory_order_relaxed);
                                                   doneAt.store(now, std::memory_order_relaxed);
                                                   total.store(size, std::memory_order_relaxed);
                                                   done.store(onDrive, std::memory_order_relaxed);
                                               }};
            try {
                measurement = measure(control);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(finished.get(), &one, sizeof one);
        });
        for (;;) {
            if (progress_) {
                const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
                const std::int64_t began = copyBegan.load(std::memory_order_relaxed);
                std::optional<double> doneSeconds;
                if (began != 0) doneSeconds = double(doneAt.load(std::memory_order_relaxed) - began) / 1e9;
                progress_->draw(done.load(std::memory_order_relaxed), total.load(std::memory_order_relaxed),
                                seconds.count(), doneSeconds);
            }
            pollfd waiting[2] = {{signals.get(), POLLIN, 0}, {finished.get(), POLLIN, 0}};
            if (::poll(waiting, 2, kRedrawMilliseconds) < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(kRedrawMilliseconds));
            if (takeSignals()) worker.request_stop();
            std::uint64_t ended = 0;
            if (::read(finished.get(), &ended, sizeof ended) == sizeof ended) break;
        }
    }  // joined
    takeSignals();
    if (progress_) progress_->clear();
    if (failure) std::rethrow_exception(failure);
    return measurement;
}

}  // namespace cli
