// SQLite side of the storage layer: errors become exceptions, text is bound, never spliced into SQL.
#include "server/Db.h"

#include <sqlite3.h>

namespace movira {

namespace {

// Takes the text from the connection's latest failed call, so call it before any other SQLite call
// on the same handle. Being noreturn, it lets step() end without a final return.
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "sem conexão"));
}

class SqliteStatement final : public detail::StatementImpl {
public:
    SqliteStatement(sqlite3 *db, std::string_view sql) : m_db(db)
    {
        // The length is passed along, so the view needs no terminating zero. A failed prepare
        // leaves m_stmt null, so throwing from the constructor leaks no statement.
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail(db, "Erro ao preparar consulta");
    }
    ~SqliteStatement() override
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
    }

    void bindInt(int index, int64_t value) override
    {
        if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            fail(m_db, "Erro ao vincular parâmetro");
    }
    void bindText(int index, std::string_view text) override
    {
        // SQLITE_TRANSIENT makes SQLite copy the text before returning, so callers may bind
        // temporaries such as a std::to_string result.
        if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            fail(m_db, "Erro ao vincular parâmetro");
    }
    void bindNull(int index) override
    {
        if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
            fail(m_db, "Erro ao vincular parâmetro");
    }
    bool step() override
    {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Every other code lands here, including SQLITE_BUSY once the busy timeout has run out.
        fail(m_db, "Erro ao executar consulta");
    }
    void reset() override
    {
        sqlite3_reset(m_stmt);
        // sqlite3_reset alone keeps the old values. Clearing them turns a parameter that is not
        // bound again into NULL instead of the previous row's value.
        sqlite3_clear_bindings(m_stmt);
    }
    int64_t getInt(int col) const override { return sqlite3_column_int64(m_stmt, col); }
    std::string getText(int col) const override
    {
        // Must run before sqlite3_column_bytes, because it may convert the value and so change its
        // length. SQL NULL comes back as an empty string; only isNull tells the two apart.
        const unsigned char *p = sqlite3_column_text(m_stmt, col);
        if (!p)
            return {};
        return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)));
    }
    bool isNull(int col) const override { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteDb final : public detail::DbImpl {
public:
    SqliteDb(const std::string &path, bool create)
    {
        // NOMUTEX drops SQLite's lock on the connection, so two threads must not use one
        // connection at the same time.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (create)
            flags |= SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed. The text is copied first because closing frees it.
            std::string msg = m_db ? sqlite3_errmsg(m_db) : "falha ao abrir";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError("Erro ao abrir banco de dados: " + msg);
        }
        // Waits up to ten seconds for a lock. It comes first so that the switch to WAL below waits
        // too.
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=WAL");
        // Every commit reaches the disk before the reply that reports it.
        exec("PRAGMA synchronous=FULL");
        // SQLite keeps this setting per connection, so each new one has to turn it on.
        exec("PRAGMA foreign_keys=ON");
    }
    ~SqliteDb() override
    {
        // The v2 close waits for statements not yet finalised, so a Statement may outlive its Db.
        if (m_db)
            sqlite3_close_v2(m_db);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    void exec(const char *sql) override
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "erro";
            sqlite3_free(err);
            throw DbError("Erro de banco de dados: " + msg);
        }
    }
    std::unique_ptr<detail::StatementImpl> prepare(std::string_view sql) override
    {
        return std::make_unique<SqliteStatement>(m_db, sql);
    }
    int64_t lastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }
    int changes() const override { return sqlite3_changes(m_db); }
    void begin(bool write) override { exec(write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"); }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

Db::Db(const std::string &path, bool create) : m_impl(std::make_unique<SqliteDb>(path, create)) {}
Db::~Db() = default;

void Db::exec(const char *sql) { m_impl->exec(sql); }
Statement Db::prepare(std::string_view sql) { return Statement(m_impl->prepare(sql)); }
int64_t Db::lastInsertId() const { return m_impl->lastInsertId(); }
int Db::changes() const { return m_impl->changes(); }

Transaction::Transaction(Db &db, Mode mode) : m_db(db) { m_db.m_impl->begin(mode == Mode::Write); }

Transaction::~Transaction()
{
    // Destructors must not throw, so a failing ROLLBACK is swallowed; SQLite may already have
    // rolled back by itself after an error.
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds: if it throws, the destructor still rolls back.
    m_done = true;
}

Statement::~Statement() = default;

Statement &Statement::bind(int index, const std::optional<int64_t> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

void Statement::run()
{
    while (step()) {
    }
}

std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        // For example, a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace movira
