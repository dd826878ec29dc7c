/*
 * Prints one line for each side measured alone, reading before writing, and then the verdict if
 * there is one. The rate comes from aloneBitsPerSecond, whose empty result makes printSides write
 * the failure's detail in its place, so one failed side does not hide the other.
 */
#include "cli/sides_lines.h"

#include <chrono>
#include <ostream>

#include "cli/cli_texts.h"
#include "measure/copy/failure_detail.h"
#include "measure/course/rate.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace cli {

std::optional<double> aloneBitsPerSecond(const measure::Measurement& side) {
    if (!side.copy.copied) return std::nullopt;
    return measure::bitsPerSecond(double(side.copy.bytes), std::chrono::duration<double>(side.elapsed).count());
}

void printSides(std::ostream& out, const measure::SidesAlone& sides, std::optional<measure::LimitingSide> limitedBy) {
    // The pairs hold references into `sides`, so no measurement is copied.
    const std::pair<const char*, const measure::Measurement&> lines[] = {
        {measure::messages::kReadingAlone, sides.reading},
        {measure::messages::kWritingAlone, sides.writing},
    };
    for (const auto& [caption, side] : lines) {
        out << caption;
        if (const auto rate = aloneBitsPerSecond(side)) out << measure::rateText(*rate) << '\n';
        else out << texts::kSideFailed << measure::failureDetail(side.copy) << ")\n";
    }
    // Without a verdict the output simply ends after the two sides.
    if (limitedBy) out << measure::verdictText(*limitedBy) << '\n';
    out << std::flush;
}

}  // namespace cli
