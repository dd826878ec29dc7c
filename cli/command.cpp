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

#include "cli/caller_process.h"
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
#include "cli/whole_drive_command.h"
#include "measure/copy/output_file.h"
#include "measure/course/chart_model.h"
#include "measure/course/course_csv.h"
#include "measure/report/record_metrics.h"
#include "measure/run/run_series.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "measure/system/steady_clock.h"
#include "measure/system/stop_signals.h"
#include "measure/text/error_reason.h"

namespace cli {

int exitStatus(measure::Outcome outcome, int signal) {
    if (outcome == measure::Outcome::Stopped && signal != 0) return measure::signalExitStatus(signal);
    return outcome == measure::Outcome::Copied ? 0 : 1;
}

namespace {

// What the command did around its series, for its status and its JSON.
struct Ended {
    measure::Series series;
    bool commandFailed = false;  // the command itself failed, before or around its runs
};

// The pieces of one command: its options, its terminal, its lines and what it runs with. It is
// the series' front end: it shows each run as the series hands it on, and writes its files.
class Command : public measure::SeriesFrontEnd {
public:
    Command(const MeasureOptions& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
            Runner& runner)
        : options_(options),
          terminal_(console, options.yes),
          lines_(console.out, !options.json, console.outIsTerminal),
          files_(files),
          clock_(clock),
          runner_(runner),
          courseFiles_(options),
          metrics_(options),
          history_(options, runner) {}

    std::optional<std::string> outputNamedTwice() const {
        return courseFiles_.namedTwice(metrics_.asked() ? std::vector{metrics_.path()} : std::vector<std::string>{});
    }
    Ended runAll();
    // Once the runs are over, whatever became of them.
    void writeMetrics(const Ended& ended);
    const Terminal& terminal() const { return terminal_; }
    const HistoryLog& history() const { return history_; }
    HistoryLog& history() { return history_; }
    const measure::TransferEnds& ends() const { return ends_; }
    // The output files that could not be written, each said as it failed.
    const std::vector<OutputFailure>& outputFailures() const { return outputFailures_; }

    // The series' front end.
    measure::Answer askOverwrite(const std::string& text) override { return terminal_.askOverwrite(text); }
    measure::Answer askOverwriteFolder(const std::string& text) override { return terminal_.askOverwriteFolder(text); }
    measure::RunRecord perform(const measure::MeasureTask::Job& job, std::uint64_t expectedBytes) override {
        return runner_.perform(job, expectedBytes);
    }
    bool stopTaken() const override { return runner_.signal() != 0; }
    bool stoppedWhileAsking() const override { return terminal_.interruptedBy() != 0; }
    bool runStarts(unsigned number) override;
    void measurementStarts(const measure::TransferRequest& request) override {
        lines_.sizeBeforeCopy(request.sourceBytes, request.tree);
        runner_.expectFiles(request.tree ? std::optional<std::uint64_t>(request.tree->files) : std::nullopt);
    }
    void runEnded(unsigned number, const measure::RunRecord& run, const measure::Series& series) override;
    void checkEnded(unsigned number, const measure::RunRecord& run, const measure::Series& series) override;

private:
    measure::SeriesRequest seriesRequest() const {
        return {.paths = {options_.source, options_.destination},
                .runs = options_.repeat,
                .choices = {.eachSideAlone = options_.split,
                            .discard = options_.discard,
                            .checkSpace = !options_.noSpaceCheck,
                            .oneAtATime = options_.oneAtATime},
                .verify = options_.verify};
    }
    // What no output may be, and the history may not be either, with the destination as it is now.
    // The history's part is looked at once, where a stop can leave it.
    measure::RunFiles runFiles(const measure::Destination& destination) {
        measure::RunFiles run = measure::runFilesOf(options_.source, destination);
        if (auto history = history_.files()) run.history = std::move(*history);
        return run;
    }
    void writeCourseFiles(const measure::RunRecord& run, unsigned number);
    void failedOutput(OutputFailure failure, const char* caption);

