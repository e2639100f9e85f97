// POSIX programs receive their arguments as bytes; the terminal's locale decides how they look.
#include "host/platform/Console.h"

namespace tarvio::host::platform {

std::vector<std::string> programArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void useUtf8Console() {}

} // namespace tarvio::host::platform
