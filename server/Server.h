// TCP front of the back office: one thread per terminal connection, one JSON line in, one out.
#pragma once

#include "server/Backend.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace movira {

struct ServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 4567; // 0: any free port
    size_t maxLineBytes = 1024 * 1024;
    size_t maxConnections = 1000;
    // A connection that sends nothing for this long is closed: a terminal that lost power leaves its
    // connection open forever otherwise, and enough of them lock every terminal out. Longer than the
    // terminal's 30 s heartbeat, so a live idle terminal is never cut.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(120)};
};

// Splits "HOST:PORT" or "[V6]:PORT"; false when malformed.
bool parseListenAddress(const std::string &text, std::string &host, uint16_t &port);

class Server {
public:
    Server(Backend &backend, ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds and listens; throws std::runtime_error with the reason on failure.
    void listen();
    uint16_t port() const { return m_boundPort; }
    std::string boundAddress() const { return m_boundAddress; }
    // Accepts until stop(); then ends every connection and returns when all are finished.
    void run();
    // Safe from any thread, and from a signal-waiting thread.
    void stop();

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void serve(Connection &conn);
    bool sendLine(int fd, const std::string &line);
    void reap(bool all);

    Backend &m_backend;
    ServerOptions m_options;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    uint16_t m_boundPort = 0;
    std::string m_boundAddress;
    std::atomic<bool> m_stopping{false};
    std::mutex m_connMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};

} // namespace movira
