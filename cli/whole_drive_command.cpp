/*
 * Runs the check that fills a drive and reads it back, and reports the result as lines or as JSON.
 * The stop signals are taken over first, then the samples file is prepared and the check is set
 * up, and only after a yes to the question does the fill begin. The signal handler and the command
 * share two static variables: a flag the running check looks at, and the signal's number, from
 * which the exit status is made. The ways out before the fill go through one function, so that
 * they too give a JSON report when it is asked for. After the run, the courses of both steps are
 * condensed into a profile that the lines and the JSON draw on.
 */
#include "cli/whole_drive_command.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/json_report.h"
#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "measure/copy/output_file.h"
#include "measure/drive_check/drive_profile.h"
#include "measure/drive_check/whole_drive.h"
#include "measure/history/history_file.h"
#include "measure/report/record_json.h"
#include "measure/system/stop_signals.h"
#include "measure/text/amount_text.h"
#include "measure/text/error_reason.h"

namespace cli {
namespace {

// Static because a signal handler is given nothing but the signal's number; the check gets the
// address of this flag in its control.
std::atomic<bool> stopAsked{false};
// The first stop signal that came, 0 while there was none.
volatile std::sig_atomic_t stopSignal = 0;

// The first signal decides the exit status: SIGINT followed by SIGTERM still ends in 130. The
// number is stored before the flag, so that it is there once the flag is seen. Little more than
// such assignments is permitted in a signal handler.
void takeStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
    stopAsked.store(true);
}

// While it lives, every stop signal only asks the check to stop: the check sees it between two
// pieces, removes its files and the command ends with 128 + the signal's number.
class StopOnSignals {
public:
    StopOnSignals() {
        const sigset_t stops = measure::stopSignals();
        struct sigaction taken {};
        taken.sa_handler = takeStop;
        // System calls that can be restarted go on after the handler instead of failing with
        // EINTR, which could otherwise be taken for a failure of the drive.
        taken.sa_flags = SA_RESTART;
        sigemptyset(&taken.sa_mask);
        for (const int signal : measure::stopSignalNumbers()) {
            if (sigismember(&stops, signal) != 1) continue;  // ignored when the program started
            struct sigaction previous {};
            // Only a signal whose action was really replaced is remembered, so the destructor puts
            // back nothing it did not take.
            if (::sigaction(signal, &taken, &previous) == 0) previous_.emplace_back(signal, previous);
        }
    }
    // Gives each signal its former action again, so the handler does not stay in place after the
    // command returns.
    ~StopOnSignals() {
        for (const auto& [signal, previous] : previous_) ::sigaction(signal, &previous, nullptr);
    }
    // A copy would put the former actions back a second time, and the first copy to go would end
    // the handling early.
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    // Each signal taken over, with the action it had before.
    std::vector<std::pair<int, struct sigaction>> previous_;
};

// The history's file, or where it would be made: its nearest folder that is there.
std::vector<std::string> protectedPaths() {
    // "/proc/self/exe" is the system's link to the running program, so the place it is installed
    // in is covered without knowing its path.
    std::vector<std::string> paths{"/", "/home", "/var", "/proc/self/exe"};
    if (const auto history = measure::defaultHistoryPath()) {
        std::filesystem::path at(*history);
        std::error_code ignored;
        // Climbs until something exists: for /home/a/x/h where only /home/a is there, it ends at
        // /home/a. It stops at the root, or where a relative path has no parent left. The
        // error_code overload reports a failed look without throwing.
        while (at.has_parent_path() && at != at.root_path() && !std::filesystem::exists(at, ignored))
            at = at.parent_path();
        paths.push_back(at.string());
    }
    return paths;
}

// These words are the values of "fill_end" in the JSON, so changing one changes what its readers
// get. The switch has no default, which lets a compiler point out an enumerator added later.
const char* fillEndName(measure::FillEnd end) {
    switch (end) {
    case measure::FillEnd::Whole: return "whole";
    case measure::FillEnd::Full: return "full";
    case measure::FillEnd::Failed: return "failed";
    case measure::FillEnd::Gone: return "gone";
    case measure::FillEnd::Stopped: return "stopped";
    }
    return "whole";
}

// Used both as the keys under "sectors" and as the "kind" of a bad range, so the two agree. A
// value outside the enumeration is called corrupted rather than good.
const char* kindName(measure::SectorKind kind) {
    switch (kind) {
    case measure::SectorKind::Good: return "good";
    case measure::SectorKind::Changed: return "changed";
    case measure::SectorKind::Corrupted: return "corrupted";
    case measure::SectorKind::Overwritten: return "overwritten";
    }
    return "corrupted";
}

// The values of "read_reach" in the JSON: what the bytes were read back from.
const char* reachName(measure::ReadReach reach) {
    switch (reach) {
    case measure::ReadReach::Drive: return "drive";
    case measure::ReadReach::FuseServer: return "fuse_server";
    case measure::ReadReach::ShareServer: return "share_server";
    }
    return "drive";
}

// The last point's time is the length of the whole step; a step that has no points took 0 seconds.
double secondsOf(const std::vector<measure::CoursePoint>& course) { return course.empty() ? 0 : course.back().seconds; }

// A step's line: its bytes, its seconds and its rate.
std::string stepText(std::uint64_t bytes, const std::vector<measure::CoursePoint>& course, double bitsPerSecond) {
    return measure::sizeText(double(bytes)) + ", " + measure::timeText(secondsOf(course)) + ", " +
           measure::rateText(bitsPerSecond);
}

void showLines(std::ostream& out, const measure::WholeDriveResult& result, const measure::DriveProfile& profile) {
    out << texts::kWholeDriveClaimed << measure::sizeText(double(result.claimedBytes)) << texts::kWholeDriveFree
        << measure::sizeText(double(result.availableBytes)) << ")\n";
    out << texts::kWholeDriveWritten << stepText(result.writtenBytes, result.writeCourse, profile.writeBitsPerSecond)
        << '\n';
    out << texts::kWholeDriveRead << stepText(result.readBytes, result.readCourse, profile.readBitsPerSecond) << '\n';
    out << texts::kWholeDriveCache;
    // The cache's size is optional. Its speed is shown only together with it, as it means nothing
    // without a cache.
    if (profile.cacheBytes)
        out << measure::sizeText(double(*profile.cacheBytes)) << texts::kWholeDriveCacheAt
            << measure::rateText(profile.cacheBitsPerSecond) << texts::kWholeDriveCacheAfter
            << measure::rateText(profile.sustainedWriteBitsPerSecond) << '\n';
    else
        out << texts::kWholeDriveNoCacheEnd << '\n';
    out << texts::kWholeDriveSustained << measure::rateText(profile.sustainedWriteBitsPerSecond)
        << texts::kWholeDriveSustainedRead << measure::rateText(profile.sustainedReadBitsPerSecond) << '\n';
    const measure::SectorVerdict& verdict = result.verdict;
    out << texts::kSectorsGood << measure::countText(verdict.count(measure::SectorKind::Good)) << '\n'
        << texts::kSectorsChanged << measure::countText(verdict.count(measure::SectorKind::Changed)) << '\n'
        << texts::kSectorsCorrupted << measure::countText(verdict.count(measure::SectorKind::Corrupted)) << '\n'
        << texts::kSectorsOverwritten << measure::countText(verdict.count(measure::SectorKind::Overwritten)) << '\n';
    out << texts::kWholeDriveHeld << measure::sizeText(double(verdict.heldBytes())) << texts::kWholeDriveHeldOf
        << measure::sizeText(double(result.writtenBytes)) << texts::kWholeDriveHeldClaimed
        << measure::sizeText(double(result.claimedBytes)) << ")\n";
    // Without bad sectors there are still two cases: if nothing was read back, the count of bad
    // ones is 0 too, and saying that all is good would be false. Then neither line is printed.
    if (verdict.bad() > 0)
        out << texts::kWholeDriveHoldsLess << measure::sizeText(double(result.writtenBytes))
            << texts::kWholeDriveHoldsLessMiddle << measure::sizeText(double(verdict.heldBytes()))
            << texts::kWholeDriveHoldsLessEnd << '\n';
    else if (result.readBytes > 0)
        out << texts::kWholeDriveAllGood << '\n';
    // The notes that follow go to standard error. Without the flush they could appear above these
    // lines on a terminal that shows both.
    out << std::flush;
}

nlohmann::ordered_json stepJson(std::uint64_t bytes, const std::vector<measure::CoursePoint>& course,
                                double bitsPerSecond, double sustained) {
    return {{"bytes", bytes},
            {"seconds", secondsOf(course)},
            {"bits_per_second", bitsPerSecond},
            {"sustained_bits_per_second", sustained}};
}

// No error is null, so a reader can test for it without knowing the texts.
nlohmann::ordered_json errorJson(int error) {
    return error == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(measure::errorReason(error));
}

// The ordered JSON type keeps the keys in the order they are set here, which makes the order of
// these statements the order of the output.
nlohmann::ordered_json resultJson(const measure::WholeDriveResult& result, const measure::DriveProfile& profile) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["claimed_bytes"] = result.claimedBytes;
    object["available_bytes"] = result.availableBytes;
    object["planned_bytes"] = result.plannedBytes;
    object["fill_end"] = fillEndName(result.fillEnd);
    object["fill_error"] = errorJson(result.fillError);
    object["write"] = stepJson(result.writtenBytes, result.writeCourse, profile.writeBitsPerSecond,
                               profile.sustainedWriteBitsPerSecond);
    object["read"] =
        stepJson(result.readBytes, result.readCourse, profile.readBitsPerSecond, profile.sustainedReadBitsPerSecond);
    object["cache_bytes"] =
        profile.cacheBytes ? nlohmann::ordered_json(*profile.cacheBytes) : nlohmann::ordered_json(nullptr);
    // Null along with the size: a number here would look like a measured speed of a cache that was
    // not found.
    object["cache_bits_per_second"] =
        profile.cacheBytes ? nlohmann::ordered_json(profile.cacheBitsPerSecond) : nlohmann::ordered_json(nullptr);
    const measure::SectorVerdict& verdict = result.verdict;
    nlohmann::ordered_json sectors = nlohmann::ordered_json::object();
    // Goes through the kinds by name, so that each has its key even when its count is 0.
    for (const auto kind : {measure::SectorKind::Good, measure::SectorKind::Changed, measure::SectorKind::Corrupted,
                            measure::SectorKind::Overwritten})
        sectors[kindName(kind)] = verdict.count(kind);
    object["sectors"] = sectors;
    object["held_bytes"] = verdict.heldBytes();
    object["holds_less"] = verdict.bad() > 0;
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    // Ranges are counted in sectors and reported in bytes: first 8 and count 2 become an offset of
    // 8 and a length of 2 times kSectorBytes.
    for (const measure::SectorRange& range : verdict.badRanges())
        ranges.push_back({{"first_byte", range.first * measure::kSectorBytes},
                          {"bytes", range.count * measure::kSectorBytes},
                          {"kind", kindName(range.kind)}});
    object["bad_ranges"] = ranges;
    object["bad_ranges_cut"] = verdict.rangesCut();
    object["read_direct"] = result.direct;
    object["read_reach"] = reachName(result.reach);
    object["read_error"] = errorJson(result.readError);
    object["remove_error"] = errorJson(result.removeError);
    return object;
}

