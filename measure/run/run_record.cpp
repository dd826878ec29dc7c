/*
 * Answers what a run copied, preferring a completed copy's own results to what was looked up of
 * the source, and names the file systems at both ends.
 */
#include "measure/run/run_record.h"

#include <fcntl.h>

#include "measure/copy/unique_fd.h"
#include "measure/system/file_system_kind.h"

namespace measure {

std::uint64_t RunRecord::bytes() const {
    return measurement && measurement->copy.copied ? measurement->copy.bytes : sourceBytes;
}

std::optional<TreeCounts> RunRecord::tree() const {
    if (measurement && measurement->copy.copied && measurement->copy.tree) return measurement->copy.tree;
    return sourceTree;
}

std::optional<unsigned> RunRecord::inFlight() const {
    // A recorded count wins; without one a folder gets the default.
    if (filesInFlight) return filesInFlight->count;
    if (tree()) return kDefaultInFlight;
    return std::nullopt;
}

double RunRecord::elapsedSeconds() const {
    return measurement ? std::chrono::duration<double>(measurement->elapsed).count() : 0;
}

void putFileSystems(RunRecord& record, const std::string& sourcePath) {
    const TransferEnds& ends = record.ends;
    // The held descriptor names the file system of what was opened; the path is looked up again
    // only without one, with O_PATH since the content is not read.
    if (ends.source && ends.source->fd() >= 0) {
        record.sourceFileSystem = fileSystemNameOf(ends.source->fd());
    } else {
        const UniqueFd looked(::open(sourcePath.c_str(), O_PATH | O_CLOEXEC));
        record.sourceFileSystem = fileSystemNameOf(looked.get());
    }
    record.destinationFileSystem = ends.destination ? fileSystemNameOf(ends.destination->folder()) : std::nullopt;
}

}  // namespace measure
