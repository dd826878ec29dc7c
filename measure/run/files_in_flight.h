#pragma once
// How a folder's files are copied: several in flight at once, or one at a time as other copiers
// copy them, because the user asked so or because a drive at either end loses by seeking between
// files in flight. A file's run has none.
#include "measure/copy/tree_copy.h"
#include "measure/drive/drive_end.h"

namespace measure {

struct FilesInFlight {
    enum class Why {
        Default,     // several, as the program copies a folder
        Asked,       // one at a time, asked for (--one-at-a-time, the window's check box)
        Rotational,  // one at a time, for a spinning disk at either end
    };
    unsigned count = kDefaultInFlight;
    Why why = Why::Default;

    bool oneAtATime() const { return count == 1; }
    bool operator==(const FilesInFlight&) const = default;
};

// A disk that loses by seeking between files in flight. A virtual machine's virtio disk says
// rotational unless its host was told otherwise, whatever lies under it: its flag is no answer,
// and such a disk is taken as the others of unknown kind are, with files in flight.
bool rotational(const DriveEnd& end);

// One at a time where asked for, else where either end spins (an end not looked up spins not),
// else the default.
FilesInFlight filesInFlightFor(bool oneAtATime, const DriveEnd* source, const DriveEnd* destination);

}  // namespace measure