    const MeasureOptions& options_;
    Terminal terminal_;
    ResultLines lines_;
    measure::FileSystem& files_;
    measure::Clock& clock_;
    Runner& runner_;
    CourseFiles courseFiles_;
    MetricsFile metrics_;
    HistoryLog history_;
    // Opened by the first run and held for all (measure::Series::ends).
    measure::TransferEnds ends_{
        .destination = std::make_shared<const measure::Destination>(options_.destination, options_.source)};
    // An output file that could not be made before the first copy: the command fails without it.
    std::optional<OutputFailure> refused_;
    std::vector<OutputFailure> outputFailures_;
};

void Command::failedOutput(OutputFailure failure, const char* caption) {
    terminal_.showFailure(caption + terminal_.named(failure.path), measure::outputFailureDetail(failure.error));
    outputFailures_.push_back(std::move(failure));
}

// The figures of the median run (or of the last, where none copied), with the drives' and the
// user's labels; also for a command that failed before its first run, with what it has.
void Command::writeMetrics(const Ended& ended) {
    if (!metrics_.asked()) return;
    const measure::Series& series = ended.series;
    const measure::RunRecord* figures = measure::medianRun(series.runs);
    if (!figures && series.last) figures = &*series.last;
    // A run that ended before it opened its ends leaves none.
    const auto destination = ends_.destination
                                 ? ends_.destination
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
        .success = !ended.commandFailed && !series.verifyStopped && !history_.left() &&
                   series.outcome == measure::Outcome::Copied,
        .endedAtSeconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(),
        .runs = options_.repeat > 1 ? std::optional(series.runs.size()) : std::nullopt};
    const std::string text = measure::metricsText(metrics, labels);
    // The run's files are looked at again only for a file not checked before the run: after a
    // stop that left the copy waiting on its destination, a look there would wait too.
    const measure::RunFiles run = metrics_.checked() ? measure::RunFiles{} : runFiles(*destination);
    if (auto failure = metrics_.commit(text, run)) failedOutput(std::move(*failure), texts::kCannotWriteMetrics);
}

// The course's files of run `number`, where they were asked for: the course as CSV, its chart as
// SVG. Each that could not be written is said, and kept for the JSON.
void Command::writeCourseFiles(const measure::RunRecord& run, unsigned number) {
    const auto contents = [&run](CourseFileKind kind) {
        if (kind == CourseFileKind::Csv) return measure::courseCsv(run.measurement->course, run.ofTree());
        return chartSvg(measure::anyLengthChartModel(run.measurement->course, run.analysis));
    };
    for (OutputFailure& failure : courseFiles_.commit(number, contents))
        failedOutput(std::move(failure), texts::kCannotWriteCourseFile);
}

bool Command::runStarts(unsigned number) {
    if (options_.repeat > 1) lines_.heading(number);
    // Made before the copy, so that a folder that cannot take them says so first; for a later
    // run, that is a failure of its files alone.
    std::vector<OutputFailure> uncreated = courseFiles_.create(number);
    if (number == 1 && !uncreated.empty()) {
        refused_ = std::move(uncreated.front());
        return false;
    }
    for (OutputFailure& failed : uncreated) failedOutput(std::move(failed), texts::kCannotWriteCourseFile);
    return true;
}

// The run's lines and boxes as it ends; one that did not copy is kept in the history now, as
// the series' last.
void Command::runEnded(unsigned number, const measure::RunRecord& run, const measure::Series& series) {
    lines_.results(run);
    terminal_.showBoxes(run);
    if (series.outcome != measure::Outcome::Copied) {
        if (series.failedRunSides) lines_.sides(run);
        lines_.drives(run);
        history_.keep(run, terminal_);
        return;
    }
    lines_.sides(run);
    lines_.course(run);
    lines_.drives(run);
    lines_.notes(run);
    lines_.comparison(history_.comparison(run));
    // The copy stands whatever becomes of its files: they take no time, and are written for the
    // run as it is, also when a stop comes during the check after them.
    writeCourseFiles(run, number);
}

// The check's lines, then the run kept in the history once all its steps are done; a copy the
// check found different is kept as such.
void Command::checkEnded(unsigned, const measure::RunRecord& run, const measure::Series& series) {
    if (const auto& back = run.verified) {
        lines_.verified(*back);
        if (!back->stopped && !back->read)
            terminal_.showError(std::string(texts::kVerifyUnreadable) + " (" + measure::errorReason(back->error) + ")");
    }
    lines_.discarded(run);
    if (series.outcome == measure::Outcome::Mismatch) {
        measure::RunRecord mismatched = run;
        mismatched.outcome = measure::Outcome::Mismatch;
        history_.keep(mismatched, terminal_);
    } else {
        history_.keep(run, terminal_);
    }
}

Ended Command::runAll() {
    Ended ended;
    if (const int error = runner_.unavailable()) {
        terminal_.showError(std::string(texts::kCannotWatchSignals) + " (" + measure::errorReason(error) + ")");
        ended.commandFailed = true;
        return ended;
    }
    try {
        // The history and every output file of every run are looked at before anything is
        // deleted or copied: a history that is the source or the destination would be written
        // into by SQLite, so nothing of the run happens and no history is opened.
        if (!history_.files()) {  // a stop came while the history's folder was looked at
            ended.series.outcome = measure::Outcome::Stopped;
            return ended;
        }
        const measure::RunFiles run = runFiles(*ends_.destination);
        if (run.historyIsPartOfTheRun()) {
            terminal_.showError(texts::kHistoryIsPartOfTheRun + *history_.path());
            ended.commandFailed = true;
            return ended;
        }
        refused_ = courseFiles_.refused(run);
        // The metrics file is made now too; it is written after a refusal too.
        if (metrics_.asked()) {
            std::optional<OutputFailure> metricsRefused = metrics_.prepare(run);
            if (!refused_) refused_ = std::move(metricsRefused);
        }
        if (!refused_) {
            ended.series = measure::runSeries(seriesRequest(), files_, clock_, *this, ends_);
            ends_ = ended.series.ends;
        }
        if (refused_) {
            failedOutput(std::move(*refused_), texts::kCannotWriteOutput);
            ended.commandFailed = true;
        }
    } catch (const std::exception& failure) {
        ended.series.failure = measure::errorReason(failure);
    }
    if (ended.series.failure) {
        terminal_.showError(texts::kUnexpectedError + *ended.series.failure);
        ended.commandFailed = true;
    }
    return ended;
}

// What a stop left waiting, on standard error: the copy (with the hidden names it may leave
// in the destination's folder) or the history, the process that waits, and how that ends.
void sayLeftWaiting(std::ostream& err, const Runner& runner, const HistoryLog& history,
                    const measure::TransferEnds& ends) {
    if (runner.leftWaiting()) {
        err << texts::kCopyLeftWaiting << '\n';
    } else if (history.left()) {
        err << texts::kHistoryLeftWaiting << '\n';
    } else {
        return;
    }
    err << texts::kLeftWaitingProcess << ::getpid() << '\n' << texts::kLeftWaitingEnds << '\n';
    if (!runner.leftWaiting() || !ends.destination) return;
    const std::string& path = ends.destination->path();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (const std::string& name : runner.leftHiddenNames()) err << texts::kHiddenMayRemain << folder << name << '\n';
}

}  // namespace

