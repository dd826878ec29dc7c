#pragma once
// The texts of the results frame: a number in the pattern "#,##0.##" and a unit suffix.
#include <cstdint>
#include <string>

#include "measure/text/separators.h"

namespace measure {

// `value` (≥ 0) to 18 significant digits, rounded half up at two decimals, grouped by three.
std::string numberText(double value, const Separators& separators = currentSeparators());

// `value` with as many decimals as its first `digits` significant digits need, and no fewer than
// its whole part (0.25, 0.0033, 1.5, 12, 12,019), rounded and grouped as numberText does.
std::string significantText(double value, int digits, const Separators& separators = currentSeparators());

// Bytes in binary multiples: " バイト", " Kバイト", " Mバイト", " Gバイト".
std::string sizeText(double bytes, const Separators& separators = currentSeparators());
// Seconds: " 秒".
std::string timeText(double seconds, const Separators& separators = currentSeparators());
// A count, grouped by three: "1,234".
std::string countText(std::uint64_t count, const Separators& separators = currentSeparators());
// A folder's size: its files and their bytes, "1,234 ファイル / 5.6 Gバイト".
std::string treeSizeText(std::uint64_t files, double bytes, const Separators& separators = currentSeparators());
// Bits per second in decimal multiples: " bps", " Kbps", " Mbps", " Gbps".
std::string rateText(double bitsPerSecond, const Separators& separators = currentSeparators());
// The same rate in decimal megabytes a second, as drives are sold by: "520 MB/s".
std::string megabytesPerSecondText(double bitsPerSecond, const Separators& separators = currentSeparators());
// Both: "4.16 Gbps (520 MB/s)".
std::string rateWithBytesText(double bitsPerSecond, const Separators& separators = currentSeparators());

}  // namespace measure
