#pragma once
// A run's record as the history stores it: the codec's own JSON, versioned apart from the
// history's schema and from the public JSON of --json (which is made for scripts, and may
// change its names and rounding without the stored runs changing). Enums are kept as stable
// codes, numbers as numbers, both drives whole; the course is stored apart (course_pack.h).
#include <string>

#include "measure/history/history_result.h"
#include "measure/run/run_record.h"

namespace measure {

// The version encode writes; decode reads it and every earlier one. A member added whose absence
// reads as what an earlier record meant (no folder's counts: a file's run) keeps the version; one
// whose meaning changes makes a new one.
inline constexpr int kRecordCodecVersion = 1;

// Everything of `run` a stored run has: what it did and found, not what it held open (its ends,
// a discarded copy) nor its course.
std::string encode(const RunRecord& run);
// The record `stored` holds, written by the codec's `version`; its course empty. Why it cannot
// be (messages::damage) where it is not what encode wrote: a text or flag of the wrong type is
// read as none, a number or code of the wrong type or out of its range is damage.
Result<RunRecord> decode(const std::string& stored, int version);

// The stable code of an outcome, as the history's outcome column holds it.
int outcomeCode(Outcome outcome);

}  // namespace measure
