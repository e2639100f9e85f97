// PostgreSQL side of the storage layer, over libpq. Statements are written with `?` placeholders (the
// form both engines read); they reach PostgreSQL as `$n` parameters, always bound, never spliced into
// the SQL. Each distinct statement is prepared once per connection and then only executed.
#include "server/Db.h"

#include "server/Params.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace movira {

namespace {

// Runs the storage layer's statements on one PostgreSQL connection. PgDb owns the connection, and
// PgStatement keeps a statement's translated SQL, its bound values and its current result. Values
// are bound first; the first step() gets a prepared name from PgDb for the SQL and its parameter
// types, executes it and holds the whole result, and later calls only move through the rows. A
// statement must be reset before it can run again, and its PgDb must outlive it. Failed results go
// through check(), which throws DbError with the SQLSTATE.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// `?` and `?NNN` outside quoted text become `$n`, numbered as SQLite numbers them.
std::string translatePlaceholders(std::string_view sql, int &count)
{
    std::string out;
    out.reserve(sql.size() + 16);
    // The largest number used so far; a bare `?` takes the next one. `a = ? AND b = ?3 AND c = ?`
    // becomes $1, $3 and $4, with a count of 4.
    int highest = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0; // a doubled quote closes and reopens: the same text results
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        size_t j = i + 1;
        int n = 0;
        while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9')
            n = n * 10 + (sql[j++] - '0');
        if (j == i + 1)
            n = highest + 1;
        highest = std::max(highest, n);
        out += '$';
        out += std::to_string(n);
        // Stay on the last character consumed, since the loop's own increment steps past it.
        i = j - 1;
    }
    count = highest;
    return out;
}

// Discards server notices, which libpq would otherwise print on standard error, such as the one
// for DROP ... IF EXISTS when nothing exists.
void ignoreNotice(void *, const char *) {}

class PgDb;

class PgStatement final : public detail::StatementImpl {
public:
    PgStatement(PgDb &db, std::string_view sql);
    ~PgStatement() override { clearResult(); }

    void bindInt(int index, int64_t value) override
    {
        // Values travel in text format, so the integer is sent as decimal digits labelled int8.
        // slot() comes first because it throws on a bad index before m_types is touched.
        slot(index) = std::to_string(value);
        m_types[static_cast<size_t>(index - 1)] = kInt8Oid;
    }
    void bindText(int index, std::string_view text) override
    {
        // PostgreSQL text cannot hold a NUL character: such a text can be neither stored nor found.
        if (text.find('\0') != std::string_view::npos)
            throw Refusal("Texto inválido: o caractere nulo não é aceito");
        slot(index) = std::string(text);
        m_types[static_cast<size_t>(index - 1)] = kTextOid;
    }
    void bindNull(int index) override
    {
        // An empty slot is sent as NULL, and type 0 lets the server infer the parameter's type
        // from the statement.
        slot(index).reset();
        m_types[static_cast<size_t>(index - 1)] = 0;
    }
    bool step() override;
    // Clears the bindings as well as the result: a parameter that is not bound again goes out as
    // NULL in the next run.
    void reset() override
    {
        clearResult();
        for (auto &v : m_values)
            v.reset();
        for (auto &t : m_types)
            t = 0;
    }
    int64_t getInt(int col) const override
    {
        if (PQgetisnull(m_result, m_row, col))
            return 0;
        // Results arrive as text, where a boolean is "t" or "f". strtoll would read both as 0, so
        // they are recognised before it.
        const char *v = PQgetvalue(m_result, m_row, col);
        if (v[0] == 't' && v[1] == '\0')
            return 1;
        if (v[0] == 'f' && v[1] == '\0')
            return 0;
        return std::strtoll(v, nullptr, 10);
    }
    // A NULL column reads as empty text here and as 0 in getInt; only isNull tells them apart from
    // real values.
    std::string getText(int col) const override
    {
        return std::string(PQgetvalue(m_result, m_row, col), static_cast<size_t>(PQgetlength(m_result, m_row, col)));
    }
    bool isNull(int col) const override { return PQgetisnull(m_result, m_row, col) != 0; }

private:
    std::optional<std::string> &slot(int index)
    {
        if (index < 1 || index > m_count)
            throw DbError("Erro ao vincular parâmetro: posição " + std::to_string(index) + " inexistente");
        return m_values[static_cast<size_t>(index - 1)];
    }
    // Clearing m_executed is what makes the next step() run the statement again. m_rows can keep
    // its old value, because that run sets it.
    void clearResult()
    {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
        m_executed = false;
        m_row = -1;
    }

    PgDb &m_db;
    std::string m_sql;
    int m_count = 0;
    std::vector<std::optional<std::string>> m_values;
    std::vector<Oid> m_types;
    PGresult *m_result = nullptr;
    bool m_executed = false;
    int m_row = -1;
    int m_rows = 0;
};

