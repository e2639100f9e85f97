// MultiByteToWideChar / WideCharToMultiByte with the UTF-8 code page, whatever the system's ANSI page is.
#include "host/platform/WinText.h"

#include <windows.h>

namespace tarvio::host::platform {

std::wstring toWide(std::string_view utf8)
{
    // A zero input length makes MultiByteToWideChar fail, so empty text returns before the call.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // The explicit size matters because a string_view need not end in NUL. This first call only
    // measures: "é", two bytes, gives 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    // With CP_UTF8 the last two arguments must be null or the call fails. L"é", one unit, measures
    // 2 bytes.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace tarvio::host::platform
