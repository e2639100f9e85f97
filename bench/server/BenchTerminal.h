// A simulated terminal for the back office's load benchmarks: its own loopback connection and
// session, one command at a time, the round trip of each command kept per command name.
#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace movira::bench {

using json = nlohmann::json;

class BenchTerminal {
public:
    explicit BenchTerminal(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{60, 0}; // a server that stops answering ends the run instead of hanging it
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(m_fd);
            throw std::runtime_error("connect");
        }
        json r = call("auth.login", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", ""}});
        if (!r.is_object() || r.value("status", "") != "ok") {
            close(m_fd);
            throw std::runtime_error("login: " + r.dump());
        }
        m_token = r["data"]["token"];
        reset();
    }
    ~BenchTerminal() { close(m_fd); }
    BenchTerminal(const BenchTerminal &) = delete;
    BenchTerminal &operator=(const BenchTerminal &) = delete;

    // The reply, or null when the connection was lost (counted in `lost`); a reply that is not "ok" is
    // counted in `refused`.
    json call(const std::string &command, const json &data)
    {
        const std::string line = json{{"command", command}, {"data", data}, {"token", m_token}}.dump() + "\n";
        const auto t0 = std::chrono::steady_clock::now();
        if (send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
            ++lost;
            return nullptr;
        }
        std::string reply;
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                reply = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                break;
            }
            char chunk[65536];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ++lost;
                return nullptr;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        latencies[command].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        json r = json::parse(reply);
        if (r["status"] != "ok")
            ++refused;
        return r;
    }

    // Forgets what was measured so far (the warm-up, the login).
    void reset()
    {
        latencies.clear();
        refused = lost = 0;
    }

    std::map<std::string, std::vector<double>> latencies; // milliseconds, per command
    int refused = 0, lost = 0;

private:
    int m_fd = -1;
    std::string m_token;
    std::string m_buffer;
};

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

} // namespace movira::bench
