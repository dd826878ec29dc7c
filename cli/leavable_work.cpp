/*
 * Runs a function on a detached thread, passes its result or exception through a promise, and
 * signals the end through an eventfd.
 */
#include "cli/leavable_work.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include <sys/eventfd.h>

#include "measure/copy/unique_fd.h"

namespace cli {

struct LeavableWork::Shared {
    measure::UniqueFd done;
};

LeavableWork::LeavableWork(std::function<void()> work) : shared_(std::make_shared<Shared>()) {
    shared_->done.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!shared_->done) throw std::system_error(errno, std::generic_category(), "eventfd");
    std::promise<void> result;
    done_ = result.get_future();
    std::thread([shared = shared_, work = std::move(work), result = std::move(result)]() mutable {
        try {
            work();
            result.set_value();
        } catch (...) {
            // An exception that left the thread's function would end the whole process.
            result.set_exception(std::current_exception());
        }
        // The result is already set, so take() does not block once the descriptor is readable.
        work = nullptr;  // what the work held goes before it is said to be done
        ::eventfd_write(shared->done.get(), 1);
    }).detach();
}

int LeavableWork::doneDescriptor() const { return shared_->done.get(); }

}  // namespace cli
