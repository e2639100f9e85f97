// The program's command line and console in UTF-8, as the rest of the host speaks (one seam per platform).
#pragma once

#include <string>
#include <vector>

namespace tarvio::host::platform {

// The words after the program's name, in UTF-8 whatever the system's code page.
std::vector<std::string> programArguments(int argc, char** argv);

// Makes a console that shows the program's output read it as UTF-8, and the standard streams pass bytes
// unchanged (no line-end translation), so pipes and files get exactly what is written.
void useUtf8Console();

} // namespace tarvio::host::platform
