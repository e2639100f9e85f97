// Test helper: runs movirasrv-ref with a fresh demo database on an ephemeral loopback port.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class RefServer {
public:
    // exePath: usually MOVIRASRV_REF_EXE, the path CMake gives to tests.
    explicit RefServer(std::string exePath);
    ~RefServer();
    RefServer(const RefServer &) = delete;
    RefServer &operator=(const RefServer &) = delete;

    // Extra command-line options, set before start() (for example {"--session-idle", "5"}).
    void setExtraArgs(std::vector<std::string> args) { m_extraArgs = std::move(args); }

    // Uses this existing folder instead of a temporary one; it is kept at stop() (for restarts).
    void setDataDir(std::string dir) { m_dataDir = std::move(dir); m_ownDir = false; }

    // The loopback port to listen on from the next start() (0, the default: any free port). A restart
    // after crash() on the port it had is how a terminal sees its server come back.
    void setListenPort(uint16_t port) { m_listenPort = port; }

    // Creates a temporary data folder (or, after crash(), reuses the one it had), starts the server with
    // --demo on 127.0.0.1 and waits for its listening line (up to 30 s). False when it could not start;
    // the reason is in lastError().
    bool start();
    uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    const std::string &dataDir() const { return m_dataDir; }
    const std::string &lastError() const { return m_error; }
    // Server's standard error so far (it logs there).
    std::string log() const;

    // SIGTERM, then SIGKILL if it has not ended within 10 s; removes the data folder. Returns the
    // exit status as waitpid reports it, or -1 when it was not running.
    int stop();
    // Ends the server at once with SIGKILL, as a power cut would; the data folder stays until stop().
    void crash();

private:
    bool spawnIn();

    std::string m_exe;
    std::vector<std::string> m_extraArgs;
    std::string m_dataDir;
    std::string m_error;
    bool m_ownDir = true;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    uint16_t m_listenPort = 0;
};
