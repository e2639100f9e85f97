// A resolved address and the literal hosts that need no resolver, the same on every platform; included
// by one socket source per platform after its own socket headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace tarvio::host::platform::detail {

struct Address {
    sockaddr_storage storage{};
#ifdef _WIN32
    int length = 0;
#else
    socklen_t length = 0;
#endif
    int family = AF_UNSPEC;
};

// Literal "a.b.c.d" or "[v6]" hosts are used as they are, without asking the resolver.
inline std::optional<Address> literalAddress(const std::string& host, unsigned port)
{
    Address address;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&address.storage);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<std::uint16_t>(port));
        sin->sin_addr = v4;
        address.length = sizeof(sockaddr_in);
        address.family = AF_INET;
        return address;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner = host.substr(1, host.size() - 2);
        in6_addr v6{};
        if (inet_pton(AF_INET6, inner.c_str(), &v6) == 1) {
            auto* sin6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
            sin6->sin6_family = AF_INET6;
            sin6->sin6_port = htons(static_cast<std::uint16_t>(port));
            sin6->sin6_addr = v6;
            address.length = sizeof(sockaddr_in6);
            address.family = AF_INET6;
            return address;
        }
    }
    return std::nullopt;
}

} // namespace tarvio::host::platform::detail
