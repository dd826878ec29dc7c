#include "cli/command.h"

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "cli/chart_svg.h"
#include "cli/cli_texts.h"
#include "cli/controlling_terminal.h"
#include "cli/course_file.h"
#include "cli/drive_command.h"
#include "cli/history_command.h"
#include "cli/history_log.h"
#include "cli/json_report.h"
#include "cli/metrics_file.h"
#include "cli/result_lines.h"
#include "cli/standard_output.h"
#include "cli/terminal.h"
#include "cli/usage_error_metrics.h"
#include "measure/copy/failure_detail.h"
#include "measure/copy/output_file.h"
#include "measure/course/chart_model.h"
#include "measure/course/course_csv.h"
#include "measure/run/posix_file_system.h"
#include "measure/run/record_metrics.h"
#include "measure/run/steady_clock.h"
#include "measure/run/stop_signals.h"
#include "measure/run/transfer_run.h"

namespace cli {

int exitStatus(measure::Outcome outcome, int signal) {
    if (outcome == measure::Outcome::Stopped && signal != 0) return measure::signalExitStatus(signal);
    return outcome == measure::Outcome::Copied ? 0 : 1;
}

namespace {

// What the command's runs did, for its status and its JSON.
struct Series {
    std::vector<measure::RunRecord> runs;      // the runs that copied and measured
    std::optional<measure::RunRecord> last;    // the last run, however it ended
    measure::Outcome outcome = measure::Outcome::Copied;
    bool commandFailed = false;  // the command itself failed, before or around its runs
    bool verifyStopped = false;  // a stop came while the last copy was read back
    bool sameFileNamedTwice = false;
    std::vector<measure::RunNote> notes;                // of the last run that reached the copy
    std::optional<measure::SidesAlone> failedRunSides;  // each side alone, of a last run whose copy failed
    std::vector<OutputFailure> outputFailures;
};

// The pieces of one command: its options, its terminal, its lines and what it runs with.
class Command {
public:
    Command(const Options& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
            Runner& runner)
        : options_(options), terminal_(console, options.yes), lines_(console.out, !options.json, console.outIsTerminal),
          files_(files), clock_(clock), runner_(runner), courseFiles_(options), metrics_(options), history_(options, runner) {}

    std::optional<std::string> outputNamedTwice() const {
        return courseFiles_.namedTwice(metrics_.asked() ? std::vector{metrics_.path()} : std::vector<std::string>{});
    }
    Series runAll();
    // Once the runs are over, whatever became of them.
    void writeMetrics(Series& series);
    const Terminal& terminal() const { return terminal_; }
    const HistoryLog& history() const { return history_; }
    const measure::TransferEnds& ends() const { return ends_; }

private:
    bool runOnce(unsigned number, Series& series);
    measure::RunRecord measured(const measure::Preparation& prepared);
    measure::RunChoices runChoices() const {
        return {.eachSideAlone = options_.split, .discard = options_.discard};
    }
    // What no output may be, and the history may not be either, with the destination as it is now.
    // The history's part is looked at once, where a stop can leave it.
    measure::RunFiles runFiles(const measure::Destination& destination) {
        measure::RunFiles run = measure::runFilesOf(options_.source, destination);
        if (auto history = history_.files()) run.history = std::move(*history);
        return run;
    }
    void writeCourseFiles(const measure::RunRecord& run, unsigned number, Series& series);
    void failedOutput(OutputFailure failure, const char* caption, Series& series);
    void remember(const measure::RunRecord& run);

