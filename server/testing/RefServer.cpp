// Spawns the reference server without a shell and reads its one listening line.
#include "server/testing/RefServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs one child process at a time and tracks it by m_pid, which is above zero only while a child
// is held. start() settles the data folder and hands over to spawnIn(), which launches the
// executable and blocks until its first output line yields the port. stop() and crash() both end
// and reap the child; only stop() deletes a folder made here, so a start() after crash() finds the
// same data.
extern char **environ;

RefServer::RefServer(std::string exePath) : m_exe(std::move(exePath)) {}

RefServer::~RefServer() { stop(); }

bool RefServer::start()
{
    if (m_pid > 0)
        return true;
    m_error.clear();
    // A folder set by the caller or kept by crash() is used as it is; stop() clears m_dataDir for
    // a temporary one, so the next start makes a new folder.
    if (!m_ownDir || !m_dataDir.empty())
        return spawnIn();
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/movirasrv-ref-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable copy with its own terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        m_error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_dataDir = buf.data();
    return spawnIn();
}

bool RefServer::spawnIn()
{
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 makes as
    // its stdout.
    if (pipe2(out, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> args = {m_exe, "--demo", "--data", m_dataDir, "--listen",
                                     "127.0.0.1:" + std::to_string(m_listenPort)};
    args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string logPath = m_dataDir + "/server.log";
    // A restart appends to the same log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int rc = posix_spawn(&m_pid, m_exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read() reports end of file once the child exits, instead
    // of waiting out the deadline.
    close(out[1]);
    // posix_spawn returns the error number itself, and m_pid cannot be relied on after a failure.
    if (rc != 0) {
        m_error = "posix_spawn " + m_exe + ": " + std::strerror(rc);
        m_pid = -1;
        close(out[0]);
        return false;
    }

    // Read up to the first line feed; the line is "listening on 127.0.0.1:PORT".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        // Recomputed each round, so the 30 seconds cover the whole wait, however many pieces the
        // line arrives in.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{out[0], POLLIN, 0};
        int n = poll(&pfd, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char chunk[256];
        ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        line.append(chunk, static_cast<size_t>(got));
    }
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    size_t nl = line.find('\n');
    if (nl == std::string::npos || line.compare(0, prefix.size(), prefix) != 0) {
        // The log is read before stop(), which deletes it along with a temporary folder.
        m_error = "linha de escuta não recebida: \"" + line + "\"; log: " + log();
        stop();
        return false;
    }
    m_port = static_cast<uint16_t>(std::stoi(line.substr(prefix.size(), nl - prefix.size())));
    return true;
}

std::string RefServer::log() const
{
    if (m_dataDir.empty())
        return {};
    std::ifstream in(m_dataDir + "/server.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int RefServer::stop()
{
    int status = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid || (r < 0 && errno != EINTR)) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (!m_dataDir.empty() && m_ownDir) {
        std::error_code ec;
        // The error code keeps this from throwing, as stop() also runs in the destructor.
        std::filesystem::remove_all(m_dataDir, ec);
        m_dataDir.clear();
    }
    m_port = 0;
    return status;
}

void RefServer::crash()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    // Reaped before returning, so the old process is gone when start() reuses its folder or port.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_port = 0;
}
