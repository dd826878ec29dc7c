#pragma once
// What a front end shows of a run's record, the same in the window and on the terminal: the
// results' texts, then the error box, then the note that must not pass for an ordinary success.
#include <cstdint>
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

// How far a copy that ended part way got: one that failed, or was stopped, after it moved data.
struct PartWay {
    std::uint64_t bytes = 0;  // what reached the destination before it ended
    bool stopped = false;     // stopped, rather than failed
};
// None for a complete copy, for a run that did not reach the copy, and for a copy that moved
// nothing.
std::optional<PartWay> partWay(const RunRecord& record);

// Nothing for a run that did not reach the copy. A copy that failed or was stopped shows the rate
// of what did reach the destination, not of the whole source over part of the time; one that
// moved nothing shows none: "0 秒, 0 bps" would pass for a measurement, and the error alone says
// what happened. A stopped copy's time and rate say that it was stopped and how far it got,
// "3.2 秒 (51.2 Mバイト で中止)": nothing else in the window says it, and the live figures left
// there would pass for a result. A failed copy's are the figures alone: its error box follows
// them and says it failed.
ResultTexts resultTexts(const RunRecord& record);
// The same texts as the command line's lines and the JSON say them, where no box follows: a
// failed copy's time and rate say so too, "0.07 秒 (51.2 Mバイト で失敗)", "6.64 Gbps
// (失敗するまでの 51.2 Mバイト)".
ResultTexts lineTexts(const RunRecord& record);

// The error box a run ends with, and what failed with the system's words, for a user who asks
// (empty where there is nothing more to say).
struct ErrorBox {
    std::string text, detail;
};
std::optional<ErrorBox> errorBox(const RunRecord& record, PathShown shown = PathShown::Quoted);
// What a copy the destination cannot hold needs and finds free, as its box and lines say it.
std::string spaceShortageText(const SpaceShortage& shortage);

// After the results of a run that did copy: the user named one file twice, and its data now
// lives only in the copy (or, where the copy failed, nowhere).
std::optional<std::string> noteAfter(const RunRecord& record);

}  // namespace measure
