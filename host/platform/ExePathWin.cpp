// The executable's directory from GetModuleFileNameW (the working directory plays no part).
#include "host/platform/ExePath.h"

#include <windows.h>

#include <string>

namespace tarvio::host::platform {

std::optional<std::filesystem::path> executableDirectory()
{
    // Paths may be longer than MAX_PATH; a full buffer means the name was cut: grow and ask again.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= 32768)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    const std::filesystem::path exe(buffer);
    if (!exe.has_parent_path())
        return std::nullopt;
    return exe.parent_path();
}

} // namespace tarvio::host::platform
