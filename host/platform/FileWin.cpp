// Whole-file reads and deletes through the wide Win32 file functions (paths are never squeezed into the
// ANSI code page).
#include "host/platform/File.h"

#include "host/platform/OsError.h"

#include <windows.h>

namespace tarvio::host::platform {

bool fileAttributesReadable(const std::filesystem::path& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string& error)
{
    // Others may read, write or delete it meanwhile: the launcher may be replacing the file.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastOsErrorText();
        return false;
    }
    char buffer[8192];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
            error = lastOsErrorText();
            CloseHandle(file);
            return false;
        }
        if (count == 0)
            break;
        content.append(buffer, count);
    }
    CloseHandle(file);
    return true;
}

std::optional<std::string> removeFile(const std::filesystem::path& path)
{
    if (!DeleteFileW(path.c_str()))
        return lastOsErrorText();
    return std::nullopt;
}

} // namespace tarvio::host::platform
