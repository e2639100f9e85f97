// Thin RAII layer over SQLite: one connection, prepared statements with bound parameters only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace movira {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement;

class Db {
public:
    // Opens (or creates when `create` is set) the file; WAL journal, full synchronous commits.
    Db(const std::string &path, bool create);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    void exec(const char *sql); // fixed SQL only, never built from input
    Statement prepare(std::string_view sql);
    int64_t lastInsertId() const;
    int changes() const;
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// Transaction that rolls back unless committed. Writers begin IMMEDIATE, so they never deadlock on
// upgrade; readers begin DEFERRED, which gives every statement of a command the same snapshot.
class Transaction {
public:
    enum class Mode { Write, Read };
    explicit Transaction(Db &db, Mode mode = Mode::Write);
    ~Transaction();
    void commit();

private:
    Db &m_db;
    bool m_done = false;
};

class Statement {
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    // Binding by 1-based position.
    Statement &bind(int index, int64_t value);
    Statement &bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bindNull(int index);
    Statement &bind(int index, const std::optional<int64_t> &value);

    bool step(); // true while a row is available
    void run();  // step to completion, for statements without rows
    void reset();

    int64_t getInt(int col) const;
    std::string getText(int col) const;
    bool isNull(int col) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace movira
