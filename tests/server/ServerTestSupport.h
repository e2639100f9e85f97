// Test support: an in-process back office on a loopback port with a controllable clock, and a
// plain line client speaking to it over real TCP.
#pragma once

#include "server/Backend.h"
#include "server/Server.h"
#include "server/testing/PgCluster.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace movira::test {

using json = nlohmann::json;

// The storage every test of this program runs on: PostgreSQL when MOVIRASRV_TEST_PG names the
// information file of a cluster started by the CTest fixture (the `server.pg.` tests), or when
// MOVIRASRV_TEST_STORAGE=postgresql (a cluster of its own, started once for the program); SQLite
// otherwise. On PostgreSQL a cluster that cannot start skips every test, saying why.
bool onPostgres();
const movira::testing::PgCluster &pgCluster();

// Runs movirasrv-ref with `args` to its end: its exit code (-1 when it could not start or did not exit
// normally) and what it printed on standard output, followed by standard error when `withErrors`. Each
// call has an output file of its own, so calls may run at the same time.
std::pair<int, std::string> runRefServer(std::vector<std::string> args, bool withErrors = false);

// A blocking TCP client; every read is bounded so a broken server fails the test instead of hanging it.
class LineClient {
public:
    explicit LineClient(uint16_t port);
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    bool sendRaw(const std::string &bytes);
    // One reply line without its line feed; nullopt on end of stream, error or time-out.
    std::optional<std::string> readLine();
    // True when the server has closed the connection (end of stream) within the time-out.
    bool waitClosed();

    json request(const std::string &command, const json &data, const std::string &token);
    // Sends a command with the client's token and returns the reply object (fails the test on no reply).
    json call(const std::string &command, const json &data = json::object());
    json login(const std::string &senha = "1234");
    const std::string &token() const { return m_token; }
    void setToken(std::string t) { m_token = std::move(t); }

private:
    int m_fd = -1;
    std::string m_buffer;
    std::string m_token;
};

// The demo database in a fresh folder, a Backend over it and a Server on 127.0.0.1:0 on its own thread.
class TestServer {
public:
    enum class Storage { Default, Sqlite, Postgres }; // Default: what onPostgres() says
    explicit TestServer(std::chrono::seconds sessionIdle = std::chrono::seconds(3600), size_t maxLineBytes = 1 << 20,
                        Storage storage = Storage::Default);
    explicit TestServer(Storage storage) : TestServer(std::chrono::seconds(3600), 1 << 20, storage) {}
    ~TestServer();

    uint16_t port() const { return m_server->port(); }
    const std::filesystem::path &dataDir() const { return m_dir; }
    // Moves the sessions' clock forward without waiting.
    void advance(std::chrono::seconds s) { m_offset += s.count(); }
    Backend &backend() { return *m_backend; }
    // What a Backend over this test's data is configured with (its clock aside).
    BackendConfig baseConfig() const;
    // A connection of its own to the demo company database, as another program on it would have.
    std::unique_ptr<Db> openDb() const;
    // PostgreSQL only: the connection string of this test's database.
    const std::string &conninfo() const { return m_conninfo; }
    // Stops the server and starts a new one on the same data, as a restart of the program would (the
    // clock's offset is kept; the port changes).
    void restart();

private:
    std::filesystem::path m_dir;
    std::string m_pgName, m_conninfo;
    std::atomic<long long> m_offset{0};
    void startServer();

    std::chrono::seconds m_sessionIdle;
    size_t m_maxLineBytes;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

// Decimal reply value compared as whole centavos / thousandths.
long long cents(const json &v);
long long milli(const json &v);
bool isOk(const json &reply);
std::string today(int plusDays = 0);

} // namespace movira::test
