#pragma once
// The loop that moves a file's data piece by piece: by the first method and, where that is
// refused, by the next, each reading on from what has been written. The copy runs it into the
// file it makes, the measurement of reading alone into nowhere.
#include <cstdint>

#include "measure/copy/copy_control.h"
#include "measure/copy/copy_options.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/write_back.h"

namespace measure {

// Moves `total` bytes from `in`, from its current offset, to `out`. Every byte written counts in
// result.bytes and every method given up in result.fallbacks; result.method is the one that
// moved the last. `writeBack`, where given, hands each full window to the drive and reports the
// progress; without it, progress is what was moved, window by window. False with the step and
// errno in the result.
bool moveData(int in, int out, std::uint64_t total, const CopyControl& control, const CopyOptions& options,
              WindowedWriteBack* writeBack, CopyResult& result);

}  // namespace measure
