/*
 * Turns SQLite's C calls into two owning types whose failed opens, compiles, binds and steps end
 * as a std::runtime_error. A Database opens the connection; a Statement compiles SQL on it, takes
 * its bindings, is stepped, and hands out the columns of the current row. Both use the same
 * connection, and the failure text comes from the error state it holds, so that text must be built
 * before another call changes the state. Parameters count from 1 and columns from 0, and a column
 * is read only after step() has returned true.
 */
#include "measure/history/sqlite_db.h"

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include <sqlite3.h>

#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure::sqlite {
namespace {

// What SQLite failed with, in the program's words: the system's error under it, where a failure
// of the file's own has one; otherwise what the failure is of the history.
std::string failureText(sqlite3* db) {
    // SQLite leaves the handle null when it could not allocate the connection itself.
    if (!db) return errorReason(ENOMEM);
    // The low byte is the primary code, whatever extended detail sits above it: SQLITE_IOERR_READ,
    // 266, becomes 10, SQLITE_IOERR.
    const int code = sqlite3_errcode(db) & 0xff;
    const int system = sqlite3_system_errno(db);
    switch (code) {
    case SQLITE_IOERR: return errorReason(system ? system : EIO);
    case SQLITE_CANTOPEN: return system ? errorReason(system) : messages::kHistoryCannotOpen;
    case SQLITE_FULL: return errorReason(system ? system : ENOSPC);
    case SQLITE_NOMEM: return errorReason(ENOMEM);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return messages::kHistoryBusy;
    case SQLITE_READONLY: return messages::kHistoryReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return messages::kHistoryNotADatabase;
    case SQLITE_PERM:
    case SQLITE_AUTH: return errorReason(EPERM);
    default: return messages::kHistoryDatabaseError + std::to_string(code) + messages::kHistoryDatabaseErrorEnd;
    }
}

[[noreturn]] void fail(sqlite3* db) { throw std::runtime_error(failureText(db)); }

// `path` as an SQLite URI (file:), for the parameters only a URI can carry.
std::string uriOf(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        // The cast to unsigned keeps bytes above 127 from being negative in isalnum and in the
        // shifts below. A space, 0x20, becomes %20; a ? or # in the name is escaped too, or it
        // would end the path early.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos)
            uri += c;
        else
            uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
    return uri;
}

}  // namespace

// Only the first statement in `sql` is compiled, since the tail pointer is passed as null.
Statement::Statement(sqlite3* db, const std::string& sql) : db_(db), statement_(nullptr, sqlite3_finalize) {
    sqlite3_stmt* made = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &made, nullptr) != SQLITE_OK) {
        sqlite3_finalize(made);
        fail(db);
    }
    statement_.reset(made);
}

Statement::~Statement() = default;

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) fail(db_);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (sqlite3_bind_double(statement_.get(), index, value) != SQLITE_OK) fail(db_);
    return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so `value` may be gone before step()
    // runs.
    if (sqlite3_bind_text(statement_.get(), index, value.data(), int(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
    if ((value ? sqlite3_bind_double(statement_.get(), index, *value) : sqlite3_bind_null(statement_.get(), index)) !=
        SQLITE_OK)
        fail(db_);
    return *this;
}

Statement& Statement::bindBlob(int index, const std::vector<unsigned char>& bytes) {
    // An empty vector's data may be null, which SQLite takes as NULL: an empty blob is a blob.
    const int status =
        bytes.empty() ? sqlite3_bind_zeroblob(statement_.get(), index, 0)
                      : sqlite3_bind_blob(statement_.get(), index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    if (status != SQLITE_OK) fail(db_);
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(statement_.get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // fail never returns, so this branch needs no value.
    default: fail(db_);
    }
}

// The status is ignored: sqlite3_reset repeats the failure of the last step, which step() has
// already thrown.
void Statement::reset() { sqlite3_reset(statement_.get()); }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
double Statement::real(int column) const { return sqlite3_column_double(statement_.get(), column); }

std::optional<double> Statement::optionalReal(int column) const {
    // integer() and real() read NULL as 0, so the type is asked first to tell a missing value from
    // a stored zero.
    if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
    return real(column);
}

int Statement::type(int column) const { return sqlite3_column_type(statement_.get(), column); }

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
    return integer(column);
}

std::string Statement::text(int column) const {
    // The text is fetched before its length, because the fetch may convert the value and change
    // its byte count. Taking the length from SQLite keeps any zero bytes inside the text.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               std::size_t(sqlite3_column_bytes(statement_.get(), column)))
                 : std::string();
}

std::vector<unsigned char> Statement::blob(int column) const {
    // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty vector; type() tells them apart.
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_.get(), column));
    return bytes ? std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(statement_.get(), column))
                 : std::vector<unsigned char>();
}

// sqlite3_close_v2 puts off the real close until the last statement is finalized, so a Statement
// may be destroyed after its Database.
Database::Database(const std::string& path, Access access) : db_(nullptr, sqlite3_close_v2) {
    sqlite3* opened = nullptr;
    const std::string name = access == Access::Unchanged ? uriOf(path) + "?immutable=1" : path;
    const int flags = (access == Access::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                      (access == Access::Unchanged ? SQLITE_OPEN_URI : 0);
    const int status = sqlite3_open_v2(name.c_str(), &opened, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    // A failed open usually still yields a handle, which must be closed and which carries the
    // error. It is owned before the check, and fail reads it before unwinding closes it.
    db_.reset(opened);
    if (status != SQLITE_OK) fail(opened);
}

void Database::execute(const std::string& sql) {
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_.get());
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }
int Database::changes() const { return sqlite3_changes(db_.get()); }
// Meaningful only right after a failure, before another call on the connection replaces the code.
int Database::lastError() const { return sqlite3_extended_errcode(db_.get()); }

}  // namespace measure::sqlite
