// Sockets: a poll loop accepts, each connection reads lines on its own thread.
#include "server/Server.h"

#include "server/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace movira {

namespace {
// Serves a line protocol over TCP: each line a terminal sends goes to the backend, and the answer
// returns as one line. listen must come before run, which accepts connections and starts a thread
// in serve for each. The list of connections is shared under m_connMutex; a thread marks itself
// done at its end, and reap joins it and closes its socket. stop sets a flag and writes to a pipe
// that run polls beside the listening socket, so the loop ends without waiting for its next
// timeout.
std::string addressText(const sockaddr *sa)
{
    char host[NI_MAXHOST] = {0}, serv[NI_MAXSERV] = {0};
    socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (sa->sa_family == AF_INET6)
        return std::string("[") + host + "]:" + serv;
    return std::string(host) + ":" + serv;
}
} // namespace

// Splits "host:port" at the last colon, since an IPv6 host has colons of its own: "[::1]:8080"
// gives "::1" and 8080. host and port are written only on success.
bool parseListenAddress(const std::string &text, std::string &host, uint16_t &port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return false;
    std::string h = text.substr(0, colon), p = text.substr(colon + 1);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (h.empty() || p.size() > 5)
        return false;
    for (char c : p)
        if (c < '0' || c > '9')
            return false;
    // The checks above leave one to five digits, so stoul can neither throw nor overflow; 70000
    // gets this far and is refused by the range test. Port 0 passes, and the system then picks a
    // free port in listen.
    unsigned long v = std::stoul(p);
    if (v > 65535)
        return false;
    host = h;
    port = static_cast<uint16_t>(v);
    return true;
}

Server::Server(Backend &backend, ServerOptions options) : m_backend(backend), m_options(std::move(options))
{
    // Non-blocking, so the write in stop can never hang its caller.
    if (pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

Server::~Server()
{
    stop();
    // Connection threads use this object and its options, so they are joined before the
    // descriptors and members go away.
    reap(true);
    if (m_listenFd >= 0)
        close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
}

void Server::listen()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *res = nullptr;
    std::string port = std::to_string(m_options.port);
    int rc = getaddrinfo(m_options.host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0)
        throw std::runtime_error("endereço " + m_options.host + " inválido: " + gai_strerror(rc));
    std::string lastError = "nenhum endereço";
    // Takes the first address that can be both bound and listened on; a name may resolve to
    // several, IPv4 and IPv6 alike. If none works, the error of the last one tried is reported.
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            m_listenFd = fd;
            break;
        }
        // Kept before close, which may overwrite errno.
        lastError = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(res);
    if (m_listenFd < 0)
        throw std::runtime_error("não foi possível escutar em " + m_options.host + ":" + port + ": " + lastError);
    // Asks the socket instead of the options, because with port 0 the real number is known only
    // after bind.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&ss), &len);
    m_boundAddress = addressText(reinterpret_cast<sockaddr *>(&ss));
    m_boundPort = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                                 : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
}

void Server::stop()
{
    // The first call alone writes to the pipe; later ones, such as the destructor's, return here.
    // The byte is never read, so the pipe stays readable and each later poll on it returns at
    // once.
    if (m_stopping.exchange(true))
        return;
    char b = 1;
    [[maybe_unused]] ssize_t n = write(m_wakePipe[1], &b, 1);
}

void Server::run()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // The one-second timeout lets reap collect finished connections even when nobody new
        // connects.
        int n = poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR)
            break;
        reap(false);
        if (m_stopping)
            break;
        // An interrupted poll also ends up here, with n at -1, and simply starts the next round.
        if (n <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: give the running connections a moment instead of spinning.
                logLine(std::string("accept: ") + std::strerror(errno));
                // Polls the pipe rather than sleeping, so stop still cuts the pause short.
                pollfd wake{m_wakePipe[0], POLLIN, 0};
                poll(&wake, 1, 100);
            }
            continue;
        }
        // A terminal that stops reading must not hold its thread forever.
        timeval sendTimeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Silence ends the connection (see idleTimeout); keepalive finds a peer that vanished without a
        // word sooner than that.
        const auto idleMs = m_options.idleTimeout.count();
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. A zero
        // timeout means to the socket that recv waits without limit.
        timeval idle{static_cast<time_t>(idleMs / 1000), static_cast<suseconds_t>((idleMs % 1000) * 1000)};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        // A silent peer is probed after 60 seconds, then given up after 3 unanswered probes 10
        // seconds apart, about 90 seconds in all.
        int keepIdle = 60, keepInterval = 10, keepCount = 3;
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepIdle, sizeof keepIdle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepInterval, sizeof keepInterval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepCount, sizeof keepCount);
        std::string peer = addressText(reinterpret_cast<sockaddr *>(&ss));
        std::lock_guard lock(m_connMutex);
        if (m_connections.size() >= m_options.maxConnections) {
            logLine("conexão recusada de " + peer + ": limite de conexões");
            sendLine(fd, Backend::refused("Servidor ocupado: limite de conexões atingido").dump());
            close(fd);
            continue;
        }
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->peer = peer;
        Connection *raw = conn.get();
        // Listed and started under the same lock, so reap cannot meet the entry before its thread
        // is assigned.
        m_connections.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] { serve(*raw); });
    }
    // Shut every connection down so its reader wakes, then wait for all of them.
    {
        std::lock_guard lock(m_connMutex);
        // Waking all of them first lets them finish side by side; reap alone would wake each one
        // only after joining the one before.
        for (auto &c : m_connections)
            shutdown(c->fd, SHUT_RDWR);
    }
    reap(true);
}

