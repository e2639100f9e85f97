// Thin RAII layer over the back office's storage: one connection, prepared statements with bound
// parameters only. Two engines stand behind it: SQLite (a file per company database, the default) and
// PostgreSQL (libpq; a schema per company database). Statements are written once with `?` placeholders
// in the SQL both engines agree on; the few that differ are chosen by `dialect()`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace movira {

class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string &what, std::string sqlstate = {})
        : std::runtime_error(what), m_sqlstate(std::move(sqlstate))
    {
    }
    // PostgreSQL's five-character SQLSTATE of the failure, empty when unknown (always on SQLite).
    const std::string &sqlstate() const { return m_sqlstate; }
    // A conflict with a concurrent transaction (serialisation failure, deadlock): trying again may pass.
    bool isConflict() const { return m_sqlstate == "40001" || m_sqlstate == "40P01"; }

private:
    std::string m_sqlstate;
};

enum class Dialect { Sqlite, Postgres };

class Statement;

namespace detail {
class StatementImpl {
public:
    virtual ~StatementImpl() = default;
    virtual void bindInt(int index, int64_t value) = 0;
    virtual void bindText(int index, std::string_view text) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual int64_t getInt(int col) const = 0;
    virtual std::string getText(int col) const = 0;
    virtual bool isNull(int col) const = 0;
};

class DbImpl {
public:
    virtual ~DbImpl() = default;
    virtual Dialect dialect() const = 0;
    virtual void exec(const char *sql) = 0;
    virtual std::unique_ptr<StatementImpl> prepare(std::string_view sql) = 0;
    virtual int64_t lastInsertId() const = 0;
    virtual int changes() const = 0;
    virtual void begin(bool write) = 0;
    // False once the connection is known to be unusable (the database server went away).
    virtual bool usable() const { return true; }
};
} // namespace detail

class Db {
public:
    // Opens (or creates when `create` is set) a SQLite file; WAL journal, full synchronous commits.
    Db(const std::string &path, bool create);
    // A PostgreSQL connection (libpq connection string or postgresql:// URL) whose statements see the
    // tables of `schema` (a checked company database name, or empty for the server's default path).
    static std::unique_ptr<Db> connectPostgres(const std::string &conninfo, const std::string &schema);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    Dialect dialect() const { return m_impl->dialect(); }
    bool isPostgres() const { return dialect() == Dialect::Postgres; }
    void exec(const char *sql); // fixed SQL only, never built from input
    Statement prepare(std::string_view sql);
    int64_t lastInsertId() const; // SQLite only; statements that need the new key use RETURNING
    int changes() const;
    bool usable() const { return m_impl->usable(); }

    // Row locks a writing command takes on what its checks read, so that a concurrent command on the
    // same rows waits instead of acting on what was read before. SQLite writers are serialised already.
    const char *forUpdate() const { return isPostgres() ? " FOR UPDATE" : ""; }
    const char *forShare() const { return isPostgres() ? " FOR SHARE" : ""; }

private:
    friend class Transaction;
    explicit Db(std::unique_ptr<detail::DbImpl> impl) : m_impl(std::move(impl)) {}
    std::unique_ptr<detail::DbImpl> m_impl;
};

// Transaction that rolls back unless committed. On SQLite writers begin IMMEDIATE, so they never
// deadlock on upgrade; readers begin DEFERRED, which gives every statement of a command the same
// snapshot. On PostgreSQL writers run READ COMMITTED and lock the rows they depend on; readers run
// REPEATABLE READ READ ONLY, one snapshot for the whole command.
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
    explicit Statement(std::unique_ptr<detail::StatementImpl> impl) : m_impl(std::move(impl)) {}
    ~Statement();
    Statement(Statement &&other) noexcept = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    // Binding by 1-based position.
    Statement &bind(int index, int64_t value)
    {
        m_impl->bindInt(index, value);
        return *this;
    }
    Statement &bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement &bind(int index, std::string_view text)
    {
        m_impl->bindText(index, text);
        return *this;
    }
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bindNull(int index)
    {
        m_impl->bindNull(index);
        return *this;
    }
    Statement &bind(int index, const std::optional<int64_t> &value);

    bool step() { return m_impl->step(); } // true while a row is available
    void run();                             // step to completion, for statements without rows
    void reset() { m_impl->reset(); }

    int64_t getInt(int col) const { return m_impl->getInt(col); }
    std::string getText(int col) const { return m_impl->getText(col); }
    bool isNull(int col) const { return m_impl->isNull(col); }

private:
    std::unique_ptr<detail::StatementImpl> m_impl;
};

// A database name as a double-quoted SQL identifier (names are checked before they get here; quotes
// are doubled all the same).
std::string quoteIdent(std::string_view name);

} // namespace movira
