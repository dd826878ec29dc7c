#pragma once
// Each side of a copy measured on its own, to tell which of them limits it: the source read from
// its drive into nowhere, with the copy's calls and pieces; and as many bytes as the source
// holds written into the destination's folder, with the copy's windowed write-back and final
// flush, into a file that never gets a name.
#include <cstdint>

#include "measure/copy/copy_control.h"
#include "measure/copy/copy_options.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/destination.h"
#include "measure/copy/incompressible_data.h"
#include "measure/copy/source.h"

namespace measure {

// The held source, from its start, into /dev/null. result.bytes is what was read.
CopyResult readAlone(const Source& source, const CopyControl& control = {}, const CopyOptions& options = {});

// `bytes` of the data into an unnamed file in the destination's folder (or, where the folder
// cannot hold one, under the copy's hidden temporary name), flushed to the drive, then let go:
// nothing is left in the folder however it ends, and the destination's name is never looked at.
// result.bytes is what was written, result.onDrive what is known to be on the drive.
CopyResult writeAlone(const Destination& destination, std::uint64_t bytes, IncompressibleData& data,
                      const CopyControl& control = {}, const CopyOptions& options = {});

}  // namespace measure
