#include "bench/tree_contenders.h"

#include "bench/process.h"

namespace bench {
namespace {

bool synced(const std::string& copy) { return runProcess({"sync", "-f", copy}).succeeded; }

}  // namespace

bool programTreeCopy(const std::string& program, const std::string& from, const std::string& to) {
    return runProcess({program, "--no-history", "--quiet", from, to}).succeeded;
}

bool cpTree(const std::string& from, const std::string& to) {
    return runProcess({"cp", "-r", "--reflink=never", from, to}).succeeded && synced(to);
}

bool rsyncTree(const std::string& from, const std::string& to) {
    return runProcess({"rsync", "-a", "--whole-file", from + "/", to + "/"}).succeeded && synced(to);
}

bool tarTree(const std::string& from, const std::string& to) {
    // Either end of the pipe failing fails the copy.
    return runProcess({"bash", "-c", "set -o pipefail; mkdir -- \"$2\" && tar -C \"$1\" -cf - . | tar -C \"$2\" -xf -",
                       "tar-copy", from, to})
               .succeeded &&
           synced(to);
}

}  // namespace bench
