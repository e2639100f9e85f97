// Loopback scripted server for the host tests.
#include "tests/host/ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvio::test {

// The flag changes under the mutex so that a waiter cannot miss the notification between testing
// it and falling asleep. Nothing sets it back, so a later wait returns at once.
void Gate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_cv.notify_all();
}

bool Gate::wait(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [this] { return m_open; });
}

bool Gate::isOpen()
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

Peer::~Peer()
{
    close();
}

std::optional<std::string> Peer::readLine()
{
    std::size_t searched = 0; // long lines arrive in many pieces: look at each byte once
    for (;;) {
        // Looks in the kept bytes before reading: one recv may bring several lines, and the
        // surplus serves the next call.
        const auto newline = m_pending.find('\n', searched);
        searched = m_pending.size();
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline + 1);
            m_pending.erase(0, newline + 1);
            // Recorded before the script gets the line, so a client that has received the answer
            // will find its request in received().
            m_owner->recordLine(line);
            return line;
        }
        char buffer[4096];
        const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // End of stream and errors both give nothing, as does a peer already closed, whose
        // descriptor is -1. A partial line stays unrecorded.
        if (count <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

void Peer::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
        // test program.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return; // the client went away; the test sees it on its side
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void Peer::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second close, such as the destructor's, do nothing; the number may by then
        // belong to another descriptor.
        m_fd = -1;
    }
}

void Peer::closeWrite()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void Peer::reset()
{
    if (m_fd >= 0) {
        // Lingering on, for zero seconds: close then drops unsent data and resets the connection.
        linger option{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        close();
    }
}

bool Peer::waitForClientClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fds{m_fd, POLLIN, 0};
        // Short polls let the deadline be looked at again, so the wait can overrun by about 100
        // ms. Bytes that arrive are thrown away, not recorded.
        if (::poll(&fds, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return true;
        }
    }
    return false;
}

ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer (inherited by accepted connections) so a server that does not read makes
    // the client's writes wait after a few megabytes, not dozens.
    const int receiveBuffer = 128 * 1024;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The port stays 0, so the system picks a free one, which getsockname writes back here.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted server: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    // Started last, once the port is known and the socket listens; clients that connect earlier
    // wait in the backlog.
    m_thread = std::thread([this] {
        for (int index = 0;; ++index) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    // Cancels the loop's increment, so indexes count accepted connections only.
                    --index;
                    continue;
                }
                return; // the listener was shut down
            }
            ++m_accepted;
            // Lives for one turn of the loop: its destructor closes the connection before the next
            // is accepted.
            Peer peer(fd, this);
            m_script(peer, index);
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The shutdown wakes a blocked accept4, and the listener is closed only after the thread has
    // stopped using it. A script still running holds this up until it returns.
    m_thread.join();
    ::close(m_listenFd);
}

std::vector<std::string> ScriptedServer::received()
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ScriptedServer::recordLine(const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
}

// The port is not reserved after the return; another program may take it.
std::uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace tarvio::test
