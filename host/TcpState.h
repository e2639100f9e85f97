// The host's one piece of shared state: the optional open server connection, behind one lock.
#pragma once

#include "host/platform/Socket.h"

#include <mutex>
#include <optional>

namespace tarvio::host {

struct TcpState {
    std::mutex mutex;
    // The connection of the last successful connect_server; absent before it and after disconnect_server.
    std::optional<platform::Socket> stream;
};

} // namespace tarvio::host
