#pragma once
// A thin owner of an SQLite connection and its statements: closed and finalized however they
// are left, each failure as the library's own message.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace measure::sqlite {

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);  // throws std::runtime_error with SQLite's message
    Statement(Statement&&) noexcept = default;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, const std::string& value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bindBlob(int index, const std::vector<unsigned char>& bytes);
    // True while there is a row; false once done. Throws on failure (SQLITE_BUSY past the timeout too).
    bool step();
    // Ready to step again, with its bindings kept.
    void reset();
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL: what the row holds,
    // which SQLite's column types do not enforce.
    int type(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::vector<unsigned char> blob(int column) const;

private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement_;
};

class Database {
public:
    enum class Access {
        Write,      // the file made where missing
        Read,       // an existing file, never written to
        Unchanged,  // read as a file that nothing writes meanwhile: no lock, no side file at all
    };
    // Opens the file, never through a link anywhere in its path; throws on failure.
    explicit Database(const std::string& path, Access access = Access::Write);
    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;

    void execute(const std::string& sql);
    Statement prepare(const std::string& sql) { return Statement(db_.get(), sql); }
    std::int64_t lastInsertId() const;
    int changes() const;
    // The last failure's code, SQLite's extended one.
    int lastError() const;
    sqlite3* handle() const { return db_.get(); }

private:
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
};

}  // namespace measure::sqlite
