// Test support for the back office tests.
#include "ServerTestSupport.h"

#include "server/DemoData.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

// Gives the back office tests a server to talk to, a client to talk with and a way to run the
// reference program. Constructing a TestServer makes a fresh folder, puts a demo database in
// SQLite or PostgreSQL and starts a Server on its own thread; a LineClient then connects to its
// port, logs in and exchanges one JSON object per line. The storage choice and the PostgreSQL
// cluster are settled once per process and shared by the tests in it, while each TestServer on
// PostgreSQL gets a database of its own.
extern char **environ;

namespace movira::test {

namespace {

struct ClusterHolder {
    movira::testing::PgCluster cluster;
    bool own = false;
    // A cluster loaded from an information file belongs to whoever started it, so only one started
    // here is stopped.
    ~ClusterHolder()
    {
        if (own)
            cluster.stop();
    }
};

ClusterHolder &holder()
{
    // Built on the first call, so a run that never asks for PostgreSQL starts no cluster; the
    // static's destructor stops an owned one at program exit.
    static ClusterHolder h = [] {
        ClusterHolder made;
        if (const char *info = std::getenv("MOVIRASRV_TEST_PG"); info && *info) {
            made.cluster = movira::testing::PgCluster::load(info);
        } else {
            made.cluster = movira::testing::PgCluster::start();
            made.own = true;
        }
        return made;
    }();
    return h;
}

// Skips every test at once when PostgreSQL was asked for and cannot run here.
class StorageEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // onPostgres() must come first: pgCluster() would otherwise start a cluster on SQLite runs
        // too.
        if (onPostgres() && !pgCluster().usable()) {
            // GoogleTest counts tests skipped here as passed; the marker tells CTest they were skipped.
            std::printf("[  SKIPPED ] PostgreSQL unavailable: %s\n", pgCluster().skipReason().c_str());
            GTEST_SKIP() << "PostgreSQL unavailable: " << pgCluster().skipReason();
        }
    }
};
// Registered during static initialisation, before main runs the tests. GoogleTest takes ownership
// of the object and deletes it.
[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new StorageEnvironment);

} // namespace

bool onPostgres()
{
    // Read once, so changing the environment later has no effect. An empty MOVIRASRV_TEST_PG
    // counts as unset.
    static const bool pg = [] {
        const char *info = std::getenv("MOVIRASRV_TEST_PG");
        const char *storage = std::getenv("MOVIRASRV_TEST_STORAGE");
        return (info && *info) || (storage && std::string(storage) == "postgresql");
    }();
    return pg;
}

const movira::testing::PgCluster &pgCluster() { return holder().cluster; }

