// A real TCP server on 127.0.0.1 (ephemeral port) that plays a scripted part for each connection, on its
// own thread, so tests can make the server link meet late, silent, closing or resetting peers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvio::test {

// A one-shot signal between the test and a script (never a fixed sleep).
class Gate {
public:
    void open();
    // Waits until opened; false after `limit` (a generous bound that only a broken test reaches).
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
    [[nodiscard]] bool isOpen();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// The server's side of one accepted connection.
class ScriptedServer;

class Peer {
public:
    Peer(int fd, ScriptedServer* owner) : m_fd(fd), m_owner(owner) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();

    // Reads up to and including the next line feed (recorded by the server); nothing when the client
    // closed first.
    std::optional<std::string> readLine();
    void send(std::string_view bytes);
    // Orderly close.
    void close();
    // Ends the server's sending side only (the client reads an end of stream); the peer still reads.
    void closeWrite();
    // Close with a reset (SO_LINGER 0): the client sees "Connection reset by peer".
    void reset();
    // Waits until the client closes its end; true when it did.
    bool waitForClientClose(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    int m_fd;
    ScriptedServer* m_owner;
    std::string m_pending;
};

class ScriptedServer {
public:
    // `script` runs once per accepted connection, with the connection's index (0, 1, ...), one
    // connection after another.
    using Script = std::function<void(Peer& peer, int index)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // Every request line the server has read so far, in order.
    std::vector<std::string> received();
    void recordLine(const std::string& line);
    // How many connections were accepted so far.
    [[nodiscard]] int accepted() const { return m_accepted.load(); }

private:
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    Script m_script;
    std::thread m_thread;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stopping{false}; // for systems where closing the listener does not wake accept
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
std::uint16_t closedPort();

} // namespace tarvio::test
