#include "cli/nearest_name.h"

#include <algorithm>
#include <numeric>

namespace cli {

std::size_t editDistance(const std::string& from, const std::string& to) {
    // One row of the table at a time: row[j] is the distance from the first i letters of `from`
    // to the first j of `to`.
    std::vector<std::size_t> row(to.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names) {
    if (word.size() - std::min(word.find_first_not_of('-'), word.size()) < 3) return std::nullopt;
    const std::size_t furthest = std::max<std::size_t>(1, word.size() / 3);
    std::optional<std::string> nearest;
    std::size_t best = furthest + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(word, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace cli