    const Options& options_;
    Terminal terminal_;
    ResultLines lines_;
    measure::FileSystem& files_;
    measure::Clock& clock_;
    Runner& runner_;
    CourseFiles courseFiles_;
    MetricsFile metrics_;
    HistoryLog history_;
    // Opened by the first run and held for all: every run reads the same file and writes into the
    // same folder, whatever is swapped in either path meanwhile.
    measure::TransferEnds ends_{
        .destination = std::make_shared<const measure::Destination>(options_.destination, options_.source)};
};

void Command::failedOutput(OutputFailure failure, const char* caption, Series& series) {
    terminal_.showFailure(caption + terminal_.named(failure.path), measure::outputFailureDetail(failure.error));
    series.outputFailures.push_back(std::move(failure));
}

// Once all the run's steps are done: the run kept in the history.
void Command::remember(const measure::RunRecord& run) { history_.keep(run, terminal_); }

// The figures of the median run (or of the last, where none copied), with the drives' and the
// user's labels; also for a command that failed before its first run, with what it has.
void Command::writeMetrics(Series& series) {
    if (!metrics_.asked()) return;
    const measure::RunRecord* figures = measure::medianRun(series.runs);
    if (!figures && series.last) figures = &*series.last;
    // A run that ended before it opened its ends leaves none.
    const auto destination =
        ends_.destination ? ends_.destination
                          : std::make_shared<const measure::Destination>(options_.destination, options_.source);
    // Where no run got to say the file systems, they are looked up now.
    measure::RunRecord named = figures ? *figures : measure::RunRecord{};
    if (!named.destinationFileSystem) {
        named.ends = {.source = ends_.source, .destination = destination};
        measure::putFileSystems(named, options_.source);
    }
    std::vector<measure::MetricLabel> labels = measure::runLabels(named);
    labels.insert(labels.end(), options_.metricLabels.begin(), options_.metricLabels.end());
    const measure::RunMetrics metrics{
        .figures = figures,
        .success = !series.commandFailed && !series.verifyStopped && !history_.left() &&
                   series.outcome == measure::Outcome::Copied,
        .endedAtSeconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(),
        .runs = options_.repeat > 1 ? std::optional(series.runs.size()) : std::nullopt};
    const std::string text = measure::metricsText(metrics, labels);
    if (auto failure = metrics_.commit(text, runFiles(*destination)))
        failedOutput(std::move(*failure), texts::kCannotWriteMetrics, series);
}

// The course's files of run `number`, where they were asked for: the course as CSV, its chart as
// SVG. Each that could not be written is said, and kept for the JSON.
void Command::writeCourseFiles(const measure::RunRecord& run, unsigned number, Series& series) {
    const auto contents = [&run](CourseFileKind kind) {
        if (kind == CourseFileKind::Csv) return measure::courseCsv(run.measurement->course);
        return chartSvg(measure::anyLengthChartModel(run.measurement->course, run.analysis));
    };
    for (OutputFailure& failure : courseFiles_.commit(number, contents))
        failedOutput(std::move(failure), texts::kCannotWriteCourseFile, series);
}

// The run's measurement through the runner, after the size line it is drawn below.
measure::RunRecord Command::measured(const measure::Preparation& prepared) {
    if (!prepared.request) return prepared.record;
    const measure::TransferRequest& request = *prepared.request;
    lines_.sizeBeforeCopy(request.sourceBytes);
    const measure::RunChoices choices = runChoices();
    return runner_.perform(
        [this, &request, choices](measure::MeasureRunner& steps) {
            return measure::performTransfer(files_, clock_, request, choices, steps);
        },
        request.sourceBytes);
}

// Run `number`: false where the series ends with it.
bool Command::runOnce(unsigned number, Series& series) {
    const measure::Preparation prepared = measure::prepareTransfer(
        {options_.source, options_.destination}, files_, terminal_, ends_, !options_.split, runChoices());
    measure::RunRecord record = measured(prepared);
    // A discarded copy is held only to be read back.
    if (!options_.verify || record.outcome != measure::Outcome::Copied) record.discardedCopy.reset();
    ends_ = record.ends;
    // A signal that cut the question short stopped the command, as one during the copy does.
    series.outcome = terminal_.interruptedBy() != 0 ? measure::Outcome::Stopped : record.outcome;
    series.sameFileNamedTwice = series.sameFileNamedTwice || record.sameFileNamedTwice;
    if (record.measurement) series.notes = record.notes;
    lines_.results(record);
    terminal_.showBoxes(record);
    if (series.outcome != measure::Outcome::Copied) {
        // Each side alone stands for a copy that failed too, and says why writing alone did.
        if (record.sides && series.outcome != measure::Outcome::Stopped) {
            lines_.sides(record);
            series.failedRunSides = record.sides;
        }
        lines_.drives(record);
        remember(record);
        series.last = std::move(record);
        return false;
    }
    lines_.sides(record);
    lines_.course(record);
    lines_.drives(record);
    lines_.notes(record);
    lines_.comparison(history_.comparison(record));
    // The copy stands whatever becomes of its files: they take no time, and are written for the
    // run as it is, also when a stop comes during the check after them.
    writeCourseFiles(record, number, series);
    bool goesOn = true;
    if (options_.verify) {
        record = runner_.perform(
            [record](measure::MeasureRunner& steps) mutable {
                measure::verifyTransfer(record, steps);
                return record;
            },
            record.measurement->copy.bytes);
        const measure::ReadBack& back = *record.verified;
        series.verifyStopped = back.stopped;
        lines_.verified(back);
        if (!back.stopped && !back.read)
            terminal_.showError(std::string(texts::kVerifyUnreadable) + " (" + std::strerror(back.error) + ")");
        if (!back.stopped && !back.equal) {
            series.outcome = measure::Outcome::Mismatch;  // the copy stays, to be looked at
            goesOn = false;
        }
        if (back.stopped) goesOn = false;  // the copy stays: it is complete and named
        record.discardedCopy.reset();      // unless it was discarded: read back, it goes now
    }
    lines_.discarded(record);
    if (series.outcome == measure::Outcome::Mismatch) {
        measure::RunRecord mismatched = record;  // kept as what the check found
        mismatched.outcome = measure::Outcome::Mismatch;
        remember(mismatched);
    } else {
        remember(record);
    }
    series.runs.push_back(record);
    series.last = std::move(record);
    if (!goesOn) return false;
    const bool last = number == options_.repeat;
    // The next run needs the name free again; only the copy just made is taken away. So too when
    // a signal came after this copy was named: the run stands, and the series stops here with
    // nothing left, as a stop during a copy does.
    const measure::CopyResult& copy = series.runs.back().measurement->copy;
    if (!last && !series.runs.back().discarded) ends_.destination->removeIfItIs(copy.device, copy.inode);
    if (runner_.signal() != 0) {
        if (!last) series.outcome = measure::Outcome::Stopped;
        return false;  // after the last run was kept the work is done: the signal changes nothing
    }
    return !last;
}

Series Command::runAll() {
    Series series;
    if (const int error = runner_.unavailable()) {
        terminal_.showError(std::string(texts::kCannotWatchSignals) + " (" + std::strerror(error) + ")");
        series.commandFailed = true;
        return series;
    }
    try {
        // The history and every output file of every run are looked at before anything is
        // deleted or copied: a history that is the source or the destination would be written
        // into by SQLite, so nothing of the run happens and no history is opened.
        if (!history_.files()) {  // a stop came while the history's folder was looked at
            series.outcome = measure::Outcome::Stopped;
            return series;
        }
        const measure::RunFiles run = runFiles(*ends_.destination);
        if (run.historyIsPartOfTheRun()) {
            terminal_.showError(texts::kHistoryIsPartOfTheRun + *history_.path());
            series.commandFailed = true;
            return series;
        }
        std::optional<OutputFailure> refused = courseFiles_.refused(run);
        // The metrics file is made now too; it is written after a refusal too.
        if (metrics_.asked()) {
            std::optional<OutputFailure> metricsRefused = metrics_.prepare(run);
            if (!refused) refused = std::move(metricsRefused);
        }
        for (unsigned number = 1; !refused; ++number) {
            if (options_.repeat > 1) lines_.heading(number);
            // Made before the copy, so that a folder that cannot take them says so first; for a
            // later run, that is a failure of its files alone.
            std::vector<OutputFailure> uncreated = courseFiles_.create(number);
            if (number == 1 && !uncreated.empty()) {
                refused = std::move(uncreated.front());
                break;
            }
            for (OutputFailure& failed : uncreated) failedOutput(std::move(failed), texts::kCannotWriteCourseFile, series);
            if (!runOnce(number, series)) break;
        }
        if (refused) {
            failedOutput(std::move(*refused), texts::kCannotWriteOutput, series);
            series.commandFailed = true;
        }
    } catch (const std::exception& failure) {
        terminal_.showError(std::string(texts::kUnexpectedError) + failure.what());
        series.commandFailed = true;
    }
    return series;
}

}  // namespace

int measureCommand(const Options& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner) {
    Command command(options, console, files, clock, runner);
    if (const auto twice = command.outputNamedTwice()) {
        console.err << texts::kUsageError << texts::kOutputNamedTwice << *twice << '\n' << texts::kSeeHelp << std::endl;
        return kUsageStatus;
    }
    Series series = command.runAll();
    command.writeMetrics(series);
    const int signal = runner.signal() != 0 ? runner.signal() : command.terminal().interruptedBy();
    // A stop while the last copy was read back or kept leaves the copy standing, and ends the command.
    const bool stoppedAfterCopy = series.verifyStopped || command.history().left();
    int status = series.commandFailed ? 1 : exitStatus(stoppedAfterCopy ? measure::Outcome::Stopped : series.outcome, signal);
    if (status == 0 && !series.outputFailures.empty()) status = 1;  // the copy and its figures stand

    if (options.json) {
        measure::RunRecord unrun{.ends = command.ends()};  // where no run got to say the file systems
        if (!series.last) measure::putFileSystems(unrun, options.source);
        const Report report{.source = options.source,
                            .destination = measure::copiedPaths({options.source, options.destination},
                                                                command.ends()).destination,
                            .outcome = series.outcome,
                            .commandFailed = series.commandFailed,
                            .exitStatus = status,
                            .error = command.terminal().errorText(),
                            .runs = series.runs,
                            .last = series.last,
                            .sourceFileSystem = unrun.sourceFileSystem,
                            .destinationFileSystem = unrun.destinationFileSystem,
                            .sameFileNamedTwice = series.sameFileNamedTwice,
                            .notes = series.notes,
                            .failedRunSides = series.failedRunSides,
                            .outputFailures = series.outputFailures,
                            .history = command.history().json()};
        console.out << jsonText(jsonReport(report)) << std::endl;
    } else if (status == 0 && series.runs.size() > 1) {
        ResultLines(console.out, true, false).summary(series.runs);
    }
    return status;
}

// The status once standard output has taken what it was given: a reader that went away ends the
// command quietly as SIGPIPE would have; any other failure is said, as the standard tools say it.
int withOutputDelivered(int status, StandardOutput& output) {
    const int error = output.finish();
    if (error == 0 || status != 0) return status;
    if (error == EPIPE) return measure::signalExitStatus(SIGPIPE);
    std::cerr << texts::kCannotWriteStdout << measure::systemMessage(error) << std::endl;
    return 1;
}

int runCommandLine(int argc, char** argv) {
    StandardOutput standardOutput(STDOUT_FILENO, reserveStandardDescriptors());
    std::ostream out(&standardOutput);
    // A write into a pipe no one reads, or past the file size limit, fails as a write and is said
    // as one, until the command has done all it was asked.
    const measure::WriteSignalsIgnored writeErrorsInstead;
    const auto parsed = parseOptions(argc, argv, out, std::cerr);
    if (const int* status = std::get_if<int>(&parsed)) {
        if (*status == kUsageStatus)
            if (const auto asked = metricsOfUnparsed(argc, argv))
                if (const auto failure = writeUsageErrorMetrics(*asked, argc, argv))
                    std::cerr << texts::kCannotWriteMetrics << failure->path << '\n'
                              << measure::outputFailureDetail(failure->error) << std::endl;
        return withOutputDelivered(*status, standardOutput);
    }
    const Options& options = std::get<Options>(parsed);

    const bool inIsTerminal = ::isatty(STDIN_FILENO) == 1, errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    // With standard error redirected the question goes to the terminal it is answered on; with no
    // controlling terminal to show it on, no one can be asked.
    std::optional<ControllingTerminal> terminal;
    if (inIsTerminal && !errIsTerminal) terminal.emplace();
    const bool shownElsewhere = terminal && terminal->open();
    Console console{std::cin,
                    out,
                    std::cerr,
                    inIsTerminal && (errIsTerminal || shownElsewhere),
                    errIsTerminal,
                    true,
                    shownElsewhere ? &terminal->stream() : nullptr,
                    ::isatty(STDOUT_FILENO) == 1};
    measure::PosixFileSystem files;
    measure::SteadyClock clock;
    ProgressLine progress(std::cerr);
    SignalRunner runner(console.errIsTerminal && !options.quiet ? &progress : nullptr, options.split || options.verify);
    int status = 1;
    try {
        status = options.drives    ? driveCommand(options, console, files)
                 : options.history ? historyCommand(options, console, files)
                                   : measureCommand(options, console, files, clock, runner);
    } catch (const std::exception& failure) {  // even the report failed
        std::cerr << texts::kUnexpectedError << failure.what() << std::endl;
    }
    return withOutputDelivered(status, standardOutput);
}

}  // namespace cli
