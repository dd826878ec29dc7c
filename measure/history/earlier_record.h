#pragma once
// A run as the history's first two versions kept it: the public JSON of its record (its course
// apart) beside its columns. Read once, when such a file is migrated, into the record the codec
// stores from then on.
#include <optional>
#include <string>

#include "measure/run/run_record.h"

namespace measure {

// The columns of an earlier version's row that the record is read with.
struct EarlierRow {
    std::string outcome;  // the JSON's word: "copied", "copy failed", ...
    std::uint64_t bytes = 0;
    double seconds = 0;  // at full resolution
    std::optional<std::pair<dev_t, ino_t>> copy{};
};

// The record, its course empty; none where `json` is not an object. Its shown seconds are its
// time in whole milliseconds, as the run's texts rounded it; a member of the wrong type is none.
std::optional<RunRecord> earlierRecord(const EarlierRow& row, const std::string& json);

// The paths the second version kept in the record as they were from the run's folder; empty
// where it did not.
std::pair<std::string, std::string> earlierAbsolutePaths(const std::string& json);

}  // namespace measure
