#pragma once
// The measurement command in two processes, so that a stop is answered whatever a file system
// does. A thread waiting on a request that a FUSE server has taken (sshfs, any FUSE file system
// whose server froze) or on a hard NFS mount holds its process even through SIGKILL, and the
// process's exit waits there too: the process the caller started must not be the one whose
// threads touch the files. So before any thread is started the command forks. The parent, the
// caller's, only waits: it hands every stop signal sent to it on to the child (one from the
// terminal reaches both already) and ends with the child's status, as the child ends, or as
// soon as the child says that its output is delivered and that a step of it stays waiting
// (leave). Where the child says nothing within a while of a stop (its own thread waits on such
// a file system), the parent has a thread of the child's own let go of its standard streams,
// says which process stays, and ends with 128 + the signal.
#include <sys/types.h>

namespace cli {

class CallerProcess {
public:
    // Forks, and returns in the child: the parent waits and ends in here. Where no process can
    // be had, returns in the one process, whose leave() then does nothing.
    static CallerProcess split();
    CallerProcess(const CallerProcess&) = delete;
    CallerProcess& operator=(const CallerProcess&) = delete;
    CallerProcess(CallerProcess&& other) noexcept : toParent_(other.toParent_) { other.toParent_ = -1; }
    ~CallerProcess();

    // The command's output is delivered, and a step it left waiting keeps this process: its
    // standard streams are let go (whoever reads them to their end gets it now) and the caller's
    // process ends with `status` at once. This one ends once what waits has ended.
    void leave(int status);

private:
    explicit CallerProcess(int toParent) : toParent_(toParent) {}
    int toParent_ = -1;
};

// How long the parent waits for a word from the child after a stop before it ends by itself;
// then how long for the child to let go of the standard streams first.
inline constexpr int kChildSilentAfterStopMilliseconds = 5000;
inline constexpr int kChildLetsGoMilliseconds = 500;

}  // namespace cli
