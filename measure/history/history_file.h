#pragma once
// Where the history lives, and making its file safely: its folder made 0700 where missing, the
// file 0600, never written through a link at its name, nor into a folder of another user (a
// user's home that root reaches under sudo).
#include <optional>
#include <string>

namespace measure {

// $STATE_DIRECTORY/history.sqlite3 under systemd with a state directory; else
// $XDG_STATE_HOME/transfer-speed/history.sqlite3; else ~/.local/state/transfer-speed/history.sqlite3.
// Nothing where no home can be found.
std::optional<std::string> defaultHistoryPath();

// Readies `path` to be opened as the history: what stands in the way, as the user reads it, or
// nothing. A missing file is made empty (an empty history, as SQLite takes it).
std::optional<std::string> prepareHistoryFile(const std::string& path);

}  // namespace measure
