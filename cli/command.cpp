#include "cli/command.h"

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
#include "cli/json_report.h"
#include "cli/runs.h"
#include "cli/sides_lines.h"
#include "cli/sparkline.h"
#include "cli/standard_output.h"
#include "cli/terminal_window.h"
#include "measure/copy/failure_detail.h"
#include "measure/copy/output_file.h"
#include "measure/copy/unique_fd.h"
#include "measure/course/course_csv.h"
#include "measure/course/course_summary.h"
#include "measure/run/file_system_kind.h"
#include "measure/run/posix_file_system.h"
#include "measure/run/read_back.h"
#include "measure/run/steady_clock.h"
#include "measure/run/stop_signals.h"
#include "measure/text/amount_text.h"

namespace cli {

int exitStatus(measure::Outcome outcome, int signal) {
    if (outcome == measure::Outcome::Stopped && signal != 0) return measure::signalExitStatus(signal);
    return outcome == measure::Outcome::Copied ? 0 : 1;
}

namespace {

// After a run's result lines: its course in words, its stalls (a short copy's too) and, on a
// terminal, the course as a line of blocks, then what may flatter its number.
void reportCourse(const Options& options, Console& console, const RunRecord& run,
                  const std::vector<measure::RunNote>& notes) {
    if (options.json) return;
    if (!run.analysis.phases.empty())
        console.out << texts::kCourseCaption << ' ' << measure::courseSummary(run.analysis).front() << '\n';
    for (const std::string& stall : measure::stallLines(run.analysis)) console.out << stall << '\n';
    if (!run.analysis.phases.empty() && console.outIsTerminal)
        console.out << sparkline(run.course, run.analysis.fastest.bitsPerSecond) << '\n';
    for (const measure::RunNote& note : notes) console.out << note.text << '\n';
    console.out << std::flush;
}

// The course's files of run `number`, where they were asked for: the course as CSV, its chart as
// SVG. Each that could not be written is said, and kept for the JSON.
void writeCourseFiles(CourseFiles& courseFiles, TerminalWindow& window, const RunRecord& run, unsigned number,
                      std::vector<OutputFailure>& failures) {
    const auto contents = [&run](CourseFileKind kind) {
        return kind == CourseFileKind::Samples ? measure::courseCsv(run.course)
                                               : chartSvg(measure::chartModel(run.course, run.analysis));
    };
    for (const OutputFailure& failure : courseFiles.commit(number, contents)) {
        window.showFailure(texts::kCannotWriteSamples + failure.path, measure::outputFailureDetail(failure.error));
        failures.push_back(failure);
    }
}

// The copy read back through the runner, so that its progress is drawn and a stop ends it
// within a piece.
measure::ReadBack verifyCopy(Runner& runner, const measure::TransferEnds& ends, const measure::CopyResult& copy) {
    measure::ReadBack back;
    runner.run(
        [&](const measure::CopyControl& control) {
            back = measure::readBack(*ends.source, *ends.destination, copy.device, copy.inode, copy.bytes, control);
            measure::Measurement step;
            if (back.stopped) step.copy.failedStep = measure::CopyStep::Stopped;
            return step;
        },
        measure::RunStep::Verify);
    return back;
}

// The copy read back: the line that says whether it matched. False when it did not, or could not
// be read back; a stop part way says so and is neither.
bool reportReadBack(const Options& options, Console& console, TerminalWindow& window, const measure::ReadBack& back) {
    if (back.stopped) {
        if (!options.json) console.out << texts::kVerifyStopped << std::endl;
        return true;
    }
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

// The file systems the run's ends lie on, from the descriptors it holds; for a source the run did
// not get to open, from its path.
std::optional<std::string> sourceFileSystem(const measure::TransferEnds& ends, const std::string& path) {
    if (ends.source && ends.source->fd() >= 0) return measure::fileSystemNameOf(ends.source->fd());
    const measure::UniqueFd looked(::open(path.c_str(), O_PATH | O_CLOEXEC));
    return measure::fileSystemNameOf(looked.get());
}

std::optional<std::string> destinationFileSystem(const measure::TransferEnds& ends) {
    return ends.destination ? measure::fileSystemNameOf(ends.destination->folder()) : std::nullopt;
}

}  // namespace

int measureCommand(const Options& options, Console& console, measure::FileSystem& files, measure::Clock& clock,
                   Runner& runner, double& sourceFileSize) {
    CourseFiles courseFiles(options);
    if (const auto twice = courseFiles.namedTwice()) {
        console.err << texts::kUsageError << texts::kOutputNamedTwice << *twice << '\n' << texts::kSeeHelp << std::endl;
        return kUsageStatus;
    }
    TerminalWindow window(console, options.source, options.destination, options.yes, !options.json);
    std::vector<RunRecord> runs;
    measure::Outcome outcome = measure::Outcome::Copied;
    bool reachedCopy = false;    // the last run got as far as the copy: the source's size is known
    measure::Failure failure;    // of the last run, when its copy failed
    bool sameFileNamedTwice = false;
    std::vector<measure::RunNote> notes;  // of the last run that reached the copy
    std::optional<measure::SidesAlone> failedRunSides;  // each side alone, of a last run whose copy failed
    std::vector<OutputFailure> outputFailures;
    bool commandFailed = false;  // the command itself failed, before or around its runs
    bool verifyStopped = false;  // a stop came while the last copy was read back
    // Opened by the first run and held for all: every run reads the same file and writes into the
    // same folder, whatever is swapped in either path meanwhile.
    measure::TransferEnds ends;
    ends.destination = std::make_shared<const measure::Destination>(options.destination);
    if (const int error = runner.unavailable()) {
        window.showError(std::string(texts::kCannotWatchSignals) + " (" + std::strerror(error) + ")");
        commandFailed = true;
    } else {
        try {
            // Every output file of every run is looked at before anything is deleted or copied.
            std::optional<OutputFailure> refused =
                courseFiles.refused(measure::runFilesOf(options.source, *ends.destination));
            for (unsigned number = 1; !refused && number <= options.repeat; ++number) {
                if (options.repeat > 1 && !options.json) console.out << runHeading(number) << std::endl;
                // Made before the copy, so that a folder that cannot take them says so first; for a
                // later run, that is a failure of its files alone.
                std::vector<OutputFailure> uncreated = courseFiles.create(number);
                if (number == 1 && !uncreated.empty()) {
                    refused = std::move(uncreated.front());
                    break;
                }
                for (OutputFailure& failed : uncreated) {
                    window.showFailure(texts::kCannotWriteSamples + failed.path, measure::outputFailureDetail(failed.error));
                    outputFailures.push_back(std::move(failed));
                }
                const measure::RunResult result =
                    measure::runTransfer(window, files, clock, sourceFileSize, runner, ends, {options.split});
                ends = result.ends;
                // A signal that cut the question short stopped the command, as one during the copy does.
                outcome = window.interruptedBy() != 0 ? measure::Outcome::Stopped : result.outcome;
                reachedCopy = result.measurement.has_value();
                failure = result.failure;
                sameFileNamedTwice = sameFileNamedTwice || result.sameFileNamedTwice;
                if (result.measurement) notes = result.notes;
                if (outcome != measure::Outcome::Copied) {
                    // Each side alone stands for a copy that failed too, and says why writing alone did.
                    if (result.sides && outcome != measure::Outcome::Stopped) {
                        if (!options.json) printSides(console.out, *result.sides, std::nullopt);
                        failedRunSides = result.sides;
                    }
                    break;
                }
                const measure::Measurement& measured = *result.measurement;
                runs.push_back({.bytes = sourceFileSize,
                                .seconds = measured.seconds,
                                .elapsedSeconds = std::chrono::duration<double>(measured.elapsed).count(),
                                .timeText = window.timeText(),
                                .rateText = window.rateText(),
                                .copy = measured.copy,
                                .course = measured.course,
                                .analysis = measure::analyseCourse(measured.course),
                                .sides = result.sides,
                                .limitedBy = result.sides ? measure::limitingSide(measured, *result.sides) : std::nullopt});
                RunRecord& run = runs.back();
                if (result.sides && !options.json) printSides(console.out, *result.sides, run.limitedBy);
                reportCourse(options, console, run, result.notes);
                // The copy stands whatever becomes of its files: they take no time, and are written
                // for the run as it is, also when a stop comes during the check after them.
                writeCourseFiles(courseFiles, window, run, number, outputFailures);
                if (options.verify) {
                    run.verified = verifyCopy(runner, ends, measured.copy);
                    verifyStopped = run.verified->stopped;
                    if (!reportReadBack(options, console, window, *run.verified)) {
                        outcome = measure::Outcome::Mismatch;  // the copy stays, to be looked at
                        break;
                    }
                    if (verifyStopped) break;  // the copy stays: it is complete and named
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
            if (refused) {
                window.showFailure(texts::kCannotWriteOutput + refused->path, measure::outputFailureDetail(refused->error));
                outputFailures.push_back(std::move(*refused));
                commandFailed = true;
            }
        } catch (const std::exception& failure) {
            window.showError(std::string(texts::kUnexpectedError) + failure.what());
            commandFailed = true;
        }
    }
    const int signal = runner.signal() != 0 ? runner.signal() : window.interruptedBy();
    int status = commandFailed ? 1 : exitStatus(verifyStopped ? measure::Outcome::Stopped : outcome, signal);
    if (status == 0 && !outputFailures.empty()) status = 1;  // the copy and its figures stand

    if (options.json) {
        const Report report{.source = options.source,
                            .destination = options.destination,
                            .outcome = outcome,
                            .commandFailed = commandFailed,
                            .exitStatus = status,
                            .error = window.errorText(),
                            .bytes = reachedCopy ? std::optional(sourceFileSize) : std::nullopt,
                            .sizeText = window.sizeText(),
                            .runs = runs,
                            .sourceFileSystem = sourceFileSystem(ends, options.source),
                            .destinationFileSystem = destinationFileSystem(ends),
                            .failure = failure,
                            .sameFileNamedTwice = sameFileNamedTwice,
                            .notes = notes,
                            .failedRunSides = failedRunSides,
                            .outputFailures = outputFailures};
        console.out << jsonText(jsonReport(report)) << std::endl;
    } else if (status == 0 && runs.size() > 1) {
        printSummary(console.out, runs);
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
    if (const int* status = std::get_if<int>(&parsed)) return withOutputDelivered(*status, standardOutput);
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
    double sourceFileSize = 0;
    ProgressLine progress(std::cerr, sourceFileSize);
    SignalRunner runner(console.errIsTerminal && !options.quiet ? &progress : nullptr, options.split || options.verify);
    int status = 1;
    try {
        status = measureCommand(options, console, files, clock, runner, sourceFileSize);
    } catch (const std::exception& failure) {  // even the report failed
        std::cerr << texts::kUnexpectedError << failure.what() << std::endl;
    }
    return withOutputDelivered(status, standardOutput);
}

}  // namespace cli