class PgDb final : public detail::DbImpl {
public:
    PgDb(const std::string &conninfo, const std::string &schema)
    {
        m_conn = PQconnectdb(conninfo.c_str());
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            std::string msg = m_conn ? PQerrorMessage(m_conn) : "sem memória";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
                msg.pop_back();
            if (m_conn)
                PQfinish(m_conn);
            m_conn = nullptr;
            throw DbError("Erro ao conectar ao PostgreSQL: " + msg);
        }
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        if (PQsetClientEncoding(m_conn, "UTF8") != 0)
            throw DbError("Erro ao conectar ao PostgreSQL: codificação UTF8 não aceita");
        // Text is compared and ordered byte by byte, as SQLite does, whatever the server's locale.
        exec("SET standard_conforming_strings = on");
        // With an empty schema the server's default search path stays in force; otherwise
        // unqualified table names resolve in the given schema.
        if (!schema.empty())
            exec(("SET search_path TO " + quoteIdent(schema)).c_str());
    }
    ~PgDb() override
    {
        if (m_conn)
            PQfinish(m_conn);
    }

    Dialect dialect() const override { return Dialect::Postgres; }
    void exec(const char *sql) override
    {
        PGresult *r = PQexec(m_conn, sql);
        check(r, "Erro de banco de dados");
        PQclear(r);
    }
    std::unique_ptr<detail::StatementImpl> prepare(std::string_view sql) override
    {
        return std::make_unique<PgStatement>(*this, sql);
    }
    int64_t lastInsertId() const override
    {
        throw DbError("lastInsertId não existe no PostgreSQL: use RETURNING");
    }
    int changes() const override { return m_changes; }
    void begin(bool write) override
    {
        // A read transaction sees one snapshot in all its queries. A write transaction takes a new
        // snapshot for each statement, so it sees what others have committed in the meantime.
        exec(write ? "BEGIN ISOLATION LEVEL READ COMMITTED" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    bool usable() const override { return PQstatus(m_conn) == CONNECTION_OK; }

    // Throws for a failed result (and frees it).
    void check(PGresult *r, const char *what)
    {
        ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            // Holds the number of rows written, or returned for a SELECT. It is empty for commands
            // such as BEGIN, which therefore set m_changes to 0.
            const char *n = PQcmdTuples(r);
            m_changes = n && *n ? std::atoi(n) : 0;
            return;
        }
        std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn);
        // This pointer leads into the result, so the code is copied into a string before PQclear
        // frees it.
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        std::string sqlstate = state ? state : "";
        if (r)
            PQclear(r);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        throw DbError(std::string(what) + ": " + msg, sqlstate);
    }

    // The name of this connection's prepared statement for `sql` with these parameter types.
    const std::string &preparedName(const std::string &sql, const std::vector<Oid> &types)
    {
        // The types belong to the key because preparing a statement fixes them: the same SQL run
        // once with an integer and once with NULL gets two prepared names.
        std::string key = sql;
        key += '\x1f';
        for (Oid t : types)
            key += std::to_string(t) + ",";
        auto it = m_prepared.find(key);
        if (it != m_prepared.end())
            return it->second;
        // Names run m1, m2 and so on. Entries are never removed from the map, so the size plus one
        // cannot repeat a name already in use.
        std::string name = "m" + std::to_string(m_prepared.size() + 1);
        PGresult *r = PQprepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data());
        check(r, "Erro ao preparar consulta");
        PQclear(r);
        return m_prepared.emplace(std::move(key), std::move(name)).first->second;
    }
    PGconn *conn() { return m_conn; }

private:
    PGconn *m_conn = nullptr;
    int m_changes = 0;
    std::unordered_map<std::string, std::string> m_prepared;
};

PgStatement::PgStatement(PgDb &db, std::string_view sql) : m_db(db)
{
    m_sql = translatePlaceholders(sql, m_count);
    m_values.resize(static_cast<size_t>(m_count));
    m_types.resize(static_cast<size_t>(m_count), 0);
}

bool PgStatement::step()
{
    if (!m_executed) {
        const std::string &name = m_db.preparedName(m_sql, m_types);
        // Pointers into m_values, which stays unchanged during the call. An entry left null is how
        // libpq is told that the parameter is NULL.
        std::vector<const char *> values(static_cast<size_t>(m_count), nullptr);
        for (size_t i = 0; i < values.size(); ++i)
            if (m_values[i])
                values[i] = m_values[i]->c_str();
        PGresult *r = PQexecPrepared(m_db.conn(), name.c_str(), m_count, values.data(), nullptr, nullptr, 0);
        // On failure this frees the result and throws, so the members below are set only for a
        // good one and the statement still counts as not executed.
        m_db.check(r, "Erro ao executar consulta");
        m_result = r;
        m_executed = true;
        m_rows = PQntuples(r);
        m_row = 0;
        return m_row < m_rows;
    }
    // The row number stops at m_rows, so calls after the end keep returning false.
    if (m_row < m_rows)
        ++m_row;
    return m_row < m_rows;
}

} // namespace

std::unique_ptr<Db> Db::connectPostgres(const std::string &conninfo, const std::string &schema)
{
    return std::unique_ptr<Db>(new Db(std::make_unique<PgDb>(conninfo, schema)));
}

} // namespace movira
