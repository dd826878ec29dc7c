#pragma once
// What a front end shows of a run's record, the same in the window and on the terminal: the
// results' texts, then the error box, then the note that must not pass for an ordinary success.
#include <optional>
#include <string>

#include "measure/copy/failure_detail.h"
#include "measure/run/run_record.h"

namespace measure {

// The texts of Label4, Label6 and Label8 after a run; each is set only where the run changes it.
struct ResultTexts {
    std::optional<std::string> size;  // where the copy moved another size than was looked up
    std::optional<std::string> time, rate;
    bool cleared = false;  // the copy moved nothing: no time or rate stands for it, whatever was shown before
};

// The size as shown before the copy, of the size the run looked up; of a folder, with its count.
std::string sizeBeforeCopy(std::uint64_t sourceBytes, const std::optional<TreeCounts>& tree = std::nullopt);

// Nothing for a run that did not reach the copy, or was stopped in it. A copy that failed shows
// the rate of what did reach the destination, not of the whole source over part of the time;
// one that failed before moving a byte shows none: "0 秒, 0 bps" would pass for a measurement,
// and the error alone says what happened.
ResultTexts resultTexts(const RunRecord& record);

// The error box a run ends with, and what failed with the system's words, for a user who asks
// (empty where there is nothing more to say).
struct ErrorBox {
    std::string text, detail;
};
std::optional<ErrorBox> errorBox(const RunRecord& record, PathShown shown = PathShown::Quoted);

// After the results of a run that did copy: the user named one file twice, and its data now
// lives only in the copy (or, where the copy failed, nowhere).
std::optional<std::string> noteAfter(const RunRecord& record);

}  // namespace measure