// The notes and errors after the lines, on standard error as the program's others are.
void showNotes(Terminal& terminal, const measure::WholeDriveResult& result) {
    // Notes leave the terminal's error text alone, while errors replace it.
    if (result.directError) terminal.showNote(texts::kWholeDriveNotDirect + measure::errorReason(result.directError));
    if (result.reach == measure::ReadReach::FuseServer) terminal.showNote(texts::kWholeDriveThroughFuse);
    if (result.reach == measure::ReadReach::ShareServer) terminal.showNote(texts::kWholeDriveThroughShare);
    if (result.fillEnd == measure::FillEnd::Full) terminal.showNote(texts::kWholeDriveFull);
    if (result.fillEnd == measure::FillEnd::Failed)
        terminal.showError(texts::kWholeDriveWriteFailed + measure::errorReason(result.fillError));
    if (result.fillEnd == measure::FillEnd::Gone) terminal.showError(texts::kWholeDriveGone);
    // Shown last, so when the fill failed as well, it is the read error that the terminal keeps
    // and the JSON gives as "error".
    if (result.readError) terminal.showError(texts::kWholeDriveReadFailed + measure::errorReason(result.readError));
}

// Why the check will not run, said; false where it may.
bool refused(const measure::WholeDriveCheck& check, Terminal& terminal, const std::string& folder) {
    // Stays empty when there is no error number, so no empty brackets are shown.
    const std::string reason = check.error() ? " (" + measure::errorReason(check.error()) + ")" : std::string();
    switch (check.refusal()) {
    case measure::WholeDriveRefusal::None: return false;
    case measure::WholeDriveRefusal::CannotOpen:
        // A walk refusal that is not a system error has a text of its own, which takes the place
        // of the folder and the reason. A system error is said with both.
        if (const auto& walk = check.walkRefusal(); walk && walk->why != measure::WalkRefusal::Why::System)
            terminal.showError(texts::kWholeDriveCannotOpen + measure::refusalText(*walk));
        else
            terminal.showError(texts::kWholeDriveCannotOpen + terminal.named(folder) + reason);
        break;
    case measure::WholeDriveRefusal::CannotMake:
        terminal.showError(texts::kWholeDriveCannotMake + terminal.named(folder) + reason);
        break;
    case measure::WholeDriveRefusal::Protected:
        // The second line says how much may be filled, as a readable size and as an exact number
        // of bytes. A largest size of 0 means that there is no room to offer.
        terminal.showFailure(texts::kWholeDriveProtected + terminal.named(check.protectedPath()),
                             check.largestAllowed() > 0
                                 ? texts::kWholeDriveProtectedRoom + measure::sizeText(double(check.largestAllowed())) +
                                       " (" + std::to_string(check.largestAllowed()) + ")"
                                 : std::string(texts::kWholeDriveProtectedNoRoom));
        break;
    case measure::WholeDriveRefusal::LargerThanFree:
        terminal.showError(texts::kWholeDriveLargerThanFree + measure::sizeText(double(check.availableBytes())) + " (" +
                           std::to_string(check.availableBytes()) + ")");
        break;
    case measure::WholeDriveRefusal::NothingToFill: terminal.showError(texts::kWholeDriveNothingToFill); break;
    }
    return true;
}

}  // namespace

