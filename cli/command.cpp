#include "cli/command.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include <unistd.h>

#include "cli/cli_texts.h"
#include "cli/controlling_terminal.h"
#include "cli/chart_svg.h"
#include "cli/course_file.h"
#include "cli/sparkline.h"
#include "cli/file_system_type.h"
#include "cli/json_report.h"
#include "cli/runs.h"
#include "cli/sides_lines.h"
#include "cli/terminal_window.h"
#include "measure/stop_signals.h"
#include "measure/course_csv.h"
#include "measure/course_summary.h"
#include "measure/amount_text.h"
#include "measure/posix_file_system.h"
#include "measure/steady_clock.h"

namespace cli {

int exitStatus(measure::Outcome outcome, int signal) {
    if (outcome == measure::Outcome::Stopped && signal != 0) return measure::signalExitStatus(signal);
    return outcome == measure::Outcome::Copied ? 0 : 1;
}

namespace {

// After a run's result lines: its course in words, its stalls (a short copy's too) and, on a
// terminal, the course as a line of blocks, then what may flatter its number; and the course's
// files where they were asked for. False when a file could not be written.
bool reportCourse(const Options& options, Console& console, TerminalWindow& window, const RunRecord& run,
                  const std::vector<measure::RunNote>& notes, unsigned number) {
    if (!options.json) {
        if (!run.analysis.phases.empty())
            console.out << texts::kCourseCaption << ' ' << measure::courseSummary(run.analysis).front() << '\n';
        for (const std::string& stall : measure::stallLines(run.analysis)) console.out << stall << '\n';
        if (!run.analysis.phases.empty() && console.outIsTerminal)
            console.out << sparkline(run.course, run.analysis.fastest.bitsPerSecond) << '\n';
        for (const measure::RunNote& note : notes) console.out << note.text << '\n';
        console.out << std::flush;
    }
    // Each file asked for: the course as CSV, its chart as SVG.
    const std::pair<const std::string&, std::string (*)(const RunRecord&)> files[] = {
        {options.samples, [](const RunRecord& r) { return measure::courseCsv(r.course); }},
        {options.chart, [](const RunRecord& r) { return chartSvg(measure::chartModel(r.course, r.analysis)); }},
    };
    for (const auto& [asked, contents] : files) {
        if (asked.empty()) continue;
        const std::string file = runFileName(asked, number, options.repeat);
        if (writeTextFile(file, contents(run))) continue;
        window.showError(texts::kCannotWriteSamples + file);
        return false;
    }
    return true;
}

// The copy read back: the line that says whether it matched. False when it did not, or could not
// be read back.
bool reportReadBack(const Options& options, Console& console, TerminalWindow& window, const measure::ReadBack& back) {
    if (!back.read) {
        window.showError(std::string(texts::kVerifyUnreadable) + " (" + std::strerror(back.error) + ")");
        return false;
    }
    if (!options.json) {
        if (back.equal)
            console.out << texts::kVerifyEqual << measure::rateText(back.bitsPerSecond()) << ")" << std::endl;
        else
            console.out << texts::kVerifyMismatch << measure::numberText(double(*back.firstDifference))
                        << texts::kVerifyMismatchEnd << std::endl;
    }
    return back.equal;
}

}  // namespace

int measureCommand(const Options& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner, double& sourceFileSize) {
    TerminalWindow window(console, options.source, options.destination, options.yes, !options.json);
    std::vector<RunRecord> runs;
    measure::Outcome outcome = measure::Outcome::Copied;
    bool reachedCopy = false;    // the last run got as far as the copy: the source's size is known
    measure::Failure failure;    // of the last run, when its copy failed
    bool sameFileNamedTwice = false;
    std::vector<measure::RunNote> notes;  // of the last run that reached the copy
    bool commandFailed = false;  // the command itself failed, before or around its runs
    if (const int error = runner.unavailable()) {
        window.showError(std::string(texts::kCannotWatchSignals) + " (" + std::strerror(error) + ")");
        commandFailed = true;
    } else {
        try {
            // Opened by the first run and held for all: every run reads the same file and writes
            // into the same folder, whatever is swapped in either path meanwhile.
            measure::TransferEnds ends;
            for (unsigned number = 1; number <= options.repeat; ++number) {
                if (options.repeat > 1 && !options.json) console.out << runHeading(number) << std::endl;
                const measure::RunResult result =
                    measure::runTransfer(window, files, clock, sourceFileSize, runner, ends, {options.split});
                ends = result.ends;
                // A signal that cut the question short stopped the command, as one during the copy does.
                outcome = window.interruptedBy() != 0 ? measure::Outcome::Stopped : result.outcome;
                reachedCopy = result.measurement.has_value();
                failure = result.failure;
                sameFileNamedTwice = sameFileNamedTwice || result.sameFileNamedTwice;
                if (result.measurement) notes = result.notes;
                if (outcome != measure::Outcome::Copied) break;
                const measure::Measurement& measured = *result.measurement;
                runs.push_back({sourceFileSize, measured.seconds,
                                std::chrono::duration<double>(measured.elapsed).count(), window.timeText(),
                                window.rateText(), measured.copy, measured.course,
                                measure::analyseCourse(measured.course), std::nullopt, result.sides,
                                result.sides ? measure::limitingSide(measured, *result.sides) : std::nullopt});
                if (result.sides && !options.json) printSides(console.out, *result.sides, runs.back().limitedBy);
                if (!reportCourse(options, console, window, runs.back(), result.notes, number)) {
                    commandFailed = true;
                    break;
                }
                if (options.verify) {
                    RunRecord& run = runs.back();
                    run.verified = measure::readBack(*ends.source, *ends.destination, measured.copy.device,
                                                     measured.copy.inode);
                    if (!reportReadBack(options, console, window, *run.verified)) {
                        outcome = measure::Outcome::Mismatch;  // the copy stays, to be looked at
                        break;
                    }
                }
                const bool last = number == options.repeat;
                // The next run needs the name free again; only the copy just made is taken away. So
                // too when a signal came after this copy was named: the run stands, and the series
                // stops here with nothing left, as a stop during a copy does.
                if (!last) ends.destination->removeIfItIs(measured.copy.device, measured.copy.inode);
                if (runner.signal() != 0 && !runner.stoppedTheStep()) {
                    if (!last) outcome = measure::Outcome::Stopped;
                    break;  // after the last run the work is done: the signal changes nothing
                }
            }
        } catch (const std::exception& failure) {
            window.showError(std::string(texts::kUnexpectedError) + failure.what());
            commandFailed = true;
        }
    }
    const int signal = runner.signal() != 0 ? runner.signal() : window.interruptedBy();
    const int status = commandFailed ? 1 : exitStatus(outcome, signal);

    if (options.json) {
        Report report{options.source, options.destination, outcome, commandFailed, status, window.errorText(),
                      std::nullopt, window.sizeText(), runs,
                      fileSystemOf(options.source), destinationFileSystem(options.destination),
                      failure, sameFileNamedTwice, notes};
        if (reachedCopy) report.bytes = sourceFileSize;
        console.out << jsonText(jsonReport(report)) << std::endl;
    } else if (status == 0 && runs.size() > 1) {
        printSummary(console.out, runs);
    }
    return status;
}

int runCommandLine(int argc, char** argv) {
    const auto parsed = parseOptions(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Options& options = std::get<Options>(parsed);

    const bool inIsTerminal = ::isatty(STDIN_FILENO) == 1, errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    // With standard error redirected the question goes to the terminal it is answered on; with no
    // controlling terminal to show it on, no one can be asked.
    std::optional<ControllingTerminal> terminal;
    if (inIsTerminal && !errIsTerminal) terminal.emplace();
    const bool shownElsewhere = terminal && terminal->open();
    Console console{std::cin,
                    std::cout,
                    std::cerr,
                    inIsTerminal && (errIsTerminal || shownElsewhere),
                    errIsTerminal,
                    true,
                    shownElsewhere ? &terminal->stream() : nullptr,
                    ::isatty(STDOUT_FILENO) == 1};
    measure::PosixFileSystem files;
    measure::SteadyClock clock;
    double sourceFileSize = 0;
    ProgressLine progress(std::cerr, sourceFileSize);
    SignalRunner runner(console.errIsTerminal && !options.quiet ? &progress : nullptr);
    try {
        return measureCommand(options, console, files, clock, runner, sourceFileSize);
    } catch (const std::exception& failure) {  // even the report failed
        std::cerr << texts::kUnexpectedError << failure.what() << std::endl;
        return 1;
    }
}

}  // namespace cli
