#pragma once
// What a share says of a run's number beyond being on a network: a client cache that may answer
// reads, a server that is this very machine, and an NFS destination whose first write waited.
#include <functional>
#include <string>
#include <vector>

#include "measure/run/run_record.h"

namespace measure {

// 127.0.0.0/8, ::1 and ::ffff:127.x.x.x.
bool isLoopback(const std::string& address);
// A loopback address, or one of this machine's interfaces' (getifaddrs).
bool isThisMachinesAddress(const std::string& address);

// "share_client_cache" for each end on a share whose client may serve reads from its own cache,
// "share_on_this_machine" for each end whose server's address `thisMachine` owns, and
// "nfs_first_write_waited" for an NFS destination whose copy stalled before a byte reached it.
std::vector<RunNote> shareNotes(const RunRecord& record,
                                const std::function<bool(const std::string&)>& thisMachine = isThisMachinesAddress);

// After the read-back: "verify_from_client_cache" where the destination's client may have
// answered it from its cache.
std::vector<RunNote> readBackNotes(const RunRecord& record);

}  // namespace measure
