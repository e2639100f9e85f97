// Winsock behind the Socket seam. A SOCKET is kept in the seam's int: Windows keeps socket handles within
// 32 bits so that 32- and 64-bit processes can share them, and INVALID_SOCKET becomes -1.
#include "host/platform/Socket.h"

#include "host/platform/OsError.h"
#include "host/platform/SocketAddress.h"
#include "host/platform/WinText.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace tarvio::host::platform {

namespace {

SOCKET handleOf(int fd)
{
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned>(fd));
}

int fdOf(SOCKET s)
{
    return s == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<unsigned>(s));
}

// Winsock must be started once per process before any other call; it stays up until the process ends.
int startWinsock()
{
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data{};
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    return result;
}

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
    // The wide resolver, so that a name with accents reaches it as typed, not through the ANSI code page.
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* list = nullptr;
    const std::wstring name = toWide(host);
    const std::wstring service = std::to_wstring(port);
    const int rc = GetAddrInfoW(name.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        error = osErrorText(rc); // a Winsock code, e.g. 11001 for an unknown host
        return false;
    }
    for (ADDRINFOW* it = list; it; it = it->ai_next) {
        if (it->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address address;
        std::memcpy(&address.storage, it->ai_addr, it->ai_addrlen);
        address.length = static_cast<int>(it->ai_addrlen);
        address.family = it->ai_family;
        out.push_back(address);
    }
    FreeAddrInfoW(list);
    if (out.empty()) {
        error = std::string(kNoAddresses);
        return false;
    }
    return true;
}

// Waits until `s` is readable (or, with `forWrite`, writable or failed) or the cancel handle fires.
// Returns 0 when ready, ERROR_CANCELLED when cancelled, WSAETIMEDOUT after `timeoutMs` (-1: no limit), or
// the select error.
int waitFor(SOCKET s, bool forWrite, long long timeoutMs, CancelHandle cancel)
{
    fd_set readSet;
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (forWrite) {
        FD_SET(s, &writeSet);
        FD_SET(s, &exceptSet); // a failed non-blocking connect shows here, not as writable
    } else {
        FD_SET(s, &readSet);
    }
    const SOCKET cancelSocket = handleOf(cancel.fd);
    if (cancelSocket != INVALID_SOCKET)
        FD_SET(cancelSocket, &readSet);
    timeval limit{};
    if (timeoutMs >= 0) {
        limit.tv_sec = static_cast<long>(timeoutMs / 1000);
        limit.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    }
    // The first argument is ignored by Winsock.
    const int count = select(0, &readSet, &writeSet, &exceptSet, timeoutMs >= 0 ? &limit : nullptr);
    if (count == SOCKET_ERROR)
        return WSAGetLastError();
    if (count == 0)
        return WSAETIMEDOUT;
    if (cancelSocket != INVALID_SOCKET && FD_ISSET(cancelSocket, &readSet))
        return ERROR_CANCELLED;
    return 0;
}

// Not inherited by child processes: a printer or helper program started later must not keep the server
// connection alive.
void keepFromChildren(SOCKET s)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

SOCKET connectOne(const Address& address, CancelHandle cancel, int& error)
{
    const SOCKET s = WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    keepFromChildren(s);
    // Non-blocking only while connecting, so that a shutting-down host is not held for the system's whole
    // connect time-out; the wait itself is still the system's.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = WSAGetLastError();
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        const int started = WSAGetLastError();
        if (started != WSAEWOULDBLOCK) {
            error = started;
            closesocket(s);
            return INVALID_SOCKET;
        }
        const int waited = waitFor(s, true, -1, cancel);
        if (waited != 0) {
            error = waited;
            closesocket(s);
            return INVALID_SOCKET;
        }
        int soError = 0;
        int length = sizeof soError;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0)
            soError = WSAGetLastError();
        if (soError != 0) {
            error = soError;
            closesocket(s);
            return INVALID_SOCKET;
        }
    }
    u_long blocking = 0;
    if (ioctlsocket(s, FIONBIO, &blocking) != 0) {
        error = WSAGetLastError();
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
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
    if (const int started = startWinsock()) {
        error = osErrorText(started);
        return Socket{};
    }
    std::vector<Address> addresses;
    if (!resolve(host, port, addresses, error))
        return Socket{};
    int lastError = 0;
    for (const Address& address : addresses) {
        const SOCKET s = connectOne(address, cancel, lastError);
        if (s != INVALID_SOCKET)
            return Socket{fdOf(s)};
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
        // Winsock takes the time-out as a DWORD of milliseconds.
        const DWORD ms = value.count() > static_cast<long long>(ULONG_MAX) ? ULONG_MAX : static_cast<DWORD>(value.count());
        if (setsockopt(handleOf(m_fd), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
            return osErrorText(WSAGetLastError());
    }
    m_receiveTimeout = receive;
    return std::nullopt;
}

SocketError Socket::writeAll(std::string_view bytes)
{
    // No SIGPIPE on Windows: a closed connection is just an error code.
    while (!bytes.empty()) {
        const int chunk = bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size());
        const int sent = ::send(handleOf(m_fd), bytes.data(), chunk, 0);
        if (sent == SOCKET_ERROR)
            return osErrorText(WSAGetLastError()); // a send time-out is WSAETIMEDOUT already
        if (sent == 0)
            return std::string(kWriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
}

Socket Socket::duplicate(std::string& error) const
{
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(handleOf(m_fd), GetCurrentProcessId(), &info) != 0) {
        error = osErrorText(WSAGetLastError());
        return Socket{};
    }
    const SOCKET s = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) {
        error = osErrorText(WSAGetLastError());
        return Socket{};
    }
    keepFromChildren(s);
    return Socket{fdOf(s)};
}

long Socket::readSome(char* buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline,
                      CancelHandle cancel, std::string& error)
{
    using namespace std::chrono;
    const SOCKET s = handleOf(m_fd);
    // Every wait is bounded by what is left of the deadline, so bytes that trickle in never stretch it.
    const auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) {
        error = osErrorText(WSAETIMEDOUT);
        return -1;
    }
    const long long waitMs = duration_cast<milliseconds>(left + microseconds(999)).count();
    const int waited = waitFor(s, false, waitMs, cancel);
    if (waited != 0) {
        error = osErrorText(waited);
        return -1;
    }
    const int size = capacity > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
    const int count = ::recv(s, buffer, size, 0);
    if (count == SOCKET_ERROR) {
        error = osErrorText(WSAGetLastError());
        return -1;
    }
    return count;
}

