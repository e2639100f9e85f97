// Loopback scripted server for the host tests, on Winsock.
#include "tests/host/ScriptedServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdexcept>

namespace tarvio::test {

namespace {

// -1 stands for INVALID_SOCKET, as the shared header stores an int. The round trip through fdOf
// holds for socket values below 2^31; a larger one would turn negative and read as no socket.
SOCKET handleOf(int fd)
{
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned>(fd));
}

int fdOf(SOCKET s)
{
    return s == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<unsigned>(s));
}

void startWinsock()
{
    // A static local is initialised once, even with several threads calling, so WSAStartup runs a
    // single time. Its result is kept, and after a failure each later call throws too.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("scripted server: Winsock does not start");
}

// Like the host's own sockets, the test server's stay out of child processes (a test checks them all).
void keepFromChildren(SOCKET s)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

// Whether `s` becomes readable within `ms` milliseconds.
bool readable(SOCKET s, long ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Split into seconds and microseconds: 50 ms gives {0, 50000}, 1500 ms gives {1, 500000}.
    // Winsock ignores select's first argument. A time-out (0) and an error (-1) both come out as
    // false.
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &limit) == 1;
}

} // namespace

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
    // The predicate covers a gate opened before the wait and wake-ups without cause; at the limit
    // the result is whatever m_open then holds.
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
        const auto newline = m_pending.find('\n', searched);
        // Set before the next recv appends, so the following search starts at the first new byte.
        searched = m_pending.size();
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline + 1);
            m_pending.erase(0, newline + 1);
            m_owner->recordLine(line);
            return line;
        }
        char buffer[4096];
        const int count = ::recv(handleOf(m_fd), buffer, sizeof buffer, 0);
        // A closed connection, an error and an already closed peer all end the reading; a line
        // without its line feed is never recorded.
        if (count <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

void Peer::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Winsock takes the length as an int and has no SIGPIPE to suppress. A partial send leaves
        // the rest for the next turn.
        const int sent = ::send(handleOf(m_fd), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0)
            return; // the client went away; the test sees it on its side
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void Peer::close()
{
    if (m_fd >= 0) {
        closesocket(handleOf(m_fd));
        m_fd = -1;
    }
}

void Peer::closeWrite()
{
    // Keeps the handle, so readLine still works afterwards and the destructor still closes it.
    if (m_fd >= 0)
        ::shutdown(handleOf(m_fd), SD_SEND);
}

void Peer::reset()
{
    if (m_fd >= 0) {
        // On with zero seconds, which turns the close below into an abortive one.
        linger option{1, 0};
        ::setsockopt(handleOf(m_fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
        close();
    }
}

bool Peer::waitForClientClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // A closed connection also counts as readable, with recv then returning 0, so the end is
        // noticed within the current 100 ms slice.
        if (readable(handleOf(m_fd), 100)) {
            char buffer[4096];
            if (::recv(handleOf(m_fd), buffer, sizeof buffer, 0) <= 0)
                return true;
        }
    }
    return false;
}

ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script))
{
    // Has to precede the first socket call, which fails while Winsock is not started.
    startWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_listenFd = fdOf(listener);
    keepFromChildren(listener);
    // A small receive buffer (inherited by accepted connections) so a server that does not read makes
    // the client's writes wait after a few megabytes, not dozens.
    const int receiveBuffer = 128 * 1024;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Also catches a failed socket() from above; the chain stops at the first step that fails.
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted server: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, listener] {
        // The index moves on only when a script runs, so an empty look or a failed accept uses
        // none up.
        for (int index = 0; !m_stopping;) {
            // Closing a listener does not reliably wake a blocked accept here: look for the stop often.
            if (!readable(listener, 50))
                continue;
            const SOCKET s = ::accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                continue;
            keepFromChildren(s);
            ++m_accepted;
            // Destroyed at the end of the turn, which closes the connection; a second client is
            // not served until the first script returns.
            Peer peer(fdOf(s), this);
            m_script(peer, index++);
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    // The order matters: the flag ends the loop within about 50 ms unless a script is running,
    // join waits for that, and only then is the listener closed, as the thread uses it until the
    // end.
    m_stopping = true;
    m_thread.join();
    closesocket(handleOf(m_listenFd));
}

std::vector<std::string> ScriptedServer::received()
{
    // The server's thread may be adding a line meanwhile, so the copy is made under the lock.
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ScriptedServer::recordLine(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

std::uint16_t closedPort()
{
    // May be called before any ScriptedServer exists, so it starts Winsock itself.
    startWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket was bound but never listened, so closing it leaves a port number that refuses
    // connections until something else takes it.
    closesocket(s);
    return ntohs(address.sin_port);
}

} // namespace tarvio::test
