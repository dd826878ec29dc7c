#pragma once
// A text with its placeholders filled: each "{}" takes the next value, in order, so that a
// sentence is written whole in one place instead of glued from halves.
#include <initializer_list>
#include <string>
#include <string_view>

namespace measure {

std::string filled(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace measure
