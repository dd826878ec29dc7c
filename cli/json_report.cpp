#include "cli/json_report.h"

#include <cstdio>

#include "cli/sides_lines.h"
#include "measure/copy/failure_detail.h"
#include "measure/text/messages.h"

namespace cli {
namespace {

using json = nlohmann::ordered_json;

bool validUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string hex(const std::string& bytes) {
    std::string out;
    char pair[3];
    for (const unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

json spreadJson(const std::vector<RunRecord>& runs) {
    if (runs.empty()) return {{"median", nullptr}, {"minimum", nullptr}, {"maximum", nullptr}};
    std::vector<double> seconds, rates;
    for (const RunRecord& run : runs) {
        seconds.push_back(run.elapsedSeconds);
        rates.push_back(run.elapsedBitsPerSecond());
    }
    const Spread time = spreadOf(seconds), rate = spreadOf(rates);
    auto pair = [](double s, double r) { return json{{"seconds", s}, {"bits_per_second", r}}; };
    return {{"median", pair(time.median, rate.median)},
            {"minimum", pair(time.minimum, rate.minimum)},
            {"maximum", pair(time.maximum, rate.maximum)}};
}

json optional(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The copy read back, where --verify asked for it.
json verifyJson(const RunRecord& run) {
    if (!run.verified) return nullptr;
    const measure::ReadBack& back = *run.verified;
    return {{"equal", back.stopped ? json(nullptr) : json(back.equal)},
            {"stopped", back.stopped},
            {"first_difference", back.firstDifference ? json(*back.firstDifference) : json(nullptr)},
            {"seconds", back.seconds},
            {"bits_per_second", back.bitsPerSecond()}};
}

// How the copy moved the data, and every method it gave up on the way, as a debugging aid.
json copyJson(const measure::CopyResult& copy) {
    json fallbacks = json::array();
    for (const measure::Fallback& fallback : copy.fallbacks)
        fallbacks.push_back({{"from", measure::describe(fallback.from)}, {"errno", fallback.error}});
    return {{"method", measure::describe(copy.method)},
            {"fallbacks", fallbacks},
            {"windowed", copy.windowed},
            {"windowing_refused_errno", copy.windowingRefused ? json(copy.windowingRefused) : json(nullptr)}};
}

json failureJson(const measure::CopyStep step, int error) {
    if (step == measure::CopyStep::None) return nullptr;
    return {{"step", measure::describe(step)},
            {"errno", error},
            {"message", error ? json(measure::systemMessage(error)) : json(nullptr)}};
}

// A side alone, with --split: its figures, or what stopped it.
json sideJson(const measure::Measurement& side) {
    const auto rate = aloneBitsPerSecond(side);
    return {{"seconds", rate ? json(std::chrono::duration<double>(side.elapsed).count()) : json(nullptr)},
            {"bits_per_second", rate ? json(*rate) : json(nullptr)},
            {"error_detail", failureJson(side.copy.failedStep, side.copy.error)}};
}

// With --split, each side alone and which side limits the copy; all null without it.
void putSides(json& object, const std::optional<measure::SidesAlone>& sides,
              const std::optional<measure::LimitingSide>& limitedBy) {
    object["read_alone"] = sides ? sideJson(sides->reading) : json(nullptr);
    object["write_alone"] = sides ? sideJson(sides->writing) : json(nullptr);
    object["limited_by"] = limitedBy ? json(measure::describe(*limitedBy)) : json(nullptr);
}

// An output file that could not be written, apart from the copy's own failure.
json outputFailureJson(const OutputFailure& failure) {
    json object = json::object();
    putPath(object, "path", failure.path);
    const measure::OutputError& error = failure.error;
    object["step"] = error.step == measure::OutputStep::Refused ? measure::describe(error.refusal) : measure::describe(error.step);
    object["errno"] = error.error;
    object["message"] = error.error ? measure::systemMessage(error.error) : measure::outputFailureDetail(error);
    return object;
}

// Where the course stood still, largest first; for a copy of any length.
json stallsJson(const measure::CourseAnalysis& analysis) {
    json stalls = json::array();
    for (const measure::Stall& stall : analysis.stalls)
        stalls.push_back(
            {{"from_seconds", stall.fromSeconds}, {"to_seconds", stall.toSeconds}, {"at_bytes", stall.atBytes}});
    return stalls;
}

// A run's figures, then its course: every point, the phases, and its slowest and fastest second
// (null for a copy too short to have a course).
json runJson(const RunRecord& run) {
    json samples = json::array(), phases = json::array();
    for (const measure::TracePoint& point : run.course) samples.push_back({point.seconds, point.bytes});
    for (const measure::Phase& phase : run.analysis.phases)
        phases.push_back({{"from_bytes", phase.fromBytes},
                          {"to_bytes", phase.toBytes},
                          {"seconds", phase.toSeconds - phase.fromSeconds},
                          {"bits_per_second", phase.bitsPerSecond}});
    const bool course = !run.analysis.phases.empty();
    json object = {{"seconds", run.elapsedSeconds},
            {"bits_per_second", run.elapsedBitsPerSecond()},
            {"time_text", run.timeText},
            {"rate_text", run.rateText},
            {"copy", copyJson(run.copy)},
            {"samples", samples},
            {"phases", phases},
            {"slowest_second_bps", course ? json(run.analysis.slowest.bitsPerSecond) : json(nullptr)},
            {"fastest_second_bps", course ? json(run.analysis.fastest.bitsPerSecond) : json(nullptr)},
            {"stalls", stallsJson(run.analysis)},
            {"verify", verifyJson(run)}};
    putSides(object, run.sides, run.limitedBy);
    return object;
}

}  // namespace

void putPath(json& object, const std::string& key, const std::string& path) {
    object[key] = path;
    if (!validUtf8(path)) object[key + "_hex"] = hex(path);
}

json jsonReport(const Report& report) {
    json object = json::object();
    putPath(object, "source", report.source);
    putPath(object, "destination", report.destination);
    object["outcome"] = report.commandFailed ? "error" : measure::describe(report.outcome);
    object["exit_status"] = report.exitStatus;
    object["error"] = report.error.empty() ? json(nullptr) : json(report.error);
    const measure::Failure& failure = report.failure;
    object["error_detail"] = failureJson(failure.step, failure.error);
    object["bytes"] = report.bytes ? json(std::uint64_t(*report.bytes)) : json(nullptr);
    object["size_text"] = report.bytes ? json(report.sizeText) : json(nullptr);
    json runs = json::array();
    for (const RunRecord& run : report.runs) runs.push_back(runJson(run));
    object["runs"] = runs;
    object.update(spreadJson(report.runs));
    const RunRecord* last = report.runs.empty() ? nullptr : &report.runs.back();
    object["method"] = last ? json(measure::describe(last->copy.method)) : json(nullptr);
    object["windowed"] = last ? json(last->copy.windowed) : json(nullptr);
    object["copy"] = last ? copyJson(last->copy) : json(nullptr);
    object["verify"] = last ? verifyJson(*last) : json(nullptr);
    if (report.failedRunSides) putSides(object, report.failedRunSides, std::nullopt);
    else if (last) putSides(object, last->sides, last->limitedBy);
    else putSides(object, std::nullopt, std::nullopt);
    object["file_systems"] = {{"source", optional(report.sourceFileSystem)},
                              {"destination", optional(report.destinationFileSystem)}};
    // What the figures alone would not say.
    json notes = json::array();
    if (report.sameFileNamedTwice) notes.push_back({{"code", "same_file"}, {"text", measure::messages::kSameFile}});
    for (const measure::RunNote& note : report.notes) notes.push_back({{"code", note.code}, {"text", note.text}});
    object["notes"] = notes;
    json outputs = json::array();
    for (const OutputFailure& failure : report.outputFailures) outputs.push_back(outputFailureJson(failure));
    object["output_errors"] = outputs;
    return object;
}

std::string jsonText(const json& object) { return object.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace cli
