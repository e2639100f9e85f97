// The executable's directory from /proc/self/exe.
#include "host/platform/ExePath.h"

#include <system_error>

namespace tarvio::host::platform {

// Resolves the kernel's link to the running binary and drops the file name; a failed lookup gives
// nothing instead of throwing.
std::optional<std::filesystem::path> executableDirectory()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path())
        return std::nullopt;
    return exe.parent_path();
}

} // namespace tarvio::host::platform
