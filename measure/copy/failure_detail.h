#pragma once
// What a failed copy says beyond its box's text: the step that failed and the program's own words
// for the error, as "転送先をドライブに書き出す: ドライブの空き容量が足りません".
#include <string>

#include "measure/copy/file_copy.h"

namespace measure {

std::string stepText(CopyStep step);
// The system's own message for an errno, as the JSON gives it beside the number; what the user
// reads is errorReason's (measure/text/error_reason.h).
std::string systemMessage(int error);
// How a folder's entry is named in it: in $'…' where it holds control characters (a terminal,
// a window), or as it is (a pipe or a file, which keep the bytes).
enum class PathShown { Quoted, AsItIs };
std::string failureDetail(const CopyResult& copy, PathShown shown = PathShown::Quoted);

}  // namespace measure
