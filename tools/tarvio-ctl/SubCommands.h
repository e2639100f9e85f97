// tarvio-ctl's table of sub-commands. A source file in this folder adds its own sub-commands with a
// static SubCommandRegistrar; main() finds them by name.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarvio::ctl {

struct CtlIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

struct SubCommand {
    std::string name;
    std::string usage;   // e.g. "invoke COMMAND ['JSON']"
    std::string summary; // one line for --help
    // Receives the words after the sub-command's name; returns the process exit status.
    std::function<int(const std::vector<std::string>& words, CtlIo& io)> run;
};

// Every registered sub-command, in registration order.
std::vector<SubCommand>& subCommands();

struct SubCommandRegistrar {
    explicit SubCommandRegistrar(SubCommand command) { subCommands().push_back(std::move(command)); }
};

// Exit statuses shared by the sub-commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the command ran and failed
inline constexpr int kExitUsage = 2;  // the command line itself is wrong

} // namespace tarvio::ctl
