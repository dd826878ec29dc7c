#pragma once
// Damages a real history file as a bad sector or a torn write would: the page of its index of
// runs by drives overwritten, the table and the file's header left whole, so that the file opens
// and every look-up or insert through the index fails as SQLite finds the damage.
#include <cstdint>
#include <fstream>
#include <string>

#include "measure/history/sqlite_db.h"

namespace testsupport {

inline void damageIndexPage(const std::string& path) {
    std::int64_t page = 0, pageSize = 0;
    {
        measure::sqlite::Database db(path);
        measure::sqlite::Statement root =
            db.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'runs_by_drives'");
        if (root.step()) page = root.integer(0);
        measure::sqlite::Statement size = db.prepare("PRAGMA page_size");
        if (size.step()) pageSize = size.integer(0);
    }  // closed: the write-ahead log is folded back into the file
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    file << std::string(std::size_t(pageSize), '\x5a');
}

}  // namespace testsupport
