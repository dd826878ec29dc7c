#pragma once
// A folder of the test's own served by an sshd of its own on a loopback port and mounted
// through sshfs: a real network file system over FUSE, on this machine, whose server can be
// frozen. The server's host key, the client's key and its authorization, the server's
// configuration and its logs are made in the test's temporary folder: never the user's keys nor
// the system's sshd configuration. Root only. Unmounted, and the server and everything it started ended, however the
// test ends. (sshd's /run/sshd is the one thing made outside the test's folder: see kSeparationFolder.)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace testsupport {

class SshfsMount {
public:
    SshfsMount() {
        ::mkdir(served().c_str(), 0755);
        ::mkdir(point().c_str(), 0755);
        std::string said;
        if (::geteuid() != 0) {
            reason_ = "an sshd of the test's own needs root here";
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse";
        } else if (!runQuietly("command -v sshfs && test -x /usr/sbin/sshd && command -v ssh-keygen", &said)) {
            reason_ = "sshfs or openssh-server is not installed (tools/setup installs them)";
        } else if (!runQuietly("ssh-keygen -q -t ed25519 -N '' -f '" + dir_ / "host_key" +
                                   "' && ssh-keygen -q -t ed25519 -N '' -f '" + dir_ / "client_key" + "' && cp '" +
                                   dir_ / "client_key.pub" + "' '" + dir_ / "authorized_keys" + "'",
                               &said)) {
            reason_ = "cannot make the keys: " + said;
        } else if (!startServer()) {
            // reason_ says why
        } else if (!runQuietly(
                       "timeout 30 sshfs -p " + std::to_string(port_) + " -o IdentityFile='" + dir_ / "client_key" +
                           "',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes root@127.0.0.1:'" +
                           served() + "' '" + point() + "'",
                       &said)) {
            reason_ = "sshfs could not mount: " + said + " (the server's log: " + dir_ / "sshd.log" + ")";
        } else {
            mounted_ = true;
        }
    }
    SshfsMount(const SshfsMount&) = delete;
    SshfsMount& operator=(const SshfsMount&) = delete;
    ~SshfsMount() {
        thaw();
        if (mounted_ && !runQuietly("fusermount3 -u -z '" + point() + "'")) ::umount2(point().c_str(), MNT_DETACH);
        if (server_ > 0) {
            // Its own process group: the listener and every session it started for sshfs.
            ::kill(-server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // The folder as the server has it, and the same folder through sshfs.
    std::string served() const { return dir_ / "served"; }
    std::string point() const { return dir_ / "mnt"; }

    // The server freezes (SIGSTOP to the listener and every process it started: each session
    // runs in a session of its own), as one that stopped answering: sshfs is left waiting for
    // its replies, and so is every request it has taken from the kernel. thaw() lets it go on.
    void freeze() {
        if (server_ <= 0 || !frozen_.empty()) return;
        for (std::vector<pid_t> next{server_}; !next.empty();) {
            const pid_t pid = next.back();
            next.pop_back();
            if (::kill(pid, SIGSTOP) == 0) frozen_.push_back(pid);
            std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
            for (pid_t child = 0; children >> child;) next.push_back(child);
        }
    }
    void thaw() {
        for (const pid_t pid : frozen_) ::kill(pid, SIGCONT);
        frozen_.clear();
    }

private:
    // Where sshd, started as root, shuts each session's unprivileged part in. Debian's service
    // makes it at its start; made here where it is missing, and left (an empty folder in /run, as
    // the service leaves it): another test's server may still be starting sessions in it.
    static constexpr const char* kSeparationFolder = "/run/sshd";

    // A port on loopback that nothing listens on now.
    static int freePort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (probe >= 0) ::close(probe);
        return port;
    }

    static bool answers(int port) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected =
            client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (client >= 0) ::close(client);
        return connected;
    }

    bool startServer() {
        struct stat status {};
        if (::stat(kSeparationFolder, &status) != 0) {
            if (::mkdir(kSeparationFolder, 0755) != 0 && errno != EEXIST) {
                reason_ = std::string("cannot make ") + kSeparationFolder + " for sshd";
                return false;
            }
        }
        port_ = freePort();
        std::ofstream(dir_ / "sshd_config") << "ListenAddress 127.0.0.1\n"
                                            << "Port " << port_ << "\n"
                                            << "HostKey " << dir_ / "host_key"
                                            << "\n"
                                            << "AuthorizedKeysFile " << dir_ / "authorized_keys"
                                            << "\n"
                                            << "AuthenticationMethods publickey\n"
                                            << "PasswordAuthentication no\n"
                                            << "KbdInteractiveAuthentication no\n"
                                            << "UsePAM no\n"
                                            << "PermitRootLogin prohibit-password\n"
                                            << "StrictModes no\n"
                                            << "PidFile none\n"
                                            << "Subsystem sftp internal-sftp\n";
        const std::string config = dir_ / "sshd_config", log = dir_ / "sshd.log";
        server_ = ::fork();
        if (server_ == 0) {
            ::setpgid(0, 0);
            ::close_range(3, ~0u, 0);
            // By its full path: sshd starts itself again for each connection.
            ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", config.c_str(), "-E", log.c_str(), nullptr);
            ::_exit(127);
        }
        if (server_ < 0) {
            reason_ = "cannot start sshd";
            return false;
        }
        ::setpgid(server_, server_);
        // Until it listens, or has ended with the reason in its log.
        for (int tries = 0; tries < 200; ++tries) {
            if (answers(port_)) return true;
            if (::waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                reason_ = "sshd did not start: " + readFile(log);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        reason_ = "sshd did not listen on port " + std::to_string(port_) + ": " + readFile(log);
        return false;
    }

    TempDir dir_;
    std::string reason_;
    int port_ = 0;
    pid_t server_ = -1;
    bool mounted_ = false;
    std::vector<pid_t> frozen_;
};

}  // namespace testsupport
