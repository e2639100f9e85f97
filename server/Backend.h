// The back office's command processor: one request line in, one reply line out. No sockets here.
#pragma once

#include "server/Clock.h"
#include "server/Db.h"
#include "server/Params.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace movira {

struct BackendConfig {
    std::filesystem::path dataDir;
    std::chrono::seconds sessionIdle{3600};
    SteadyNow now = [] { return std::chrono::steady_clock::now(); };
    std::string defaultDbName = "demo";
    std::string defaultDbUser = "movira";
};

// One company database; commands on it run one at a time.
struct CompanyDb {
    explicit CompanyDb(const std::string &path) : db(path, false) {}
    std::mutex mutex;
    Db db;
};

struct Session {
    std::string dbname;
    int64_t codusu = 0;
    std::string nome;
    std::chrono::steady_clock::time_point lastUsed;
};

// What a command sees: the logged-in user and the company database (its lock held).
struct CommandContext {
    const Session &session;
    Db &db;
};

using CommandHandler = json (*)(CommandContext &, const Params &);
const std::map<std::string, CommandHandler, std::less<>> &commandTable();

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
    std::shared_ptr<CompanyDb> database(const std::string &dbname);
    // The session of a live token, refreshed; none when unknown or idle too long.
    std::optional<Session> touchSession(const std::string &token);

    BackendConfig m_config;
    mutable std::mutex m_sessionsMutex;
    std::unordered_map<std::string, Session> m_sessions;
    std::mutex m_dbMutex;
    std::map<std::string, std::shared_ptr<CompanyDb>> m_databases;
};

} // namespace movira
