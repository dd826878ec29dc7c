#include "measure/run/run_series.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "measure/copy/tree_copy.h"
#include "measure/text/error_reason.h"

namespace measure {
namespace {

// One series' runs, with the ends and the state they share.
class SeriesRuns {
public:
    SeriesRuns(const SeriesRequest& request, FileSystem& files, Clock& clock, SeriesFrontEnd& front)
        : request_(request), files_(files), clock_(clock), front_(front) {}

    // Run `number`: false where the series ends with it.
    bool runOnce(unsigned number, Series& series);

private:
    // The preparation's part before any question, and its part after the answer, each run as a
    // step of its own: its walk of a folder may wait on a share that stopped answering, where a
    // stop reaches it as it reaches the copy. Nothing where a stop left it waiting.
    std::optional<Preparation> prepared(const TransferEnds& held, bool deleteNow);
    std::optional<Preparation> preparedAside(std::function<Preparation(FileSystem&)> prepare);
    RunRecord measured(const Preparation& prepared);
    // The copy read back: false where the series ends with it.
    bool checked(RunRecord& record, Series& series);

    const SeriesRequest& request_;
    FileSystem& files_;
    Clock& clock_;
    SeriesFrontEnd& front_;
};

std::optional<Preparation> SeriesRuns::preparedAside(std::function<Preparation(FileSystem&)> prepare) {
    // Owned by the step, which a stop may leave running after the series has ended.
    auto result = std::make_shared<std::optional<Preparation>>();
    const RunRecord ran = front_.perform(
        [&files = files_, result, prepare = std::move(prepare)](MeasureRunner&) {
            *result = prepare(files);
            return RunRecord{};
        },
        0);
    if (ran.leftWaiting || !*result) return std::nullopt;
    return std::move(**result);
}

std::optional<Preparation> SeriesRuns::prepared(const TransferEnds& held, bool deleteNow) {
    const TransferPaths paths = request_.paths;
    const RunChoices choices = request_.choices;
    std::optional<Preparation> first = preparedAside([paths, held, deleteNow, choices](FileSystem& files) {
        return prepareTransfer(paths, files, held, deleteNow, choices);
    });
    if (!first || !first->question) return first;
    const OverwriteAsked& asked = *first->question;
    const Answer answer = asked.folder ? front_.askOverwriteFolder(asked.text) : front_.askOverwrite(asked.text);
    return preparedAside([asked, answer](FileSystem& files) { return answerPreparation(asked, answer, files); });
}

RunRecord SeriesRuns::measured(const Preparation& prepared) {
    if (!prepared.request) return prepared.record;
    const TransferRequest& request = *prepared.request;
    front_.measurementStarts(request);
    const RunChoices choices = request_.choices;
    RunRecord left = leftWaitingRecord(request);
    // The job owns what it uses but the file system and the clock, which outlive every job: a
    // stop may leave it running after the series has ended.
    RunRecord record =
        front_.perform([&files = files_, &clock = clock_, request, choices](
                           MeasureRunner& steps) { return performTransfer(files, clock, request, choices, steps); },
                       request.sourceBytes);
    return record.leftWaiting ? std::move(left) : std::move(record);
}

bool SeriesRuns::checked(RunRecord& record, Series& series) {
    RunRecord checkedRecord = front_.perform(
        [record](MeasureRunner& steps) mutable {
            verifyTransfer(record, steps);
            return record;
        },
        record.measurement->copy.bytes);
    if (checkedRecord.leftWaiting) {  // the copy stays, as at any stop during its check
        record.verified = ReadBack{.stopped = true};
        record.leftWaiting = true;
    } else {
        record = std::move(checkedRecord);
    }
    const ReadBack& back = *record.verified;
    series.verifyStopped = back.stopped;
    record.letGoOfDiscarded();       // a discarded copy is let go once read back
    if (back.stopped) return false;  // the copy stays: it is complete and named
    if (!back.equal) {
        series.outcome = Outcome::Mismatch;  // the copy stays, to be looked at
        return false;
    }
    return true;
}

bool SeriesRuns::runOnce(unsigned number, Series& series) {
    // Each side alone is measured before an existing destination is deleted: writing alone
    // never touches the name.
    const bool deleteNow = !request_.choices.eachSideAlone;
    const std::optional<Preparation> preparation = prepared(series.ends, deleteNow);
    RunRecord record = preparation ? measured(*preparation)
                                   : RunRecord{.outcome = Outcome::Stopped, .ends = series.ends, .leftWaiting = true};
    // A discarded copy is held only to be read back.
    if (!request_.verify || record.outcome != Outcome::Copied) record.letGoOfDiscarded();
    series.ends = record.ends;
    // A stop that cut the question short stops the series, as one during the copy does.
    series.outcome = front_.stoppedWhileAsking() ? Outcome::Stopped : record.outcome;
    series.sameFileNamedTwice = series.sameFileNamedTwice || record.sameFileNamedTwice;
    if (record.measurement) series.notes = record.notes;
    if (series.outcome != Outcome::Copied) {
        // Each side alone stands for a copy that failed too, and says why writing alone did.
        if (record.sides && series.outcome != Outcome::Stopped) series.failedRunSides = record.sides;
        front_.runEnded(number, record, series);
        series.last = std::move(record);
        return false;
    }
    front_.runEnded(number, record, series);
    const bool goesOn = !request_.verify || checked(record, series);
    front_.checkEnded(number, record, series);
    series.runs.push_back(record);
    series.last = std::move(record);
    if (!goesOn) return false;
    const bool last = number == request_.runs;
    // The next run needs the name free again; only the copy just made is taken away. So too when
    // a stop came after this copy was named: the run stands, and the series stops here with
    // nothing left, as a stop during a copy does.
    const RunRecord& made = series.runs.back();
    const CopyResult& copy = made.measurement->copy;
    if (!last && !made.discarded) {
        const Destination& destination = *series.ends.destination;
        if (made.ofTree())
            removeTree(destination.folder(), destination.name(), copy.device, copy.inode);
        else
            destination.removeIfItIs(copy.device, copy.inode);
    }
    if (front_.stopTaken()) {
        if (!last) series.outcome = Outcome::Stopped;
        return false;  // after the last run was kept the work is done: the stop changes nothing
    }
    return !last;
}

}  // namespace

Series runSeries(const SeriesRequest& request, FileSystem& files, Clock& clock, SeriesFrontEnd& front,
                 TransferEnds held) {
    Series series{.ends = std::move(held)};
    SeriesRuns runs(request, files, clock, front);
    try {
        for (unsigned number = 1; front.runStarts(number) && runs.runOnce(number, series); ++number) {
        }
    } catch (const std::exception& failure) {
        series.failure = errorReason(failure);
    }
    return series;
}

}  // namespace measure
