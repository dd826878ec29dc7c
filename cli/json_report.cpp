/*
 * Turns the state of a finished command into one JSON object, and that object into text.
 * jsonReport() draws on two sources that can differ: the last run, however it ended, for the
 * failure, size, file systems and drives, and the runs that measured for the figures, the method
 * and the verification. What has no value is mostly written as null rather than left out, so a
 * script finds the same keys after a failure.
 */
#include "cli/json_report.h"

#include "cli/runs.h"
#include "measure/copy/failure_detail.h"
#include "measure/report/record_json.h"
#include "measure/report/outcome_codes.h"
#include "measure/report/record_texts.h"
#include "measure/text/messages.h"

namespace cli {
namespace {

using json = nlohmann::ordered_json;

// The median run's figures, and the least and most of each figure over the runs.
json spreadJson(const std::vector<measure::RunRecord>& runs) {
    // The three keys stay, as null, so that no figure of 0 is made up where nothing was measured.
    if (runs.empty()) return {{"median", nullptr}, {"minimum", nullptr}, {"maximum", nullptr}};
    using measure::RunFigures;
    const Spread seconds = spreadOf(runs, [](const RunFigures& f) { return f.seconds; });
    // A run without a rate counts as 0 here, so it can pull the minimum down to 0.
    const Spread rates = spreadOf(runs, [](const RunFigures& f) { return f.bitsPerSecond.value_or(0); });
    const Spread shownSeconds = spreadOf(runs, [](const RunFigures& f) { return f.shownSeconds; });
    const Spread shownRates = spreadOf(runs, [](const RunFigures& f) { return f.shownBitsPerSecond.value_or(0); });
    // `which` picks one field of Spread, so the same lambda builds all three objects with the same
    // keys.
    auto figures = [&](double Spread::*which) {
        return json{{"seconds", seconds.*which},
                    {"bits_per_second", rates.*which},
                    {"shown_seconds", shownSeconds.*which},
                    {"shown_bits_per_second", shownRates.*which}};
    };
    return {{"median", figures(&Spread::median)},
            {"minimum", figures(&Spread::minimum)},
            {"maximum", figures(&Spread::maximum)}};
}

json optional(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// An output file that could not be written, apart from the copy's own failure.
json outputFailureJson(const OutputFailure& failure) {
    json object = json::object();
    putPath(object, "path", failure.path);
    const measure::OutputError& error = failure.error;
    // For a refused name the reason of the refusal says more than the step, so it takes the step's
    // place.
    object["step"] =
        error.step == measure::OutputStep::Refused ? measure::describe(error.refusal) : measure::describe(error.step);
    object["errno"] = error.error;
    object["errno_name"] = measure::errnoNameJson(error.error);
    // An error number of 0 means that no system call's error is to be told, so the text comes from
    // the failure itself.
    object["message"] = error.error ? measure::systemMessage(error.error) : measure::outputFailureDetail(error);
    return object;
}

}  // namespace

json jsonReport(const Report& report) {
    json object = json::object();
    putPath(object, "source", report.source);
    putPath(object, "destination", report.destination);
    // The outcome starts as Copied, so without this check a command that failed before any run
    // would read as a success.
    object["outcome"] = report.commandFailed ? "error" : measure::describe(report.outcome);
    object["exit_status"] = report.exitStatus;
    object["error"] = report.error.empty() ? json(nullptr) : json(report.error);
    const measure::RunRecord* last = report.last ? &*report.last : nullptr;
    const measure::Failure failure = last ? last->failure : measure::Failure{};
    object["error_detail"] = measure::failureJson(failure);
    // Once the last run has looked the source's size up for the copy.
    const bool sized = last && last->measurement;
    // Null means the size was never found; a source of 0 bytes gives 0.
    object["bytes"] = sized ? json(last->bytes()) : json(nullptr);
    object["size_text"] = sized ? json(measure::sizeBeforeCopy(last->bytes(), last->tree())) : json(nullptr);
    json runs = json::array();
    for (const measure::RunRecord& run : report.runs) runs.push_back(measure::recordJson(run));
    object["runs"] = runs;
    // A last run that ended part way is no measurement: its figures stand apart, saying so.
    object["failed_run"] = last ? measure::failedRunJson(*last) : json(nullptr);
    // Adds median, minimum and maximum to the top level of the object, not nested under a key.
    object.update(spreadJson(report.runs));
    // The last run that measured, not always the last run: if the third of three fails, this is
    // the second, while `last` is the third.
    const measure::RunRecord* copied = report.runs.empty() ? nullptr : &report.runs.back();
    // Every run in report.runs must hold a measurement, as it is read here without a check.
    const measure::CopyResult* copy = copied ? &copied->measurement->copy : nullptr;
    object["method"] = copy ? json(measure::describe(copy->method)) : json(nullptr);
    object["windowed"] = copy ? json(copy->windowed) : json(nullptr);
    object["copy"] = copied ? measure::copyJson(*copied) : json(nullptr);
    object["verify"] = copied ? measure::verifyJson(copied->verified) : json(nullptr);
    // The failed run's sides come before those of an earlier good copy, and without a limiting
    // side.
    if (report.failedRunSides)
        measure::putSides(object, report.failedRunSides, std::nullopt);
    else if (copied)
        measure::putSides(object, copied->sides, copied->limitedBy);
    else
        measure::putSides(object, std::nullopt, std::nullopt);
    // The report's own file systems count only where there was no run; a last run that lacks one
    // gives null.
    object["file_systems"] = {
        {"source", optional(last ? last->sourceFileSystem : report.sourceFileSystem)},
        {"destination", optional(last ? last->destinationFileSystem : report.destinationFileSystem)}};
    object["drives"] = {{"source", measure::driveJson(last ? last->sourceDrive : std::nullopt)},
                        {"destination", measure::driveJson(last ? last->destinationDrive : std::nullopt)}};
    // What the figures alone would not say.
    json notes = json::array();
    if (report.sameFileNamedTwice) notes.push_back({{"code", "same_file"}, {"text", measure::messages::kSameFile}});
    for (const measure::RunNote& note : report.notes) notes.push_back(measure::noteJson(note));
    object["notes"] = notes;
    json outputs = json::array();
    for (const OutputFailure& failure : report.outputFailures) outputs.push_back(outputFailureJson(failure));
    object["output_errors"] = outputs;
    object["history"] = report.history;
    return object;
}

// Text beyond ASCII stays as UTF-8 instead of being escaped; the replace handler keeps dump() from
// throwing on invalid bytes.
std::string jsonText(const json& object) { return object.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace cli
