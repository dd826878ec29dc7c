#pragma once
// The option a mistyped word was most likely meant to be.
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The number of letters to insert, delete or replace to turn `from` into `to`.
std::size_t editDistance(const std::string& from, const std::string& to);

// The name among `names` nearest to `word` by edit distance, the first listed among equals; none
// where even the nearest is further than a slip of the fingers (a third of the word, at least 1),
// and for a word of under three letters beside its dashes: one letter is as near to every other.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace cli
