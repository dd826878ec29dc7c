#pragma once
// A run's record as JSON: the one form in which a run is written out, an entry of the command's
// "runs", and the parts of it that the command's whole object repeats for its last run.
#include <optional>

#include <nlohmann/json.hpp>

#include "measure/run/run_record.h"

namespace measure {

// Its figures, then its course: every point, the phases, its slowest and fastest second (null for
// a copy too short to have a course), its stalls, the read-back and each side alone; then how it
// ended, its bytes, whether the copy was discarded, what failed, its notes and both ends' file
// systems.
nlohmann::ordered_json recordJson(const RunRecord& record);

// How the copy moved the data, and every method it gave up on the way, as a debugging aid.
nlohmann::ordered_json copyJson(const CopyResult& copy);
// The same of a run's copy, with how many of a folder's files were in flight at once and why
// ("files_in_flight", "files_in_flight_reason": "default", "asked" or "rotational"; both null for a
// file's run); null where the run did not reach its copy.
nlohmann::ordered_json copyJson(const RunRecord& record);
// The finished copy's stamp (measure/copy/copy_stamp.h), kept in the stored record's "copy" as
// its "stamp" to know the copy again after the run: {"birth": [seconds, nanoseconds] or null,
// "modified": [seconds, nanoseconds]}.
nlohmann::ordered_json stampJson(const CopyStamp& stamp);
// The stamp read back; none where it is not one.
std::optional<CopyStamp> stampFromJson(const nlohmann::json& stamp);
// The copy read back, where asked for; null otherwise.
nlohmann::ordered_json verifyJson(const std::optional<ReadBack>& verified);
// A failed step with its errno, the system's words and the errno's name, and of a folder the
// entry it failed at (as putPath writes it, null for none); null for no failed step.
nlohmann::ordered_json failureJson(CopyStep step, int error, const std::string& path = {});
// With what a copy refused for its room needs and finds, as "space".
nlohmann::ordered_json failureJson(const Failure& failure);
// An errno's symbolic name ("ENOSPC"), beside its number wherever the JSON gives one; null for 0
// and for a number that names no error.
nlohmann::ordered_json errnoNameJson(int error);
// A run that failed or was stopped part way (record_texts.h: partWay): how it ended, the bytes
// that reached the destination, the time it took until then and the rate of those bytes over it,
// in the shown texts that say so; null for any other run. Such a run is no measurement: it is
// never one of the command's "runs".
nlohmann::ordered_json failedRunJson(const RunRecord& record);
// Each side alone and which side limits the copy: "read_alone", "write_alone", "limited_by",
// all null without them.
void putSides(nlohmann::ordered_json& object, const std::optional<SidesAlone>& sides,
              const std::optional<LimitingSide>& limitedBy);
// The drive behind one end: an array of its disks, or of one object of what it is instead
// ("kind": memory, fuse, network, overlay, unknown); null where the run did not look.
nlohmann::ordered_json driveJson(const std::optional<DriveEnd>& end);
// The notes of a run, as {"code", "text"}.
nlohmann::ordered_json noteJson(const RunNote& note);

// A path as JSON: `key` holds it as text, each byte that is not part of valid UTF-8 shown as
// U+FFFD; only for such a path, `key`_hex holds all its bytes in hexadecimal, which gives it back
// exactly. Every path the JSON holds is written by it.
void putPath(nlohmann::ordered_json& object, const std::string& key, const std::string& path);

}  // namespace measure
