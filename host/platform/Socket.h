// A blocking TCP client socket and the few operations the server link needs (one seam per platform).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvio::host::platform {

// The result of a socket operation: empty on success, else the error text ("... (os error N)" or one of
// the fixed texts below).
using SocketError = std::optional<std::string>;

inline constexpr std::string_view kNoAddresses = "could not resolve to any addresses";
inline constexpr std::string_view kWriteZero = "failed to write whole buffer";

class Canceller;

// A handle that wakes every blocking wait of the socket layer at once (used when the host shuts down).
// Owned by the caller; an empty handle means "never woken".
struct CancelHandle {
    int fd = -1;                       // becomes readable when cancelled (waits that poll)
    Canceller* canceller = nullptr;    // shuts down the socket of a read that waits in the system
};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept
        : m_fd(other.m_fd)
        , m_receiveTimeout(other.m_receiveTimeout)
        , m_shutDown(other.m_shutDown)
    {
        other.m_fd = -1;
    }
    Socket& operator=(Socket&& other) noexcept;
    ~Socket();

    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }

    // Resolves "host:port" (literal IPv4 or bracketed IPv6 as they are, anything else through the system
    // resolver) and connects to the addresses in order; the first success is kept, else the last error.
    // The socket is not inherited by child processes.
    static Socket connectTo(const std::string& host, unsigned port, CancelHandle cancel, std::string& error);

    // Sets the receive and send time-outs (each wait for data, each wait to hand data to the system).
    SocketError setTimeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send);

    // Writes every byte, repeating partial writes; never raises SIGPIPE. A send time-out reads as
    // "Connection timed out".
    SocketError writeAll(std::string_view bytes);

    // A second handle of the same connection (shares its data and its time-outs).
    Socket duplicate(std::string& error) const;

    // Reads up to `capacity` bytes, waiting for data until `deadline` at the latest, whatever interrupts
    // the wait (a signal, a few bytes that do not end the line). Returns the count (0 = closed by the peer)
    // or -1 with `error` set; a time-out reads as "Connection timed out (os error 110)", a cancelled wait
    // as "Operation canceled (os error 125)". While the deadline is still the socket's own receive
    // time-out from now the read is one system call: the system bounds the wait and `cancel` wakes it.
    long readSome(char* buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline,
                  CancelHandle cancel, std::string& error);

    // What a connection that no exchange is using holds, found without waiting.
    enum class Idle {
        Quiet,  // nothing: the connection is in step
        Data,   // bytes that no request asked for
        Closed, // the peer closed its end or reset the connection
    };
    [[nodiscard]] Idle idleState() const;

    // Stops both directions at once; the descriptor stays open (and stored) until closed.
    void shutdownBoth();
    // Whether shutdownBoth() was called: nothing more can come from this connection.
    [[nodiscard]] bool isShutDown() const { return m_shutDown; }

    // Immediate close, no orderly goodbye.
    void close();

private:
    int m_fd = -1;
    std::chrono::milliseconds m_receiveTimeout{0}; // as set by setTimeouts; 0: none set
    bool m_shutDown = false;
};

// The one wait of a worker that has nothing to do: for work (another thread calls wake()), or for news on
// the connection it keeps (bytes, an end of stream, a reset), whichever comes first. One wait for both
// lets the worker notice a server that went away between two commands at once, with no thread of its own.
class IdleWait {
public:
    IdleWait();
    IdleWait(const IdleWait&) = delete;
    IdleWait& operator=(const IdleWait&) = delete;
    ~IdleWait();

    // From any thread: ends the current wait, or the next one if none is under way.
    void wake();

    struct Woke {
        bool wakeUp = false;     // wake() was called
        bool connection = false; // the connection has something to tell (see Socket::idleState)
    };
    // Waits for wake() or for the connection `socketFd` (-1: none to watch) to become readable or fail.
    Woke wait(int socketFd);

private:
    int m_fd = -1;
};

// A wake-up channel for CancelHandle (an eventfd on Linux), and the socket of a read that waits in the
// system, which cancel() shuts down to wake it.
class Canceller {
public:
    Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;
    ~Canceller();
    [[nodiscard]] CancelHandle handle() { return {m_fd, this}; }
    void cancel();

    // Around a read that waits in the system: enterRead is false when already cancelled (do not wait).
    bool enterRead(int socketFd);
    // True when the read was woken by cancel().
    bool leaveRead();

private:
    int m_fd = -1;
    std::mutex m_mutex;
    int m_reading = -1;
    bool m_cancelled = false;
};

} // namespace tarvio::host::platform
