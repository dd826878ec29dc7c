#include "window/toolkit/unix_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include "measure/system/stop_signals.h"

namespace toolkit {
namespace {

int socketEnds[2] = {-1, -1};     // [0] written by the handler, [1] read by the event loop
struct sigaction previous[NSIG];  // by the signal's number
bool caught[NSIG];

// Only async-signal-safe calls here: a write that never blocks, and errno as it was.
extern "C" void onSignal(int signo) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(socketEnds[0], &number, 1);
    errno = saved;
}

}  // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, socketEnds) != 0) {
        socketEnds[0] = socketEnds[1] = -1;
        return;  // the signals keep their default: they end the program at once
    }
    notifier_ = new QSocketNotifier(socketEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    // One handler at a time on a thread: the signals reach the event loop in the order they came.
    sigemptyset(&action.sa_mask);
    for (const int signo : measure::stopSignalNumbers()) sigaddset(&action.sa_mask, signo);
    for (const int signo : measure::stopSignalNumbers()) {
        caught[signo] = false;
        if (::sigaction(signo, nullptr, &previous[signo]) != 0 || previous[signo].sa_handler == SIG_IGN) continue;
        caught[signo] = ::sigaction(signo, &action, nullptr) == 0;
    }
}

UnixSignals::~UnixSignals() {
    if (!notifier_) return;
    for (const int signo : measure::stopSignalNumbers())
        if (caught[signo]) ::sigaction(signo, &previous[signo], nullptr);
    delete notifier_;
    ::close(socketEnds[0]);
    ::close(socketEnds[1]);
    socketEnds[0] = socketEnds[1] = -1;
}

void UnixSignals::readSignals() {
    unsigned char number;
    while (::read(socketEnds[1], &number, 1) == 1) emit received(number);
}

}  // namespace toolkit
