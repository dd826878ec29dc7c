#pragma once
// What a failed copy says beyond its box's text: the step that failed and the system's own words
// for the error, as "転送先をドライブに書き出す: No space left on device".
#include <string>

#include "measure/copy/file_copy.h"

namespace measure {

std::string stepText(CopyStep step);
// The system's message for an errno, in the user's language where the system has it.
std::string systemMessage(int error);
// How a folder's entry is named in it: in $'…' where it holds control characters (a terminal,
// a window), or as it is (a pipe or a file, which keep the bytes).
enum class PathShown { Quoted, AsItIs };
std::string failureDetail(const CopyResult& copy, PathShown shown = PathShown::Quoted);

}  // namespace measure
