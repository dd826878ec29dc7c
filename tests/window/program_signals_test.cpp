// The program's window as a real process under SIGINT, SIGTERM, SIGHUP and SIGQUIT: idle it ends
// with 128 + signo; during a copy from a slow drive (an ext4 image whose reads are throttled for
// the process) it stops the copy, leaves nothing at the destination's name, and ends the same way.
#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

constexpr std::uint64_t kSourceBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kReadRate = std::uint64_t(16) << 20;  // a slow drive: the copy takes 4 s

// The window driver in a process of its own, started as from an interactive shell: every signal
// at its default and none blocked, whatever this test inherited (a background job has SIGINT
// ignored), except those it is told to start with ignored. Put into the throttle before it runs.
class Driver {
public:
    Driver(const std::vector<std::string>& arguments, testsupport::ReadThrottle* throttle,
           const std::vector<int>& ignored = {}) {
        // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
        std::vector<std::string> args{WINDOW_DRIVER};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string platform = "QT_QPA_PLATFORM=offscreen";
        std::vector<char*> envp{platform.data()};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) envp.push_back(*e);
        envp.push_back(nullptr);

        int out[2], go[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (int s = 1; s < NSIG; ++s) ::sigaction(s, &byDefault, nullptr);
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            for (int s : ignored) ::sigaction(s, &ignore, nullptr);
            char c;
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(go[0]);
        output_ = out[0];
        if (pid_ > 0 && throttle) throttled_ = throttle->add(pid_);
        [[maybe_unused]] const ssize_t sent = ::write(go[1], "g", 1);
        ::close(go[1]);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    ~Driver() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }

    bool started() const { return pid_ > 0; }
    bool throttled() const { return throttled_; }

    // Waits until the driver has said this line; false when it ended or went quiet first.
    bool waitFor(const std::string& line, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            for (std::size_t end; (end = said_.find('\n')) != std::string::npos;) {
                const std::string got = said_.substr(0, end);
                said_.erase(0, end + 1);
                if (got == line) return true;
            }
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n == 0) return false;
            if (n > 0) said_.append(buffer, std::size_t(n));
        }
        return false;
    }

    void signal(int signo) { ::kill(pid_, signo); }

    // A line of the process's signal dispositions ("SigCgt", "SigIgn") as a mask, bit signo - 1.
    std::uint64_t dispositions(const std::string& which) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(which + ":", 0) == 0) return std::stoull(line.substr(which.size() + 1), nullptr, 16);
        return 0;
    }

    // The raw wait status once the process has ended, nothing when it did not within the time.
    std::optional<int> wait(int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        do {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return status_ = status;
            QTest::qSleep(5);
        } while (waited.elapsed() < timeoutMs);
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool throttled_ = false;
    std::string said_;
    std::optional<int> status_;
};

std::uint64_t mask(int signo) { return std::uint64_t(1) << (signo - 1); }

QByteArray describe(int status) {
    if (WIFEXITED(status)) return "exited with " + QByteArray::number(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + QByteArray::number(WTERMSIG(status));
    return "status " + QByteArray::number(status);
}

}  // namespace

class ProgramSignalsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::LoopMount> drive;

private slots:
    void initTestCase() {
        drive = std::make_unique<testsupport::LoopMount>("ext4", 160);
        if (drive->mounted()) testsupport::writeFile(*drive / "source.bin", testsupport::patternBytes(kSourceBytes));
    }
    void cleanupTestCase() { drive.reset(); }

    void endsWith128PlusTheSignal_data() {
        QTest::addColumn<int>("signo");
        QTest::addColumn<bool>("midCopy");
        for (const auto& [name, signo] :
             {std::pair{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}}) {
            QTest::addRow("%s, idle", name) << signo << false;
            QTest::addRow("%s, mid-copy", name) << signo << true;
        }
    }
    void endsWith128PlusTheSignal() {
        QFETCH(int, signo);
        QFETCH(bool, midCopy);
        testsupport::TempDir destinationFolder;
        const std::string destination = destinationFolder / "copy.bin";
        std::unique_ptr<testsupport::ReadThrottle> throttle;
        std::vector<std::string> arguments;
        if (midCopy) {
            if (!drive->mounted()) QSKIP(qPrintable("no slow drive: " + QString::fromStdString(drive->reason())));
            throttle = std::make_unique<testsupport::ReadThrottle>(drive->deviceNumber(), kReadRate);
            if (!throttle->available())
                QSKIP(qPrintable("no slow drive: " + QString::fromStdString(throttle->reason())));
            arguments = {*drive / "source.bin", destination};
        }
        Driver driver(arguments, throttle.get());
        QVERIFY(driver.started());
        if (midCopy) QVERIFY(driver.throttled());
        QVERIFY(driver.waitFor(midCopy ? "copying" : "ready", 120000));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        driver.signal(signo);
        const std::optional<int> status = driver.wait(120000);
        QVERIFY2(status, "the program did not end");
        if (midCopy) qInfo("ended %lld ms after the signal", static_cast<long long>(sinceSignal.elapsed()));
        QVERIFY2(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signo, describe(*status).constData());
        // Nothing at the name, and nothing else left in its folder either.
        QVERIFY(std::filesystem::is_empty(destinationFolder.path()));
    }

    // As under nohup, or in a background job: the signal does nothing, a later one still ends it.
    void aSignalIgnoredAtStartStaysIgnored_data() {
        QTest::addColumn<int>("ignored");
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aSignalIgnoredAtStartStaysIgnored() {
        QFETCH(int, ignored);
        Driver driver({}, nullptr, {ignored});
        QVERIFY(driver.started());
        QVERIFY(driver.waitFor("ready", 120000));
        QVERIFY2(!(driver.dispositions("SigCgt") & mask(ignored)), "the program catches the ignored signal");
        QCOMPARE(driver.dispositions("SigCgt") & mask(SIGTERM), mask(SIGTERM));
        driver.signal(ignored);
        driver.signal(SIGTERM);
        const std::optional<int> status = driver.wait(120000);
        QVERIFY2(status, "the program did not end");
        QVERIFY2(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM, describe(*status).constData());
    }
};

QTEST_APPLESS_MAIN(ProgramSignalsTest)
#include "program_signals_test.moc"