// The JSON of a command that wrote nothing: refused, answered no, or stopped before the fill.
int unrun(const WholeDriveOptions& options, Console& console, const Terminal& terminal, int status) {
    // Has the same outer keys as the report of a check that ran, with null for the result, so a
    // reader can handle both alike.
    if (options.json) {
        nlohmann::ordered_json report = nlohmann::ordered_json::object();
        putPath(report, "folder", options.folder);
        report["whole_drive"] = nullptr;
        // A status above 128 is 128 plus a signal's number: 130 after SIGINT counts as stopped,
        // the 1 of a refusal or a no does not.
        report["stopped"] = status > 128;
        report["exit_status"] = status;
        report["error"] = terminal.errorText().empty() ? nlohmann::ordered_json(nullptr)
                                                       : nlohmann::ordered_json(terminal.errorText());
        console.out << jsonText(report) << std::endl;
    }
    return status;
}

// Gives 0 when nothing went wrong, 1 for a refusal, a no, bad sectors or a failure, and 128 plus
// the signal's number after a stop.
int wholeDriveCommand(const WholeDriveOptions& options, Console& console) {
    Terminal terminal(console, options.yes);
    // Both are static and would carry a stop over from an earlier call. They are cleared before
    // the handlers are in place; done afterwards, it could wipe out a signal that had just come.
    stopAsked.store(false);
    stopSignal = 0;
    const StopOnSignals stops;
    // Prepared before the drive is touched, so a path that cannot be written is reported now and
    // not after a long fill. The content is written only at the end, by commit.
    std::optional<measure::OutputFile> samples;
    if (!options.samples.empty()) {
        samples.emplace(options.samples);
        measure::RunFiles run;
        // The history's files are named to the output's own check, as the samples must not be
        // written over them.
        if (const auto history = measure::defaultHistoryPath()) run.history = measure::historyFilesOf(*history);
        measure::OutputError error = samples->check(run);
        // Nothing is created when the check found an error, and that error is the one reported.
        if (!error) error = samples->create();
        if (error) {
            terminal.showFailure(texts::kCannotWriteOutput + terminal.named(options.samples),
                                 measure::outputFailureDetail(error));
            return unrun(options, console, terminal, 1);
        }
    }
    // The constructor already does the looking: the leftovers it removed and its refusal are read
    // right after it, before any question is asked.
    measure::WholeDriveCheck check(
        {.folder = options.folder, .size = options.size, .protectedPaths = protectedPaths()});
    if (check.leftoversRemoved() > 0)
        terminal.showNote(texts::kWholeDriveLeftovers + std::to_string(check.leftoversRemoved()));
    if (refused(check, terminal, options.folder)) return unrun(options, console, terminal, 1);
    if (stopSignal == 0) terminal.showNote(texts::kWholeDriveWarning);
    // A signal that came during the setup skips the question, since the second condition is then
    // not evaluated. With yes given in the options, ask returns at once.
    if (stopSignal != 0 ||
        terminal.ask(texts::kWholeDriveQuestion, texts::kCannotAskWholeDrive) != measure::Answer::Yes) {
        check.abandon();
        // A signal can reach the command in two ways: through the handler here, or through the
        // terminal, which keeps the one that cut its question short. SIGINT at the question gives
        // 130, a plain no gives 1.
        const int signal = stopSignal != 0 ? int(stopSignal) : terminal.interruptedBy();
        return unrun(options, console, terminal, signal != 0 ? measure::signalExitStatus(signal) : 1);
    }

    ProgressLine progress(console.err);
    const bool drawn = console.errIsTerminal && !options.quiet;
    const auto started = std::chrono::steady_clock::now();
    // Set a second back, beyond the 250 ms between two drawings, so the first call is drawn at
    // once.
    auto lastDrawn = started - std::chrono::seconds(1);
    bool lastFilling = true;
    const measure::WholeDriveControl control{
        .stop = &stopAsked, .progress = [&](bool filling, std::uint64_t done, std::uint64_t total) {
            if (!drawn) return;
            const auto now = std::chrono::steady_clock::now();
            // Within a step at most about four drawings a second: calls 100 and 200 ms after the
            // last one are dropped, one at 260 ms is drawn. A change from filling to reading is
            // drawn without waiting.
            if (filling == lastFilling && now - lastDrawn < std::chrono::milliseconds(250)) return;
            lastDrawn = now;
            lastFilling = filling;
            progress.setStep(filling ? texts::kStepFill : texts::kStepReadBack);
            // Counted from the start of the fill and not reset for the reading, so it is the time
            // of both steps.
            const double seconds = std::chrono::duration<double>(now - started).count();
            progress.draw({.started = true, .seconds = seconds, .doneSeconds = seconds, .done = done, .total = total});
        }};
    const measure::WholeDriveResult result = check.run(control);
    // The progress line has to go before anything else is printed, or the next text would land on
    // it.
    progress.clear();
    const measure::DriveProfile profile = measure::driveProfile(result.writeCourse, result.readCourse);

    // A drive that became full is no failure and only gets a note. A stopped fill is not listed
    // either, as its status is set below.
    int status = result.verdict.bad() > 0 || result.fillEnd == measure::FillEnd::Failed ||
                         result.fillEnd == measure::FillEnd::Gone || result.readError != 0
                     ? 1
                     : 0;
    // Comes before the test for a stop, so files left behind are reported after a stop too. The
    // status 1 is then replaced by the signal's, but the error text stays for the JSON.
    if (result.removeError) {
        terminal.showError(texts::kWholeDriveCannotRemove + measure::errorReason(result.removeError));
        status = 1;
    }
    if (result.stopped()) {
        terminal.showNote(texts::kWholeDriveStopped);
        // SIGINT stands in when the check says it was stopped but no signal number was stored. A
        // stopped check prints no result lines and commits no samples; its JSON still holds the
        // result up to that point.
        status = measure::signalExitStatus(stopSignal != 0 ? int(stopSignal) : SIGINT);
    } else {
        // With JSON, standard output holds nothing but the report; the notes still go to standard
        // error.
        if (!options.json) showLines(console.out, result, profile);
        showNotes(terminal, result);
        if (samples) {
            // An error that converts to true means the commit failed. The check's result has been
            // shown by then and stands, but the exit status can no longer be 0.
            if (const measure::OutputError error =
                    samples->commit(measure::driveProfileCsv(result.writeCourse, result.readCourse))) {
                terminal.showFailure(texts::kCannotWriteCourseFile + terminal.named(options.samples),
                                     measure::outputFailureDetail(error));
                if (status == 0) status = 1;
            }
        }
    }
    // Written last, when the status is final and the terminal holds the last error shown,
    // including one from the samples file.
    if (options.json) {
        nlohmann::ordered_json report = nlohmann::ordered_json::object();
        putPath(report, "folder", options.folder);
        report["whole_drive"] = resultJson(result, profile);
        report["stopped"] = result.stopped();
        report["exit_status"] = status;
        report["error"] = terminal.errorText().empty() ? nlohmann::ordered_json(nullptr)
                                                       : nlohmann::ordered_json(terminal.errorText());
        console.out << jsonText(report) << std::endl;
    }
    return status;
}

}  // namespace cli
