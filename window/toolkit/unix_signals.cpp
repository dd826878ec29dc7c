#include "window/toolkit/unix_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <sys/socket.h>
#include <unistd.h>

namespace toolkit {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int socketEnds[2] = {-1, -1};  // [0] written by the handler, [1] read by the event loop
struct sigaction previous[std::size(kSignals)];
bool caught[std::size(kSignals)];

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
    for (const int signo : kSignals) sigaddset(&action.sa_mask, signo);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        caught[i] = false;
        if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
        caught[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

UnixSignals::~UnixSignals() {
    if (!notifier_) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (caught[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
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
