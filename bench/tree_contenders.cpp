/*
 * Runs each contender as child processes and reports success only if all of them succeed; the
 * peers also have to get through a final sync, so their timing includes the write-back.
 */
#include "bench/tree_contenders.h"

#include <nlohmann/json.hpp>

#include "bench/process.h"

namespace bench {
namespace {

bool synced(const std::string& copy) { return runProcess({"sync", "-f", copy}).succeeded; }

}  // namespace

bool programTreeCopy(const std::string& program, const std::string& from, const std::string& to, double& measured) {
    const ProcessResult r = runProcess({program, "--no-history", "--quiet", "--json", from, to});
    // Set before anything can fail, so the caller does not read an old time.
    measured = -1;
    if (!r.succeeded) return false;
    // With exceptions off, bad JSON yields a discarded value, which is_object() rejects; the copy
    // still counts as successful.
    const nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
    if (report.is_object() && report.contains("runs") && !report["runs"].empty() &&
        report["runs"][0]["seconds"].is_number())
        measured = report["runs"][0]["seconds"].get<double>();
    return true;
}

bool cpTree(const std::string& from, const std::string& to) {
    return runProcess({"cp", "-r", "--reflink=never", from, to}).succeeded && synced(to);
}

bool rsyncTree(const std::string& from, const std::string& to) {
    // The slash after the source makes rsync copy its contents, not a folder inside the copy.
    return runProcess({"rsync", "-a", "--whole-file", from + "/", to + "/"}).succeeded && synced(to);
}

// After bash -c and its script, "tar-copy" becomes $0, so from and to arrive as $1 and $2 and need
// no quoting here.
bool tarTree(const std::string& from, const std::string& to) {
    // Either end of the pipe failing fails the copy.
    return runProcess({"bash", "-c", "set -o pipefail; mkdir -- \"$2\" && tar -C \"$1\" -cf - . | tar -C \"$2\" -xf -",
                       "tar-copy", from, to})
               .succeeded &&
           synced(to);
}

}  // namespace bench
