#pragma once
// Where the history lives, and finding its file safely: its folder reached without a link
// another user could have put on the way (measure/copy/path_walk.h), made 0700 where missing,
// the file 0600, never a link nor anything but a file at its name or its side files' names, nor
// in a folder of another user (a user's home that root reaches under sudo).
#include <optional>
#include <string>
#include <variant>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

// $STATE_DIRECTORY/history.sqlite3 under systemd with a state directory; else
// $XDG_STATE_HOME/transfer-speed/history.sqlite3; else ~/.local/state/transfer-speed/history.sqlite3.
// Nothing where no home can be found.
std::optional<std::string> defaultHistoryPath();

// The history's file, found: the path for SQLite to open, and the empty file this run made, if
// it made one, removed again where the history is not kept.
class HistoryFile {
public:
    // `name` in the held `folder`; `path` the two joined.
    HistoryFile(UniqueFd folder, std::string path, std::string name);
    HistoryFile(HistoryFile&& other) noexcept;
    HistoryFile& operator=(HistoryFile&&) = delete;
    // Removes the file this run made unless kept, while it is still the empty file made here.
    ~HistoryFile();

    // With no link left in it: SQLite, opening it with SQLITE_OPEN_NOFOLLOW, finds none.
    const std::string& path() const { return path_; }
    // Nothing was written beside the file since its last writer closed it.
    bool walEmpty() const;
    // The history is in use: the file this run made stays.
    void keep() { made_.reset(); }

private:
    friend std::variant<HistoryFile, std::string> prepareHistoryFile(const std::string& path);
    struct Made {
        dev_t device;
        ino_t inode;
    };
    UniqueFd folder_;
    std::string name_, path_;
    std::optional<Made> made_;
};

// Readies `path` to be opened as the history, making its missing folders, and the file empty
// where missing (an empty history, as SQLite takes it); or what stands in the way, as the user
// reads it.
std::variant<HistoryFile, std::string> prepareHistoryFile(const std::string& path);
// The same checks, making nothing: for reading a history that is there.
std::variant<HistoryFile, std::string> findHistoryFile(const std::string& path);

}  // namespace measure
