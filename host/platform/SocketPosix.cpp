// POSIX sockets behind the Socket seam.
#include "host/platform/Socket.h"

#include "host/platform/OsError.h"
#include "host/platform/SocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace tarvio::host::platform {

namespace {

using detail::Address;
using detail::literalAddress;

bool resolve(const std::string& host, unsigned port, std::vector<Address>& out, std::string& error)
{
    // The system calls would read the name only up to the NUL and reach another host than the one asked.
    if (host.find('\0') != std::string::npos) {
        error = "data provided contains a nul byte";
        return false;
    }
    if (auto literal = literalAddress(host, port)) {
        out.push_back(*literal);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        if (rc == EAI_SYSTEM)
            error = lastOsErrorText();
        else
            error = std::string(gai_strerror(rc)) + " (os error " + std::to_string(rc) + ")";
        return false;
    }
    for (addrinfo* it = list; it; it = it->ai_next) {
        if (it->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address;
        std::memcpy(&address.storage, it->ai_addr, it->ai_addrlen);
        address.length = it->ai_addrlen;
        address.family = it->ai_family;
        out.push_back(address);
    }
    freeaddrinfo(list);
    if (out.empty()) {
        error = std::string(kNoAddresses);
        return false;
    }
    return true;
}

// Returns 0 when `fd` became ready, ECANCELED when the cancel handle fired, ETIMEDOUT after `timeoutMs`
// (-1: no limit), or the poll error.
int waitFor(int fd, short events, int timeoutMs, CancelHandle cancel)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {cancel.fd, POLLIN, 0}};
        const int count = poll(fds, cancel.fd >= 0 ? 2 : 1, timeoutMs);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            return ETIMEDOUT;
        if (cancel.fd >= 0 && (fds[1].revents & POLLIN))
            return ECANCELED;
        return 0;
    }
}

int connectOne(const Address& address, CancelHandle cancel, int& error)
{
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Non-blocking only while connecting, so that a shutting-down host is not held for the system's
    // whole connect time-out; the wait itself is still the system's.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        const int waited = waitFor(fd, POLLOUT, -1, cancel);
        if (waited != 0) {
            error = waited;
            ::close(fd);
            return -1;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        if (soError != 0) {
            error = soError;
            ::close(fd);
            return -1;
        }
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

timeval toTimeval(std::chrono::milliseconds value)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(value.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((value.count() % 1000) * 1000);
    return tv;
}

} // namespace

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_receiveTimeout = other.m_receiveTimeout;
        m_shutDown = other.m_shutDown;
        other.m_fd = -1;
        other.m_receiveTimeout = {};
        other.m_shutDown = false;
    }
    return *this;
}

Socket::~Socket()
{
    close();
}

Socket Socket::connectTo(const std::string& host, unsigned port, CancelHandle cancel, std::string& error)
{
    std::vector<Address> addresses;
    if (!resolve(host, port, addresses, error))
        return Socket{};
    int lastError = 0;
    for (const Address& address : addresses) {
        const int fd = connectOne(address, cancel, lastError);
        if (fd >= 0)
            return Socket{fd};
    }
    error = osErrorText(lastError);
    return Socket{};
}

SocketError Socket::setTimeouts(std::chrono::milliseconds receive, std::chrono::milliseconds send)
{
    // A zero time-out would mean "wait for ever" to the system; refuse it as a bad value.
    for (auto [option, value] : {std::pair{SO_RCVTIMEO, receive}, std::pair{SO_SNDTIMEO, send}}) {
        if (value.count() <= 0)
            return std::string("cannot set a 0 duration timeout");
        const timeval tv = toTimeval(value);
        if (setsockopt(m_fd, SOL_SOCKET, option, &tv, sizeof tv) != 0)
            return lastOsErrorText();
    }
    m_receiveTimeout = receive;
    return std::nullopt;
}

SocketError Socket::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return osErrorText(ETIMEDOUT);
            return lastOsErrorText();
        }
        if (sent == 0)
            return std::string(kWriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
}

Socket Socket::duplicate(std::string& error) const
{
    const int fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = lastOsErrorText();
        return Socket{};
    }
    return Socket{fd};
}

