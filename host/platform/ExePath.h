// The running executable's own location (one seam per platform).
#pragma once

#include <filesystem>
#include <optional>

namespace tarvio::host::platform {

// The directory holding the running executable, or nothing when the system cannot tell.
std::optional<std::filesystem::path> executableDirectory();

} // namespace tarvio::host::platform
