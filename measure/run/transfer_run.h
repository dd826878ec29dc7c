#pragma once
// The start button's run, in three phases that any front end calls in this order:
//   prepare  (the front end's own thread) checks both paths, opens the source and holds it,
//            opens the destination's folder, asks before deleting an existing destination,
//            refreshes the size; it ends the run itself with its box, or hands on
//   measure  (any thread) drops the source's cache, reads the clock, copies, reads the clock;
//            it never touches the window
//   report   (the front end's own thread) shows the time and rate texts, then any error box.
// runTransfer is the three in a row, with the start button disabled around the measurement.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "measure/copy/copy_control.h"
#include "measure/copy/destination.h"
#include "measure/course/throughput_trace.h"
#include "measure/run/file_system.h"
#include "measure/run/run_notes.h"
#include "measure/run/window_state.h"

namespace measure {

enum class Outcome {
    Copied,        // copied and measured
    SourceMissing, // "転送元ファイルが存在しません"
    SameFile,      // "転送元と転送先のファイルが同一です"
    Declined,      // the overwrite question was not answered Yes
    DeleteFailed,  // "転送先ファイルの削除に失敗しました"
    CopyFailed,    // "ファイルのコピーに失敗しました" (also for a device, FIFO or socket at the name)
    ZeroTime,      // copied, but too fast for the clock: "処理時間が0秒でした"
    Stopped,       // asked to stop during the copy: nothing shown, nothing left behind
    Mismatch,      // copied, but read back it differs from the source (the command line's --verify)
};

const char* describe(Outcome outcome);

// The two ends of a run, opened from the boxes' paths: the source held open, the destination's
// folder held. A front end that repeats the run hands them to every later run, so that nothing
// renamed, swapped or linked in either path between the runs changes what is read, written or
// deleted.
struct TransferEnds {
    std::shared_ptr<const Source> source;
    std::shared_ptr<const Destination> destination;
};

struct TransferRequest {
    TransferEnds ends;
    // A file or link stands at the destination's name and the user agreed to replace it: it is
    // deleted just before the copy, after any step that does not need the name.
    bool replacesExisting = false;
    // Deleting the destination took the source's last name: the two paths named one file (through
    // a FUSE or network mount of the same folder), and the copy now holds its only data.
    bool sameFileNamedTwice = false;
    std::vector<RunNote> notes{};  // what may flatter the number, found before the copy
};

// What failed, for a run whose copy failed: the step and its errno.
struct Failure {
    CopyStep step = CopyStep::None;
    int error = 0;
};

struct Preparation {
    std::optional<TransferRequest> request;  // set when the run goes on to the measurement
    Outcome outcome = Outcome::Copied;       // how the run ended, when it ended here
    TransferEnds ends;                       // what was opened, also for a run that ended here
    Failure failure;                         // where the source could not be opened
};

struct Measurement {
    CopyResult copy;
    double seconds = 0;                  // from the clock's two readings, as the window shows it
    std::chrono::nanoseconds elapsed{};  // the same span at the steady clock's full resolution
    std::vector<TracePoint> course;      // bytes on the drive over the seconds since the copy began
};

// Each side of the copy alone, measured before it (RunChoices::eachSideAlone).
struct SidesAlone {
    Measurement reading, writing;
};

struct RunChoices {
    bool eachSideAlone = false;  // measure reading alone and writing alone before the copy
};

struct RunResult {
    Outcome outcome = Outcome::Copied;
    std::optional<Measurement> measurement{};  // set when the run reached the copy
    std::optional<SidesAlone> sides{};         // set when asked for and the run reached the copy
    TransferEnds ends{};                       // for the next run of a repeated measurement
    bool sameFileNamedTwice = false;           // see TransferRequest
    Failure failure{};                         // for Outcome::CopyFailed
    std::vector<RunNote> notes{};              // see TransferRequest; said with the results, never as a box
};

// `held`: the ends of an earlier run of the same paths, used instead of opening them again.
// `deleteNow`: an existing destination the user agreed to replace is deleted here; else the
// request says so, and runTransfer deletes it after the steps that come before the copy.
Preparation prepareTransfer(MainWindowState& window, FileSystem& files, double& sourceFileSize,
                            const TransferEnds& held = {}, bool deleteNow = true);
Measurement measureTransfer(FileSystem& files, Clock& clock, const TransferRequest& request,
                            const CopyControl& control);
// Each side alone, timed as the copy is and from a cold source: the source read into nowhere, and
// as many bytes as it holds written into the destination's folder, into a file that is let go.
// The data to write is made before the clock starts. Their `copy` says how far each got.
Measurement measureReadingAlone(FileSystem& files, Clock& clock, const TransferRequest& request,
                                const CopyControl& control);
Measurement measureWritingAlone(FileSystem& files, Clock& clock, const TransferRequest& request,
                                const CopyControl& control);
// The size shown is corrected to the bytes the copy moved where they differ (the source grew or
// shrank after it was looked at): the rate is always that of what was copied.
Outcome reportTransfer(MainWindowState& window, const Measurement& measurement, double& sourceFileSize);

// The steps a run can have, for a front end that says which one is under way.
enum class RunStep { ReadingAlone, WritingAlone, Copy, Verify };

// How a front end runs the measurement: here and now by default; the window runs it on a worker
// and keeps its event loop going meanwhile, the terminal redraws a progress line. The runner
// supplies the stop request and the progress sink.
class MeasureRunner {
public:
    using Step = std::function<Measurement(const CopyControl&)>;
    virtual ~MeasureRunner() = default;
    virtual Measurement run(const Step& measure, RunStep) { return measure(CopyControl{}); }
};

// With each side alone asked for, the runner runs those two steps before the copy, after the
// question and before an existing destination is deleted (writing alone never touches the name):
// a stop during either ends the run as Stopped with the old file still there; one that failed
// says so in its `copy`, and the copy goes on.
RunResult runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize,
                      MeasureRunner& runner, const TransferEnds& held = {}, const RunChoices& choices = {});
RunResult runTransfer(MainWindowState& window, FileSystem& files, Clock& clock, double& sourceFileSize);

}  // namespace measure