int measureCommand(const MeasureOptions& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner) {
    Command command(options, console, files, clock, runner);
    if (const auto twice = command.outputNamedTwice()) {
        console.err << texts::kUsageError << texts::kOutputNamedTwice << *twice << '\n' << texts::kSeeHelp << std::endl;
        return kUsageStatus;
    }
    Ended ended = command.runAll();
    const measure::Series& series = ended.series;
    // A series is compared once, after its summary, with the runs before it.
    const std::vector<std::string> seriesComparison =
        options.repeat > 1 ? command.history().seriesComparison(series.runs) : std::vector<std::string>{};
    command.writeMetrics(ended);
    sayLeftWaiting(console.err, runner, command.history(), command.ends());
    const int signal = runner.signal() != 0 ? runner.signal() : command.terminal().interruptedBy();
    // A stop while the last copy was read back or kept leaves the copy standing, and ends the command.
    const bool stoppedAfterCopy = series.verifyStopped || command.history().left();
    int status =
        ended.commandFailed ? 1 : exitStatus(stoppedAfterCopy ? measure::Outcome::Stopped : series.outcome, signal);
    if (status == 0 && !command.outputFailures().empty()) status = 1;  // the copy and its figures stand

    if (options.json) {
        measure::RunRecord unrun{.ends = command.ends()};  // where no run got to say the file systems
        if (!series.last) measure::putFileSystems(unrun, options.source);
        const Report report{
            .source = options.source,
            .destination = measure::copiedPaths({options.source, options.destination}, command.ends()).destination,
            .outcome = series.outcome,
            .commandFailed = ended.commandFailed,
            .exitStatus = status,
            .error = command.terminal().errorText(),
            .runs = series.runs,
            .last = series.last,
            .sourceFileSystem = unrun.sourceFileSystem,
            .destinationFileSystem = unrun.destinationFileSystem,
            .sameFileNamedTwice = series.sameFileNamedTwice,
            .notes = series.notes,
            .failedRunSides = series.failedRunSides,
            .outputFailures = command.outputFailures(),
            .history = command.history().json()};
        console.out << jsonText(jsonReport(report)) << std::endl;
    } else if (status == 0 && series.runs.size() > 1) {
        ResultLines lines(console.out, true, false);
        lines.summary(series.runs);
        lines.comparison(seriesComparison);
    }
    return status;
}