long Socket::readSome(char* buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline,
                      CancelHandle cancel, std::string& error)
{
    using namespace std::chrono;
    // How far a wait bounded by the system's own time-out may end after the deadline: the time between
    // taking the deadline and this read, which on the first read of a reply is a few microseconds.
    constexpr milliseconds kSystemBoundSlack{2};
    for (;;) {
        const auto remaining = deadline - steady_clock::now();
        if (remaining <= steady_clock::duration::zero()) {
            error = osErrorText(ETIMEDOUT);
            return -1;
        }
        // The usual case, the first read of a reply: the system's own receive time-out ends no later than
        // the deadline (within the slack), so the read is the only system call; a host that shuts down
        // wakes it by shutting the socket down.
        if (m_receiveTimeout.count() > 0 && m_receiveTimeout - remaining <= kSystemBoundSlack
            && (cancel.fd < 0 || cancel.canceller)) {
            if (cancel.canceller && !cancel.canceller->enterRead(m_fd)) {
                error = osErrorText(ECANCELED);
                return -1;
            }
            const ssize_t count = ::recv(m_fd, buffer, capacity, 0);
            const int code = errno;
            if (cancel.canceller && cancel.canceller->leaveRead()) {
                error = osErrorText(ECANCELED);
                return -1;
            }
            if (count >= 0)
                return static_cast<long>(count);
            if (code == EINTR)
                continue; // the deadline, not a new system time-out, bounds what is left
            error = (code == EAGAIN || code == EWOULDBLOCK) ? osErrorText(ETIMEDOUT) : osErrorText(code);
            return -1;
        }
        // Any later read: take what is there, and wait only for what is left of the deadline.
        const ssize_t count = ::recv(m_fd, buffer, capacity, MSG_DONTWAIT);
        if (count >= 0)
            return static_cast<long>(count);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = lastOsErrorText();
            return -1;
        }
        // Rounded up, so a wait never ends just before the deadline and spins.
        const auto waitMs = duration_cast<milliseconds>(deadline - steady_clock::now() + microseconds(999)).count();
        if (waitMs <= 0)
            continue;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {cancel.fd, POLLIN, 0}};
        const int ready = poll(fds, cancel.fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(waitMs, INT_MAX)));
        if (ready < 0 && errno != EINTR) {
            error = lastOsErrorText();
            return -1;
        }
        if (ready > 0 && cancel.fd >= 0 && (fds[1].revents & POLLIN)) {
            error = osErrorText(ECANCELED);
            return -1;
        }
        // Readable, timed out or interrupted: the loop reads again or finds the deadline passed.
    }
}

Socket::Idle Socket::idleState() const
{
    if (m_fd < 0 || m_shutDown)
        return Idle::Quiet;
    char byte = 0;
    for (;;) {
        const ssize_t count = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (count == 0)
            return Idle::Closed;
        if (count > 0)
            return Idle::Data;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Idle::Quiet : Idle::Closed; // a reset or another fault
    }
}

void Socket::shutdownBoth()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    m_shutDown = true;
}

void Socket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

Canceller::Canceller() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Canceller::~Canceller()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Canceller::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        // Registered under the same lock that leaveRead takes, so the descriptor is still the reader's.
        if (m_reading >= 0)
            ::shutdown(m_reading, SHUT_RDWR);
    }
    if (m_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_fd, &one, sizeof one);
    }
}

bool Canceller::enterRead(int socketFd)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_reading = socketFd;
    return true;
}

bool Canceller::leaveRead()
{
    std::lock_guard lock(m_mutex);
    m_reading = -1;
    return m_cancelled;
}

IdleWait::IdleWait() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

IdleWait::~IdleWait()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void IdleWait::wake()
{
    const uint64_t one = 1;
    // Fails only when the counter is full, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t ignored = ::write(m_fd, &one, sizeof one);
}

IdleWait::Woke IdleWait::wait(int socketFd)
{
    for (;;) {
        // An end of stream shows as POLLIN (a read would return 0); a reset as POLLERR or POLLHUP.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {socketFd, POLLIN | POLLRDHUP, 0}};
        // Without its eventfd (descriptors ran out) the worker looks for work every few milliseconds.
        const int count = poll(fds, socketFd >= 0 ? 2 : 1, m_fd >= 0 ? -1 : 5);
        if (count < 0 && errno == EINTR)
            continue;
        Woke woke;
        if (count < 0 || m_fd < 0) {
            woke.wakeUp = true; // nothing to wait on: let the worker look
            return woke;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(m_fd, &value, sizeof value);
            woke.wakeUp = true;
        }
        woke.connection = socketFd >= 0 && fds[1].revents != 0;
        if (woke.wakeUp || woke.connection)
            return woke;
    }
}

} // namespace tarvio::host::platform
