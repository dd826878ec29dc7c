/*
 * Derives the notes that qualify a run's rate when an end lies on a network share, from what the
 * record already holds; only the machine's interface addresses are asked of the system. Both ends
 * go through the same checks, and shareOf keeps an end on no share out of them. Addresses are
 * compared in binary form, so two spellings of one address match. shareNotes needs the record's
 * drives and course analysis filled in first, readBackNotes its read-back.
 */
#include "measure/run/share_notes.h"

#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// An address in its binary form: 4 bytes for IPv4, 16 for IPv6; empty for a text that is none.
std::string binaryOf(const std::string& address) {
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), 4);
    // A link-local address may name its interface ("fe80::1%eth0"): the address is before it.
    const std::string bare = address.substr(0, address.find('%'));
    // Without a '%', find gives npos and substr keeps the whole text.
    if (::inet_pton(AF_INET6, bare.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), 16);
    return {};
}

// The pointer leads into the caller's record and is good only as long as that stands unchanged.
const ShareFacts* shareOf(const std::optional<DriveEnd>& end) {
    return end && end->kind == EndKind::Network && end->share ? &*end->share : nullptr;
}

void noteEnd(std::vector<RunNote>& notes, const std::optional<DriveEnd>& end, const char* which,
             const std::function<bool(const std::string&)>& thisMachine) {
    const ShareFacts* share = shareOf(end);
    if (!share) return;
    // The text dereferences `cache`, so cachesReads must hold only for a share that has one.
    if (cachesReads(*share))
        notes.push_back({"share_client_cache", std::string(messages::kShareStart) + which +
                                                   messages::kShareClientCache + *share->cache +
                                                   messages::kShareClientCacheEnd});
    // Loopback is tested first, so it counts whatever `thisMachine` answers.
    if (share->address && (isLoopback(*share->address) || thisMachine(*share->address)))
        notes.push_back({"share_on_this_machine", std::string(messages::kShareStart) + which +
                                                      messages::kShareOnThisMachine + *share->address +
                                                      messages::kShareOnThisMachineEnd});
}

}  // namespace

bool isLoopback(const std::string& address) {
    const std::string bytes = binaryOf(address);
    static const std::string loopback6(15, '\0');
    // Built in two parts because a literal starting with NUL bytes would convert to an empty
    // string.
    static const std::string mapped = std::string(10, '\0') + "\xff\xff";
    if (bytes.size() == 4) return bytes[0] == 127;
    if (bytes.size() != 16) return false;
    if (bytes.compare(0, 15, loopback6) == 0 && bytes[15] == 1) return true;
    return bytes.compare(0, 12, mapped) == 0 && bytes[12] == 127;
}

bool isThisMachinesAddress(const std::string& address) {
    if (isLoopback(address)) return true;
    const std::string wanted = binaryOf(address);
    // A text that is no numeric address, such as a host name, ends here before the interfaces are
    // listed.
    if (wanted.empty()) return false;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    // Frees the list on every return below, the early match included.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> held(list, &::freeifaddrs);
    for (const ifaddrs* at = list; at; at = at->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here.
        if (!at->ifa_addr) continue;
        std::string mine;
        if (at->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
            mine.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
        } else if (at->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(at->ifa_addr);
            mine.assign(reinterpret_cast<const char*>(&in->sin6_addr), 16);
        }
        // Other address families leave `mine` empty and are passed over.
        if (!mine.empty() && mine == wanted) return true;
    }
    return false;
}

std::vector<RunNote> shareNotes(const RunRecord& record, const std::function<bool(const std::string&)>& thisMachine) {
    std::vector<RunNote> notes;
    noteEnd(notes, record.sourceDrive, messages::kSourceEnd, thisMachine);
    noteEnd(notes, record.destinationDrive, messages::kDestinationEnd, thisMachine);
    // A stall before the first byte reached the server: an NFS server refuses writes for its
    // grace period after it starts, and the client waits it out.
    if (record.destinationDrive && isNfs(record.destinationDrive->fileSystem) && record.measurement)
        for (const Stall& stall : record.analysis.stalls)
            if (stall.atBytes == 0) {
                notes.push_back({"nfs_first_write_waited",
                                 messages::kNfsFirstWrite + timeText(stall.seconds()) + messages::kNfsFirstWriteEnd});
                // One note is enough, however many stalls began at zero bytes.
                break;
            }
    return notes;
}

std::vector<RunNote> readBackNotes(const RunRecord& record) {
    const ShareFacts* share = shareOf(record.destinationDrive);
    if (!record.verified || !record.verified->read || !share || !cachesReads(*share)) return {};
    return {{"verify_from_client_cache", messages::kVerifyFromClientCache}};
}

}  // namespace measure
