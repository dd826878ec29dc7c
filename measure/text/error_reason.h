#pragma once
// What the program says for an errno: the reason in its own words, wherever a reason is shown
// to the user (a line, a box, its detail), and the errno's symbolic name for the JSON.
#include <exception>
#include <optional>
#include <string>

namespace measure {

// "ドライブの空き容量が足りません" for ENOSPC; "システムエラー 123" for one the program has no words for.
std::string errorReason(int error);
// A failure nothing below expected: a system error (no thread, no descriptor) or no memory in the
// same words as errorReason's, any other in the failure's own text (the program's own, or SQLite's).
std::string errorReason(const std::exception& failure);
// "ENOSPC" for ENOSPC; none for a number that names no error.
std::optional<std::string> errnoName(int error);

}  // namespace measure
