/*
 * Turns the mount table's entry for an NFS, SMB or sshfs mount into facts about the share, and
 * words those facts as one line. shareFactsOf turns other types away, merges the entry's two
 * option lists into one map, splits the source by the form its type uses and then looks single
 * options up in the map. shareText and cachesReads work from the finished ShareFacts, so they need
 * no mount entry. Nothing is kept between calls, and a number that is missing or malformed leaves
 * its field empty.
 */
#include "measure/drive/network_share.h"

#include <charconv>
#include <map>
#include <sstream>

#include <arpa/inet.h>

namespace measure {
namespace {

bool isSmb(const std::string& type) { return type == "cifs" || type == "smb3" || type == "smbfs"; }
bool isSshfs(const std::string& type) { return type == "fuse.sshfs"; }

// The mount's own options, then its file system's: a name both give takes the latter's value. A
// flag without a value ("sync") maps to "".
std::map<std::string, std::string> optionsOf(const MountEntry& mount) {
    std::map<std::string, std::string> options;
    for (const std::string* list : {&mount.options, &mount.superOptions}) {
        std::istringstream in(*list);
        for (std::string option; std::getline(in, option, ',');) {
            // Split at the first '=', so a value may hold more of them: "a=b=c" gives "a" the
            // value "b=c".
            const std::size_t equals = option.find('=');
            if (equals == std::string::npos)
                options[option] = "";
            else
                options[option.substr(0, equals)] = option.substr(equals + 1);
        }
    }
    return options;
}

std::optional<std::uint64_t> numberIn(const std::map<std::string, std::string>& options, const char* name) {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    const std::string& text = found->second;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "64k" stops before its end, an empty value or one past
    // 64 bits gives an error, and each of these yields nothing instead of a wrong size.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> protocolIn(const std::string& type, const std::map<std::string, std::string>& options) {
    const auto version = options.find("vers");
    const std::string name = isNfs(type) ? "NFS" : "SMB";
    // The option goes before the type, being the finer of the two: nfs4 with vers=4.2 gives "NFS
    // 4.2", without it "NFS 4". Plain nfs or cifs without it gives nothing.
    if (version != options.end() && !version->second.empty()) return name + " " + version->second;
    if (type == "nfs4") return std::string("NFS 4");
    if (type == "smb3") return std::string("SMB 3");
    return std::nullopt;
}

// "host", "[fe80::1]" before a ':', and what follows it; a "user@" before the host dropped (an
// '@' in the path is the path's).
void splitAtColon(const std::string& source, ShareFacts& facts) {
    const std::size_t host = source.find_first_of(":["), at = source.find('@');
    // "me@nas:/srv" has its '@' at 2 and its ':' at 6, so "me@" goes; in "nas:/a@b" the ':' comes
    // first and the source stays whole.
    std::string rest = at < host ? source.substr(at + 1) : source;
    // Brackets are handled first, since the split at the first ':' below would cut "fe80::1" after
    // "fe80". "[fe80::1]:/srv" gives "fe80::1" and "/srv".
    if (rest.rfind('[', 0) == 0 && rest.find(']') != std::string::npos) {
        const std::size_t close = rest.find(']');
        facts.server = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
        facts.share = rest.rfind(':', 0) == 0 ? rest.substr(1) : rest;
        return;
    }
    const std::size_t colon = rest.find(':');
    facts.server = rest.substr(0, colon);
    facts.share = colon == std::string::npos ? "" : rest.substr(colon + 1);
}

// "//server/share/folder": the server, then the share with whatever folder of it was mounted.
void splitUnc(const std::string& source, ShareFacts& facts) {
    std::string rest = source;
    while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.erase(0, 1);
    const std::size_t slash = rest.find_first_of("/\\");
    facts.server = rest.substr(0, slash);
    facts.share = slash == std::string::npos ? "" : rest.substr(slash + 1);
}

bool isAddress(const std::string& text) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// 1048576 as "1 MiB", 65536 as "64 KiB": the sizes a mount takes are whole binary multiples.
std::string bufferText(std::uint64_t bytes) {
    // Zero divides evenly by anything and would read "0 MiB", so it falls through to "0 B".
    // 1572864 is no whole MiB and gives "1536 KiB".
    if (bytes != 0 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes != 0 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " B";
}

}  // namespace

bool isNfs(const std::string& type) { return type == "nfs" || type == "nfs4"; }

// sshfs is not counted here though shareFactsOf accepts it, so false does not mean that a mount
// has no facts.
bool isNetworkFileSystem(const std::string& type) { return isNfs(type) || isSmb(type); }

std::optional<ShareFacts> shareFactsOf(const MountEntry& mount) {
    const std::string& type = mount.type;
    if (!isNetworkFileSystem(type) && !isSshfs(type)) return std::nullopt;
    const std::map<std::string, std::string> options = optionsOf(mount);
    ShareFacts facts;
    if (isSmb(type))
        splitUnc(mount.source, facts);
    else
        splitAtColon(mount.source, facts);
    // No name is looked up: a host name without addr= leaves the address empty.
    if (const auto addr = options.find("addr"); addr != options.end() && !addr->second.empty())
        facts.address = addr->second;
    else if (isAddress(facts.server))
        facts.address = facts.server;
    if (isSshfs(type)) return facts;  // its options are FUSE's, not the server's
    facts.protocol = protocolIn(type, options);
    if (isSmb(type))
        if (const auto cache = options.find("cache"); cache != options.end() && cache->second != "strict")
            facts.cache = cache->second;
    facts.rsize = numberIn(options, "rsize");
    facts.wsize = numberIn(options, "wsize");
    if (const std::optional<std::uint64_t> connections = numberIn(options, "nconnect"); connections && *connections > 1)
        facts.nconnect = unsigned(*connections);
    facts.sync = options.count("sync") > 0;
    return facts;
}

std::string shareText(const ShareFacts& facts, const std::string& fileSystem) {
    const bool smb = isSmb(fileSystem);
    // splitAtColon took the brackets off; without them the address's own colons would run into the
    // one before the path.
    const std::string server = facts.server.find(':') != std::string::npos ? "[" + facts.server + "]" : facts.server;
    std::string text = smb ? "//" + server + "/" + facts.share : server + ":" + facts.share;
    std::string how = facts.protocol                      ? *facts.protocol
                      : fileSystem.rfind("fuse.", 0) == 0 ? fileSystem.substr(5)
                                                          : fileSystem;
    const auto add = [&how](const std::string& part) { how += (how.empty() ? "" : ", ") + part; };
    if (facts.cache) add("cache=" + *facts.cache);
    if (facts.rsize) add("rsize " + bufferText(*facts.rsize));
    if (facts.wsize) add("wsize " + bufferText(*facts.wsize));
    if (facts.nconnect) add("nconnect " + std::to_string(*facts.nconnect));
    if (facts.sync) add("sync");
    return how.empty() ? text : text + " (" + how + ")";
}

bool cachesReads(const ShareFacts& facts) {
    // An empty optional equals no text, so strict, which shareFactsOf leaves out, and an absent
    // cache= both give false.
    return facts.cache == "loose" || facts.cache == "ro" || facts.cache == "rw";
}

}  // namespace measure
