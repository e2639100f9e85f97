// The concrete host: the command table of the terminal run on one worker thread.
#pragma once

#include "host/Bridge.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace tarvio::host {

struct HostOptions {
    // Each wait for reply data on the server link, and each wait to hand request bytes to the system.
    std::chrono::milliseconds receiveTimeout{30000};
    std::chrono::milliseconds sendTimeout{10000};
    // Where Tarvio.token is looked for; by default the directory of the running executable.
    std::optional<std::filesystem::path> tokenDir;
};

// A bridge serving the host commands (connect_server, disconnect_server, send_command, read_token_file,
// delete_token_file, and the printer commands when built with the spooler) over one TcpState.
// Commands run one at a time in submission order on one worker thread. Destroying the host wakes a
// command that is waiting on the network, fails the commands still queued and joins the thread.
std::unique_ptr<Bridge> makeHost(HostOptions options = {});

// The text a queued command fails with when the host is destroyed before running it.
inline constexpr const char* kHostStopped = "Host encerrado antes de executar o comando";

} // namespace tarvio::host
