#pragma once
// The command's lines on standard output, from the runs' records: each result text under the
// window's caption, each side alone, the course in words, what may flatter the number, the
// read-back (each group's lines as measure/report/record_lines.h says them), and the summary of
// repeated runs. With --json there are none: the object says it all.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "measure/run/run_record.h"

namespace cli {

class ResultLines {
public:
    // `shown` false writes nothing. `blocks`: the course may be drawn as a line of blocks.
    ResultLines(std::ostream& out, bool shown, bool blocks);

    // The heading of run `number` of several.
    void heading(unsigned number);
    // The size looked up, before the copy; the progress line is drawn below it.
    void sizeBeforeCopy(std::uint64_t sourceBytes, const std::optional<measure::TreeCounts>& tree = std::nullopt);
    // The results' texts, in the window's order: the size where the copy moved another, the time,
    // the rate.
    void results(const measure::RunRecord& record);
    // Each side alone (also for a copy that failed, to say why writing alone did), then which side
    // limits the copy where the figures say.
    void sides(const measure::RunRecord& record);
    // After a run that copied: its course in words, its stalls (a short copy's too) and, on a
    // terminal, the course as a line of blocks.
    void course(const measure::RunRecord& record);
    // The drive behind each end, once per command, and again for a run whose drives differ.
    void drives(const measure::RunRecord& record);
    // What may flatter the number.
    void notes(const measure::RunRecord& record);
    // How the copy compares with the earlier ones on the same drives.
    void comparison(const std::vector<std::string>& lines);
    // The copy read back: whether it matched, or that a stop ended the check. One that could not
    // be read is an error box (Terminal), not a line.
    void verified(const measure::ReadBack& back);
    // That the run's copy was discarded, once it is let go.
    void discarded(const measure::RunRecord& record);
    // After repeated runs that all copied: a heading, then the spread of the times and of the
    // rates, in the texts the window uses.
    void summary(const std::vector<measure::RunRecord>& runs);

private:
    void write(const std::vector<std::string>& lines);

    std::ostream& out_;
    bool shown_, blocks_;
    std::string drivesShown_;  // the drive lines last printed
};

}  // namespace cli
