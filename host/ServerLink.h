// The server link: one TCP connection to the back office, one JSON request line and one reply line.
#pragma once

#include "host/Bridge.h"
#include "host/TcpState.h"
#include "host/platform/Socket.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvio::host {

class CommandTable;

struct LinkSettings {
    std::chrono::milliseconds receiveTimeout{30000};
    std::chrono::milliseconds sendTimeout{10000};
    platform::CancelHandle cancel{};
};

// connect_server: opens a new connection and, on success only, replaces the stored one.
Outcome connectServer(TcpState& state, const LinkSettings& settings, const std::string& host, std::uint16_t port);

// disconnect_server: closes and forgets the stored connection; never fails.
Outcome disconnectServer(TcpState& state);

// send_command: one request line out, one reply line back, parsed.
Outcome sendCommand(TcpState& state, const LinkSettings& settings, const std::string& token,
                    const std::string& command, const std::string& params);

// The exact bytes of one request, line feed included. Throws nlohmann::json::type_error when `command` or
// `token` is not valid UTF-8.
std::string buildRequestLine(const std::string& command, const std::string& params, const std::string& token);

// Adds connect_server, disconnect_server and send_command, all working on `state`.
void registerServerLinkCommands(CommandTable& table, TcpState& state, LinkSettings settings);

} // namespace tarvio::host
