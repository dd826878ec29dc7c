#pragma once
// Work on a thread of its own that the command may stop waiting for, and leave. The history's
// SQLite file can block its thread in the kernel (a FIFO at the journal's name, a home on a share
// that stopped answering), where no stop reaches it and from where it cannot be joined. So the
// thread is detached and owns all it touches: the work holds its own shared ownership of what
// it uses, the done descriptor is shared with the thread, and the command may end while the
// thread still runs or hangs. The process's exit does not take such a thread with it: one
// waiting on a FUSE request its server has taken (or on a hard NFS mount) holds the process,
// even through SIGKILL, until the request is answered or its connection is aborted. The command
// therefore runs in a process of its own (cli/caller_process.h), which leaves the caller's.
#include <functional>
#include <future>
#include <memory>

namespace cli {

class LeavableWork {
public:
    // Starts `work`; throws std::system_error where no eventfd or thread can be had.
    explicit LeavableWork(std::function<void()> work);

    // Readable once the work is done and has let go of everything it held.
    int doneDescriptor() const;
    // Once done: throws again what the work threw.
    void take() { done_.get(); }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::future<void> done_;
};

}  // namespace cli
