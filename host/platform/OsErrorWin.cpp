// FormatMessage-based rendering of Windows error codes (system and Winsock codes alike).
#include "host/platform/OsError.h"

#include "host/platform/WinText.h"

#include <windows.h>

namespace tarvio::host::platform {

std::string osErrorText(int code)
{
    wchar_t* buffer = nullptr;
    // Language 0: the user's display language, as the operator reads it.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                        nullptr);
    std::string text = length && buffer ? toUtf8(std::wstring_view(buffer, length)) : std::string("Unknown error");
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

std::string lastOsErrorText()
{
    // Winsock's WSAGetLastError reads the same per-thread value.
    return osErrorText(static_cast<int>(GetLastError()));
}

} // namespace tarvio::host::platform
