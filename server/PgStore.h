// The back office on PostgreSQL: a pool of connections per company database (a schema), writing
// commands each in their own transaction with bounded retries, the demo and the copy of a SQLite
// company database into PostgreSQL.
#pragma once

#include "server/Backend.h"
#include "server/DemoData.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace movira {

// True for a database setting that names PostgreSQL (postgresql:// or postgres:// URL).
bool isPostgresUrl(std::string_view setting);
// True for a PostgreSQL setting in either of libpq's forms: a URL, or "key=value ..." words.
bool isPostgresSetting(std::string_view setting);
// The setting as it may be logged: a password in it is replaced by "***".
std::string redactConninfo(std::string_view setting);

class PgPool {
public:
    PgPool(std::string conninfo, std::string schema, size_t maxConnections);
    ~PgPool();

    class Lease {
    public:
        Lease(PgPool &pool, std::unique_ptr<Db> db) : m_pool(pool), m_db(std::move(db)) {}
        Lease(Lease &&other) noexcept : m_pool(other.m_pool), m_db(std::move(other.m_db)) {}
        ~Lease() { m_pool.giveBack(std::move(m_db)); }
        Db &db() { return *m_db; }

    private:
        PgPool &m_pool;
        std::unique_ptr<Db> m_db;
    };
    // A connection of the pool; waits while all of them are in use. Refuses (with a text for the
    // cashier) when the database server cannot be reached.
    Lease acquire();

private:
    void giveBack(std::unique_ptr<Db> db);

    std::string m_conninfo, m_schema;
    size_t m_max;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Db>> m_idle;
    size_t m_open = 0;
};

// One company database on PostgreSQL. No lock of this process orders the commands: each runs in its
// own transaction on its own connection, and the database orders them (row locks, see Commands.cpp).
class PgCompanyDb final : public CompanyStore {
public:
    // Refuses when the company database does not exist.
    PgCompanyDb(const std::string &conninfo, const std::string &dbname, size_t maxConnections);

    json write(std::function<json(Db &)> command) override;
    json read(const std::function<json(Db &)> &query) override;

    // A conflict with concurrent transactions is tried again this many times in all.
    static constexpr int kAttempts = 8;

private:
    PgPool m_pool;
};

// True when `dbname` is a company database (a schema holding the company tables).
bool postgresCompanyExists(Db &db, const std::string &dbname);

// Creates the demo company database `demo` when absent (built under a temporary name and renamed when
// complete, so a half-built one never remains); true when it was created.
bool createDemoDatabasePostgres(const std::string &conninfo, const DemoSettings &settings);

// Copies a SQLite company database file into PostgreSQL as company database `dbname`, which must not
// exist yet. Returns the number of rows copied.
int64_t migrateFromSqlite(const std::filesystem::path &file, const std::string &conninfo, const std::string &dbname);

} // namespace movira
