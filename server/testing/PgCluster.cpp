// Private PostgreSQL clusters for tests and benchmarks.
#include "server/testing/PgCluster.h"

#include "server/Db.h"
#include "server/DemoData.h"
#include "server/PgStore.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace movira::testing {

namespace {

constexpr const char *kUser = "movira_test";
// Database that start() fills with the demo company once; createDemoDatabase then copies it for
// each test.
constexpr const char *kTemplate = "movira_modelo";

// The environment variable wins and is taken as it is. Otherwise the highest installed version
// that has initdb is used; an empty result means none was found.
std::string findBinDir()
{
    if (const char *env = std::getenv("MOVIRASRV_PG_BINDIR"); env && *env)
        return env;
    std::string best;
    int bestVersion = 0;
    // With an error code, a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        // Compared as numbers, since as text "9.6" would sort after "15". Names that do not start
        // with a digit give 0 and are never chosen.
        int version = std::atoi(entry.path().filename().c_str());
        if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            bestVersion = version;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

// Runs a program (as `nobody` when we are root: PostgreSQL refuses to run as root), its output to
// `log`. Returns its exit status, or -1 when it could not run.
int run(const std::vector<std::string> &argv, const std::string &log)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            struct passwd *pw = getpwnam("nobody");
            // Groups are dropped first and the user last, because after setuid the process no
            // longer has the right to change its groups. A failed step ends the child, so the
            // program is not run as root.
            if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                _exit(126);
        }
        // Opened as the user the program runs as, so that the server can go on writing to it.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // If the log cannot be opened, the output stays where the caller's goes.
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. The strings belong to argv,
        // which outlives the call.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
        // that fork copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal has no exit status and counts as -1, so callers need only
    // compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the last 600 bytes, where the cause of a failure usually stands. A file that cannot be
// read gives an empty text.
std::string tail(const std::string &file)
{
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

} // namespace

// Failures are returned as a reason in m_skip, not thrown, so tests can be skipped. The folder,
// and after a failed template the server too, may remain by then; stop() removes both.
PgCluster PgCluster::start(bool durable)
{
    PgCluster c;
    c.m_bin = findBinDir();
    if (c.m_bin.empty()) {
        c.m_skip = "PostgreSQL is not installed (no initdb under /usr/lib/postgresql/*/bin; "
                   "scripts/install-deps.sh installs postgresql-15)";
        return c;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "movira-pg-XXXXXX").string();
    // mkdtemp writes the final name over the six X and gives the folder to its owner alone, mode
    // 0700.
    if (!mkdtemp(pattern.data())) {
        c.m_skip = "cannot create a temporary folder for PostgreSQL";
        return c;
    }
    c.m_dir = pattern;
    // The programs will run as nobody, who could not enter a folder owned by root with that mode.
    if (geteuid() == 0) {
        struct passwd *pw = getpwnam("nobody");
        if (!pw || chown(c.m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            c.m_skip = "running as root, and the folder cannot be handed to user nobody";
            return c;
        }
    }
    // Only the socket in the private folder: no TCP port is opened, so nothing else can reach it.
    std::random_device rd;
    // Gives 20000 to 49999. No TCP port is used, but PostgreSQL puts the number in the name of its
    // socket file, so clients need it as well.
    c.m_port = 20000 + static_cast<int>(rd() % 30000);
    const std::string log = c.m_dir + "/server.log";
    // Trust means no password is asked; who can connect is limited by the folder that holds the
    // socket.
    if (run({c.m_bin + "/initdb", "-D", c.m_dir + "/data", "-U", kUser, "--auth=trust", "-E", "UTF8",
             "--locale=C.UTF-8", "--no-sync"},
            log) != 0) {
        c.m_skip = "initdb failed: " + tail(log);
        return c;
    }
    std::string options = "-k " + c.m_dir + " -c listen_addresses= -p " + std::to_string(c.m_port) +
                          " -c max_connections=600 -c shared_buffers=64MB";
    // Gives up surviving a crash of the machine for speed, which suits data that is thrown away
    // after the tests.
    if (!durable)
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    // Kept for restart(), which must give the server the same socket folder and port.
    c.m_options = options;
    // Waits up to 60 seconds until the server accepts connections, so the next step can connect at
    // once. The server and pg_ctl write to the same log, and tail() shows both.
    if (run({c.m_bin + "/pg_ctl", "-D", c.m_dir + "/data", "-l", log, "-w", "-t", "60", "-o", options, "start"}, log) !=
        0) {
        c.m_skip = "PostgreSQL did not start: " + tail(log);
        return c;
    }
    try {
        // CREATE DATABASE has to be sent from some existing database, and initdb always makes
        // "postgres".
        auto admin = Db::connectPostgres(c.conninfo("postgres"), "");
        admin->exec((std::string("CREATE DATABASE ") + kTemplate).c_str());
        createDemoDatabasePostgres(c.conninfo(kTemplate), DemoSettings{});
    } catch (const std::exception &e) {
        c.m_skip = std::string("PostgreSQL started but the demo template failed: ") + e.what();
    }
    return c;
}

// Fast mode cuts the clients and rolls back their transactions instead of waiting for them to
// leave. Databases and port stay the same, so earlier connection strings still work.
bool PgCluster::restart()
{
    const std::string log = m_dir + "/server.log";
    return run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-l", log, "-m", "fast", "-w", "-t", "60", "-o", m_options,
                "restart"},
               log) == 0;
}

