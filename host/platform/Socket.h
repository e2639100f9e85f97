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
    Socket(Socket&& other) noexcept : m_fd(other.m_fd), m_receiveTimeout(other.m_receiveTimeout) { other.m_fd = -1; }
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

    // Reads up to `capacity` bytes, waiting at most `timeout` for data. Returns the count (0 = closed by
    // the peer) or -1 with `error` set; a time-out reads as "Connection timed out (os error 110)", a
    // cancelled wait as "Operation canceled (os error 125)". When `timeout` is the socket's own receive
    // time-out the read is one system call: the system bounds the wait and `cancel` wakes it.
    long readSome(char* buffer, std::size_t capacity, std::chrono::milliseconds timeout, CancelHandle cancel,
                  std::string& error);

    // True when the peer has closed its end (an end of stream is waiting, with no data before it) or
    // reset the connection; never waits.
    [[nodiscard]] bool peerClosed() const;

    // Stops both directions at once; the descriptor stays open (and stored) until closed.
    void shutdownBoth();

    // Immediate close, no orderly goodbye.
    void close();

private:
    int m_fd = -1;
    std::chrono::milliseconds m_receiveTimeout{0}; // as set by setTimeouts; 0: none set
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