void Server::reap(bool all)
{
    // Entries move here under the lock and are joined outside it, so waiting for a thread does not
    // hold the mutex.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_connMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished) {
        if (all)
            shutdown(c->fd, SHUT_RDWR);
        if (c->thread.joinable())
            c->thread.join();
        // Closed only after the join: until then the thread may still use the descriptor, whose
        // number the system could otherwise give to a new connection.
        close(c->fd);
    }
}

bool Server::sendLine(int fd, const std::string &line)
{
    std::string out = line + "\n";
    size_t sent = 0;
    while (sent < out.size()) {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE that would end the process. A send
        // timeout also returns false.
        ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Server::serve(Connection &conn)
{
    std::string buffer;
    char chunk[65536];
    size_t commands = 0;
    std::string ending = "encerrada pelo terminal";
    bool open = true;
    while (open && !m_stopping) {
        ssize_t n = recv(conn.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                ending = "sem atividade por " + std::to_string(m_options.idleTimeout.count()) + " ms";
            else if (n < 0)
                ending = std::string("erro de leitura: ") + std::strerror(errno);
            break;
        }
        // A read may end mid-line or hold several lines: after "a\nb" the loop answers "a" and
        // leaves "b" for the next read.
        buffer.append(chunk, static_cast<size_t>(n));
        size_t start = 0;
        for (;;) {
            size_t nl = buffer.find('\n', start);
            if (nl == std::string::npos)
                break;
            // A view into buffer, which therefore must not change until the line is answered; the
            // erase waits until after the loop.
            std::string_view line(buffer.data() + start, nl - start);
            start = nl + 1;
            if (line.size() > m_options.maxLineBytes) {
                sendLine(conn.fd, Backend::refused("Requisição muito grande").dump());
                ending = "requisição muito grande";
                open = false;
                break;
            }
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // A blank line gets a reply too, so the terminal can match replies to its lines by
            // order.
            std::string reply = line.find_first_not_of(" \t") == std::string_view::npos
                                    ? Backend::refused("Requisição vazia").dump()
                                    : m_backend.handleLine(line);
            ++commands;
            if (!sendLine(conn.fd, reply)) {
                ending = "terminal deixou de receber";
                open = false;
                break;
            }
        }
        buffer.erase(0, start);
        // Without a line feed in sight the line may not grow past the limit.
        if (open && buffer.size() > m_options.maxLineBytes) {
            sendLine(conn.fd, Backend::refused("Requisição muito grande").dump());
            ending = "requisição muito grande";
            open = false;
        }
    }
    if (m_stopping && open)
        ending = "servidor encerrando";
    if (!open) {
        // Closing with unread input would reset the connection and could destroy the error reply
        // before the terminal reads it: end our side first, then drain what is still arriving.
        shutdown(conn.fd, SHUT_WR);
        timeval drainTimeout{1, 0};
        setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &drainTimeout, sizeof drainTimeout);
        size_t drained = 0;
        // Bounded by bytes and by one second of silence per read, so a terminal that keeps sending
        // cannot hold the thread without end.
        while (drained < 64 * m_options.maxLineBytes && !m_stopping) {
            ssize_t n = recv(conn.fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            drained += static_cast<size_t>(n);
        }
    }
    logLine("conexão " + conn.peer + ": " + std::to_string(commands) + " comandos, " + ending);
    // Stays the last step: once it is set, run may join this thread and expects it to end at once.
    conn.done = true;
}

} // namespace movira