std::string PgCluster::conninfo(const std::string &dbname) const
{
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    return "host=" + m_dir + " port=" + std::to_string(m_port) + " user=" + kUser + " dbname=" + dbname;
}

// One key=value pair per line, which load() reads back, so another process can use the same
// cluster or learn why there is none.
void PgCluster::save(const std::string &infoFile) const
{
    std::ofstream out(infoFile, std::ios::trunc);
    out << "dir=" << m_dir << "\nbin=" << m_bin << "\nport=" << m_port << "\nskip=" << m_skip << "\n";
}

PgCluster PgCluster::load(const std::string &infoFile)
{
    PgCluster c;
    std::ifstream in(infoFile);
    if (!in) {
        c.m_skip = "no PostgreSQL cluster information in " + infoFile + " (the cluster fixture did not run)";
        return c;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first "=", so a value may contain more of them. Lines without one and
        // unknown keys are passed over.
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "dir")
            c.m_dir = value;
        else if (key == "bin")
            c.m_bin = value;
        else if (key == "port")
            c.m_port = std::atoi(value.c_str());
        else if (key == "skip")
            c.m_skip = value;
    }
    return c;
}

void PgCluster::stop()
{
    // Only a folder this helper made is ever removed, whatever an information file says.
    if (m_dir.empty() || std::filesystem::path(m_dir).filename().string().rfind("movira-pg-", 0) != 0)
        return;
    // The pid file exists while a server runs, so nothing is stopped when start() failed before
    // that point. Immediate mode skips the orderly shutdown, as the data is deleted next.
    if (!m_bin.empty() && std::filesystem::exists(m_dir + "/data/postmaster.pid"))
        run({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, "/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
    // Makes a second stop() return at its first test.
    m_dir.clear();
}

// The process id and counter keep names apart between processes and threads; the random part helps
// when a process id comes round again. The name has only lower-case letters, digits and
// underscores, so it needs no quoting.
std::string PgCluster::createDatabase(const char *templateName, const std::string &options) const
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    const std::string name = "t_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
                             std::to_string(rd() % 100000);
    // Connected to "postgres" and not to the template, since PostgreSQL refuses to copy a database
    // that others are connected to.
    auto admin = Db::connectPostgres(conninfo("postgres"), "");
    admin->exec(("CREATE DATABASE " + name + " TEMPLATE " + templateName + " " + options).c_str());
    return name;
}

// A file copy of the small template is quicker than writing it through the log (the default).
std::string PgCluster::createDemoDatabase() const { return createDatabase(kTemplate, "STRATEGY FILE_COPY"); }
std::string PgCluster::createEmptyDatabase(const std::string &options) const
{
    // template0 is used because PostgreSQL lets a copy of it have another locale or encoding,
    // which it refuses for template1.
    return createDatabase("template0", options);
}

void PgCluster::dropDatabase(const std::string &name) const
{
    auto admin = Db::connectPostgres(conninfo("postgres"), "");
    // FORCE ends sessions a test left open, which would otherwise block the drop. A name already
    // gone is no error.
    admin->exec(("DROP DATABASE IF EXISTS " + quoteIdent(name) + " WITH (FORCE)").c_str());
}

} // namespace movira::testing