LineClient::LineClient(uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The 30 seconds bound each send or recv, not a whole reply: one arriving in pieces may take
    // longer.
    timeval tv{30, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        ADD_FAILURE() << "connect to port " << port << " failed";
}

LineClient::~LineClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool LineClient::sendRaw(const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would kill the test program.
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> LineClient::readLine()
{
    for (;;) {
        size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            // Bytes after the line feed stay for the next call: with "one\ntwo" buffered, this
            // returns "one" and keeps "two" until its own line feed arrives.
            m_buffer.erase(0, nl + 1);
            return line;
        }
        char chunk[65536];
        ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

bool LineClient::waitClosed()
{
    // Whatever still arrives is discarded, not added to m_buffer, so replies of interest must be
    // read first. A time-out returns false, a connection reset counts as closed.
    char chunk[4096];
    for (;;) {
        ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return errno == ECONNRESET;
    }
}

json LineClient::request(const std::string &command, const json &data, const std::string &token)
{
    json req = {{"command", command}, {"data", data}, {"token", token}};
    // dump() without indentation escapes line feeds inside strings, so the one added here is the
    // only one and ends the request.
    if (!sendRaw(req.dump() + "\n")) {
        ADD_FAILURE() << "send failed for " << command;
        return json();
    }
    auto line = readLine();
    if (!line) {
        ADD_FAILURE() << "no reply for " << command;
        return json();
    }
    return json::parse(*line);
}

json LineClient::call(const std::string &command, const json &data) { return request(command, data, m_token); }

json LineClient::login(const std::string &senha)
{
    json r = request("auth.login",
                     {{"login", "caixa"}, {"senha", senha}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", ""}}, "");
    // A failed login leaves the earlier token in place.
    if (isOk(r))
        m_token = r["data"]["token"].get<std::string>();
    return r;
}

TestServer::TestServer(std::chrono::seconds sessionIdle, size_t maxLineBytes, Storage storage)
    : m_sessionIdle(sessionIdle), m_maxLineBytes(maxLineBytes)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "movira-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    m_dir = pattern;
    // On SQLite m_conninfo stays empty, which is how openDb() tells the two storages apart.
    if (storage == Storage::Postgres || (storage == Storage::Default && onPostgres())) {
        if (!pgCluster().usable())
            throw std::runtime_error("PostgreSQL unavailable: " + pgCluster().skipReason());
        m_pgName = pgCluster().createDemoDatabase();
        m_conninfo = pgCluster().conninfo(m_pgName);
    } else {
        createDemoDatabaseFile(m_dir / "demo.sqlite", DemoSettings{});
    }
    startServer();
}

void TestServer::startServer()
{
    BackendConfig config = baseConfig();
    config.sessionIdle = m_sessionIdle;
    // Both clocks read m_offset at each call, so advance() moves them together at once, even while
    // the server runs; it is atomic because other threads may read it. They capture this, so the
    // Backend must not outlive the TestServer.
    config.now = [this] { return std::chrono::steady_clock::now() + std::chrono::seconds(m_offset.load()); };
    config.wallNow = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(m_offset.load()); };
    m_backend = std::make_unique<Backend>(config);
    ServerOptions options;
    options.port = 0;
    options.maxLineBytes = m_maxLineBytes;
    m_server = std::make_unique<Server>(*m_backend, options);
    // Port 0 lets the system pick a free port. Listening before the thread starts means a client
    // can connect as soon as this returns.
    m_server->listen();
    m_thread = std::thread([this] { m_server->run(); });
}

BackendConfig TestServer::baseConfig() const
{
    BackendConfig config;
    config.dataDir = m_dir;
    config.database = m_conninfo;
    return config;
}

std::unique_ptr<Db> TestServer::openDb() const
{
    if (!m_conninfo.empty())
        return Db::connectPostgres(m_conninfo, "demo");
    return std::make_unique<Db>((m_dir / "demo.sqlite").string(), false);
}

void TestServer::restart()
{
    // The order matters: stop() lets run() return so that join() can finish, and the Server goes
    // before the Backend it refers to.
    m_server->stop();
    m_thread.join();
    m_server.reset();
    m_backend.reset();
    startServer();
}

TestServer::~TestServer()
{
    m_server->stop();
    m_thread.join();
    // Server and Backend are gone before their data is removed, since PostgreSQL normally refuses
    // to drop a database that still has connections. Neither removal may throw out of the
    // destructor.
    m_server.reset();
    m_backend.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    if (!m_pgName.empty()) {
        try {
            pgCluster().dropDatabase(m_pgName);
        } catch (const std::exception &) {
            // the cluster goes away with its folder at the end of the run
        }
    }
}

// Rounding absorbs binary fractions: 0.29 * 100 gives 28.999999999999996, which truncation would
// turn into 28 instead of 29.
long long cents(const json &v) { return std::llround(v.get<double>() * 100.0); }
long long milli(const json &v) { return std::llround(v.get<double>() * 1000.0); }
// value() throws on anything but an object, and request() returns null after a failure, so the
// type is checked first.
bool isOk(const json &reply) { return reply.is_object() && reply.value("status", "") == "ok"; }

std::string today(int plusDays)
{
    // Uses the real clock in local time and does not follow TestServer::advance(). A negative
    // plusDays gives a past date.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(plusDays) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::pair<int, std::string> runRefServer(std::vector<std::string> args, bool withErrors)
{
    static std::atomic<int> calls{0};
    // The process id separates programs running side by side, the counter separates calls within
    // one.
    const std::string outPath = (std::filesystem::temp_directory_path() /
                                 ("movira-out-" + std::to_string(getpid()) + "-" + std::to_string(calls++)))
                                    .string();
    args.insert(args.begin(), MOVIRASRV_REF_EXE);
    std::vector<char *> argv;
    // argv points into the strings of args, which must not change from here until the spawn.
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so the file already exists when standard error opens it
    // without O_CREAT.
    if (withErrors)
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, outPath.c_str(), O_WRONLY | O_APPEND, 0600);
    else
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, MOVIRASRV_REF_EXE, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return {-1, ""};
    int status = 0;
    // The output is read only after the child has ended, so it is complete.
    waitpid(pid, &status, 0);
    std::string out;
    {
        std::ifstream in(outPath);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(outPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace movira::test
