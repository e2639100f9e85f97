// The wide command line (argv is in the ANSI code page and loses what it cannot hold), a UTF-8 console and
// standard streams that pass bytes unchanged.
#include "host/platform/Console.h"

#include "host/platform/WinText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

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
    // Lines end in a line feed alone, as on every other system: scripts and the session protocol read the
    // same bytes everywhere (text mode would add carriage returns).
    for (FILE* stream : {stdin, stdout, stderr})
        _setmode(_fileno(stream), _O_BINARY);
}

} // namespace tarvio::host::platform
