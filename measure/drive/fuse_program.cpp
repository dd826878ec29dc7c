/*
 * Finds the program behind a FUSE mount by walking the numbered folders of a proc tree, splitting
 * each command line at its NULs and comparing the arguments with the mount point; a separate,
 * purely textual helper cuts the name out of the mount's source.
 */
#include "measure/drive/fuse_program.h"

#include <vector>

#include "measure/drive/sysfs_tree.h"

namespace measure {
namespace {

bool allDigits(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// "bindfs\0/srv/a\0/mnt/b\0" gives three strings. An empty argument between two NULs is kept, so
// positions stay true, and a last one without its NUL runs to the end.
std::vector<std::string> argumentsOf(const std::string& cmdline) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        arguments.push_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}  // namespace

std::optional<std::string> fuseProgramServing(const std::string& mountPoint, const std::string& procRoot) {
    if (mountPoint.empty() || mountPoint == "/") return std::nullopt;
    for (const std::string& pid : entriesOf(procRoot)) {
        if (!allDigits(pid)) continue;
        const std::optional<std::string> cmdline = attributeBytes(procRoot + "/" + pid + "/cmdline");
        if (!cmdline) continue;
        const std::vector<std::string> arguments = argumentsOf(*cmdline);
        // Argument 0 is the program's own name. A kernel thread's empty cmdline gives no
        // arguments, so the loop body never runs and arguments[0] is not touched.
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            std::string argument = arguments[i];
            while (argument.size() > 1 && argument.back() == '/') argument.pop_back();
            if (argument == mountPoint) {
                const std::string program = baseName(arguments[0]);
                if (!program.empty()) return program;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> subtypeInSource(const std::string& source) {
    const std::size_t hash = source.find('#');
    // "sshfs#host:" gives "sshfs"; a '#' in front has no name before it.
    if (hash == std::string::npos || hash == 0) return std::nullopt;
    return source.substr(0, hash);
}

}  // namespace measure
