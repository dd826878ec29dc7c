#pragma once
// One timed step of a run (the copy, or a side alone), and the seam through which a front end
// runs each step: here and now, or on the task's thread with a stop request and a recorder.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "measure/copy/copy_control.h"
#include "measure/copy/copy_result.h"
#include "measure/course/rate.h"
#include "measure/course/course_point.h"

namespace measure {

struct Measurement {
    CopyResult copy{};
    double seconds = 0;                  // from the clock's two readings, as the results show it
    std::chrono::nanoseconds elapsed{};  // the same span at the steady clock's full resolution
    std::vector<CoursePoint> course{};   // bytes on the drive over the seconds since the copy began
};

// Each side of the copy alone, measured before it (or, asked for later, after it).
struct SidesAlone {
    Measurement reading, writing;
    bool afterCopy = false;  // measured after the copy, beside it, rather than before it
};

// The rate of a side alone that completed, at the steady clock's full resolution.
inline std::optional<double> aloneBitsPerSecond(const Measurement& side) {
    if (!side.copy.copied) return std::nullopt;
    return bitsPerSecond(double(side.copy.bytes), std::chrono::duration<double>(side.elapsed).count());
}

// The steps a run can have, for a front end that says which one is under way.
enum class RunStep { ReadingAlone, WritingAlone, Copy, Verify };

// Runs each step of a run: here and now by default. The measurement task runs them on its
// thread and supplies the stop request and the course recorder a front end reads meanwhile.
class MeasureRunner {
public:
    using Step = std::function<Measurement(const CopyControl&)>;
    virtual ~MeasureRunner() = default;
    virtual Measurement run(const Step& measure, RunStep) { return measure(CopyControl{}); }
};

}  // namespace measure
