// The back office's command processor: one request line in, one reply line out. No sockets here.
#pragma once

#include "server/Clock.h"
#include "server/Db.h"
#include "server/Params.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace movira {

struct BackendConfig {
    std::filesystem::path dataDir;
    // Empty: one SQLite file per company database in dataDir. Otherwise a PostgreSQL connection string
    // or postgresql:// URL: each company database is a schema of that database, and the sessions live
    // in it too (dataDir is then unused), so several servers can share the same data.
    std::string database;
    // Connections each server keeps open to PostgreSQL per company database, at most.
    size_t postgresConnections = 16;
    std::chrono::seconds sessionIdle{3600};
    SteadyNow now = [] { return std::chrono::steady_clock::now(); };
    WallNow wallNow = [] { return std::chrono::system_clock::now(); };
    std::string defaultDbName = "demo";
    std::string defaultDbUser = "movira";
};

// Reply envelopes.
json okReply(json data);
json refusedReply(const std::string &message);

// Where a command runs: a company database on one engine or the other.
class CompanyStore {
public:
    virtual ~CompanyStore() = default;
    // Runs a writing command in its own transaction: it may throw Refusal, which undoes its changes.
    // Returns the reply envelope once the command is committed to disk.
    virtual json write(std::function<json(Db &)> command) = 0;
    // Runs a reading command on one snapshot; returns what it returns (Refusal and errors propagate).
    virtual json read(const std::function<json(Db &)> &query) = 0;
};

// One company database on SQLite. Reading commands each borrow a reader connection, so a sale read never
// waits for another's disk flush. Writing commands go through one writer connection in batches:
// whoever finds no batch running takes every command waiting, runs each in its own savepoint and
// commits them all with one flush to disk (group commit); every reply is sent only after that.
class CompanyDb final : public CompanyStore {
public:
    // Opens the writer and brings the search indexes up to date (a database made by an older server).
    explicit CompanyDb(std::string path);

    class Reader {
    public:
        Reader(CompanyDb &owner, std::unique_ptr<Db> db) : m_owner(owner), m_db(std::move(db)) {}
        ~Reader() { m_owner.giveBack(std::move(m_db)); }
        Db &db() { return *m_db; }

    private:
        CompanyDb &m_owner;
        std::unique_ptr<Db> m_db;
    };

    // Runs a writing command: it may throw Refusal, which undoes only its own changes.
    // Returns the reply envelope once the command's batch is on disk.
    json write(std::function<json(Db &)> command) override;
    json read(const std::function<json(Db &)> &query) override;
    Reader borrowReader();

private:
    struct Pending {
        std::function<json(Db &)> command;
        json reply;
        bool done = false;
    };
    void giveBack(std::unique_ptr<Db> db);
    void runBatch(std::vector<std::shared_ptr<Pending>> &batch);

    std::string m_path;
    Db m_writer;
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::vector<std::shared_ptr<Pending>> m_queue;
    bool m_batchRunning = false;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<Db>> m_readers;
};

struct Session {
    std::string dbname;
    int64_t codusu = 0;
    std::string nome;
    std::chrono::steady_clock::time_point lastUsed;
    std::chrono::steady_clock::time_point storedAt; // when its expiry was last written to the session file
};

// Sessions kept on disk (DIR/sessoes.db, beside the company databases), so a restart of the server
// within the idle time keeps every terminal's session. Only a hash of each token is stored.
class SessionFile {
public:
    explicit SessionFile(const std::filesystem::path &path);
    // Sessions in a PostgreSQL database (schema kSessionSchema), shared by every server using it. A
    // connection lost (the database restarted) is made again at the next use.
    explicit SessionFile(const std::string &conninfo);
    static constexpr const char *kSessionSchema = "movirasrv_sessoes";

    void save(const std::string &token, const Session &session, std::chrono::system_clock::time_point expiry);
    // The stored session of a token whose expiry is still ahead of `now`; an expired one is removed.
    std::optional<Session> load(const std::string &token, std::chrono::system_clock::time_point now);
    void remove(const std::string &token);
    void removeExpired(std::chrono::system_clock::time_point now);

    static std::string tokenHash(const std::string &token);

private:
    Db &db(); // under m_mutex

    std::mutex m_mutex; // one connection, one statement at a time
    std::string m_conninfo; // PostgreSQL; empty for the SQLite file
    std::unique_ptr<Db> m_db;
};

// What a command sees: the logged-in user and the company database (its lock held).
struct CommandContext {
    const Session &session;
    Db &db;
};

struct CommandEntry {
    json (*handler)(CommandContext &, const Params &);
    bool readOnly; // runs on a reader connection, beside the writer
};
const std::map<std::string, CommandEntry, std::less<>> &commandTable();

class Backend {
public:
    explicit Backend(BackendConfig config);

    // Handles one request line (without its line feed) and returns the reply line (without line feed).
    std::string handleLine(std::string_view line);
    json handle(const json &request);

    static json ok(json data = json::object());
    static json refused(const std::string &message);

    size_t sessionCount() const;

private:
    json login(const Params &p);
    json ping(const std::string &token);
    std::shared_ptr<CompanyStore> database(const std::string &dbname);
    // The session of a live token, refreshed; none when unknown or idle too long.
    std::optional<Session> touchSession(const std::string &token);

    // The stored expiry is rewritten when it has fallen behind by more than a small part of the idle
    // time (not on every command: a heartbeat every 30 s per terminal would mean a write each).
    bool storeDue(const Session &session, std::chrono::steady_clock::time_point now) const;
    // Writes the session's new expiry; a failure is logged and the session goes on in memory. Called
    // without m_sessionsMutex: no command waits for another's session write.
    void writeSession(const std::string &token, const Session &session);

    BackendConfig m_config;
    mutable std::mutex m_sessionsMutex; // the map only; never held across the session store's I/O
    std::unique_ptr<SessionFile> m_sessionFile; // its own lock
    std::unordered_map<std::string, Session> m_sessions;
    std::mutex m_dbMutex;
    std::map<std::string, std::shared_ptr<CompanyStore>> m_databases;
};

} // namespace movira
