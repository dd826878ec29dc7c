#pragma once
// A short name for a disk that stays the same across runs and reboots and gives away nothing of
// what it was made from (a serial number stays private).
#include <initializer_list>
#include <string>

namespace measure {

// The first 16 hex digits of FNV-1a-64 over the fields, each ended by a NUL so that ("ab", "c")
// and ("a", "bc") differ.
std::string fingerprintOf(std::initializer_list<std::string> fields);

}  // namespace measure