// The status once standard output has taken what it was given: a reader that went away ends the
// command quietly as SIGPIPE would have; any other failure is said, as the standard tools say it.
int withOutputDelivered(int status, StandardOutput& output) {
    const int error = output.finish();
    if (error == 0 || status != 0) return status;
    if (error == EPIPE) return measure::signalExitStatus(SIGPIPE);
    std::cerr << texts::kCannotWriteStdout << measure::errorReason(error) << std::endl;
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
    int status = 1;
    try {
        // --drives and --history keep the signals' usual ends: a stop ends them at once, also
        // where a look at a share that stopped answering would never return.
        if (const auto* drives = std::get_if<DrivesOptions>(&parsed)) {
            status = driveCommand(*drives, console, files);
        } else if (const auto* history = std::get_if<HistoryOptions>(&parsed)) {
            status = historyCommand(*history, console, files);
        } else if (const auto* whole = std::get_if<WholeDriveOptions>(&parsed)) {
            // Its stops are its own: the check sees them between two pieces and removes its files.
            status = wholeDriveCommand(*whole, console);
        } else {
            // A measurement's: from here on the stop signals are held back for the step that
            // takes them, or for the question that lets them in.
            const MeasureOptions& measuring = std::get<MeasureOptions>(parsed);
            // Before any thread is started: the copy's process is not the caller's.
            CallerProcess caller = CallerProcess::split();
            SignalRunner runner(console.errIsTerminal && !measuring.quiet ? &progress : nullptr,
                                measuring.split || measuring.verify);
            status = measureCommand(measuring, console, files, clock, runner);
            // A step a stop left waiting keeps this process until it ends; the caller's ends now.
            if (runner.leftAnyWork()) {
                status = withOutputDelivered(status, standardOutput);
                std::cerr << std::flush;
                caller.leave(status);
            }
        }
    } catch (const std::exception& failure) {  // even the report failed
        std::cerr << texts::kUnexpectedError << measure::errorReason(failure) << std::endl;
    }
    return withOutputDelivered(status, standardOutput);
}

}  // namespace cli
