// The wide command line (argv is in the ANSI code page and loses what it cannot hold) and a UTF-8 console.
#include "host/platform/Console.h"

#include "host/platform/WinText.h"

#include <windows.h>
#include <shellapi.h>

namespace tarvio::host::platform {

std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(toUtf8(words[i]));
    LocalFree(words);
    return result;
}

void useUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

} // namespace tarvio::host::platform