Socket::Idle Socket::idleState() const
{
    if (m_fd < 0 || m_shutDown)
        return Idle::Quiet;
    const SOCKET s = handleOf(m_fd);
    // Never waits: only a socket that is readable now can tell an end of stream or a reset.
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(s, &readSet);
    timeval now{};
    if (select(0, &readSet, nullptr, nullptr, &now) != 1)
        return Idle::Quiet;
    char byte = 0;
    const int count = ::recv(s, &byte, 1, MSG_PEEK);
    if (count == 0)
        return Idle::Closed;
    if (count > 0)
        return Idle::Data;
    const int code = WSAGetLastError();
    return (code == WSAEWOULDBLOCK || code == WSAEINTR) ? Idle::Quiet : Idle::Closed; // a reset or another fault
}

void Socket::shutdownBoth()
{
    if (m_fd >= 0)
        ::shutdown(handleOf(m_fd), SD_BOTH);
    m_shutDown = true;
}

void Socket::close()
{
    if (m_fd >= 0) {
        closesocket(handleOf(m_fd));
        m_fd = -1;
    }
}

// Windows has no eventfd that select() accepts: a loopback datagram socket connected to itself stands in.
// cancel() sends it one datagram, which makes it readable for every wait at once, for good.
Canceller::Canceller()
{
    if (startWinsock() != 0)
        return;
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    if (s == INVALID_SOCKET)
        return;
    keepFromChildren(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return;
    }
    m_fd = fdOf(s);
}

Canceller::~Canceller()
{
    if (m_fd >= 0)
        closesocket(handleOf(m_fd));
}

void Canceller::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_reading >= 0)
            ::shutdown(handleOf(m_reading), SD_BOTH);
    }
    if (m_fd >= 0) {
        const char one = 1;
        ::send(handleOf(m_fd), &one, 1, 0);
    }
}

// Reads here always wait in select() on the cancel socket too, so these only keep the bookkeeping that
// cancel() relies on for a read registered by a caller.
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

// As for Canceller, a loopback datagram socket connected to itself is the wake-up channel WSAPoll accepts;
// it is non-blocking so that a wait can drain every wake-up datagram without blocking.
IdleWait::IdleWait()
{
    if (startWinsock() != 0)
        return;
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    if (s == INVALID_SOCKET)
        return;
    keepFromChildren(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return;
    }
    m_fd = fdOf(s);
}

IdleWait::~IdleWait()
{
    if (m_fd >= 0)
        closesocket(handleOf(m_fd));
}

void IdleWait::wake()
{
    if (m_fd >= 0) {
        const char one = 1;
        ::send(handleOf(m_fd), &one, 1, 0);
    }
}

IdleWait::Woke IdleWait::wait(int socketFd)
{
    for (;;) {
        WSAPOLLFD fds[2] = {};
        fds[0].fd = handleOf(m_fd);
        fds[0].events = POLLRDNORM;
        fds[1].fd = handleOf(socketFd);
        fds[1].events = POLLRDNORM; // an end of stream is readable; a reset shows as POLLHUP or POLLERR
        // WSAPoll takes no invalid entry: without the wake-up socket, the worker looks every few ms.
        WSAPOLLFD* first = m_fd >= 0 ? &fds[0] : &fds[1];
        const ULONG count = (m_fd >= 0 ? 1u : 0u) + (socketFd >= 0 ? 1u : 0u);
        Woke woke;
        if (count == 0) {
            Sleep(5);
            woke.wakeUp = true;
            return woke;
        }
        const int ready = WSAPoll(first, count, m_fd >= 0 ? -1 : 5);
        if (ready == SOCKET_ERROR || m_fd < 0) {
            woke.wakeUp = true;
            if (ready != SOCKET_ERROR && socketFd >= 0)
                woke.connection = fds[1].revents != 0;
            return woke;
        }
        if (fds[0].revents != 0) {
            char drained[64];
            while (::recv(handleOf(m_fd), drained, sizeof drained, 0) > 0) {
            }
            woke.wakeUp = true;
        }
        woke.connection = socketFd >= 0 && fds[1].revents != 0;
        if (woke.wakeUp || woke.connection)
            return woke;
    }
}

} // namespace tarvio::host::platform
