// tarvio-ctl: the installers' and support tool; runs the terminal's host commands from a shell.
#include "tools/tarvio-ctl/SubCommands.h"

#include "host/platform/Console.h"

#include <iostream>

namespace tarvio::ctl {

std::vector<SubCommand>& subCommands()
{
    // Built on the first call, so a registrar in another source file can append during static
    // initialization whatever order the files initialize in; a namespace-scope vector might not be
    // constructed yet.
    static std::vector<SubCommand> table;
    return table;
}

namespace {

void printHelp(std::ostream& out)
{
    out << "Uso: tarvio-ctl SUBCOMANDO [ARGUMENTOS]\n\n"
           "Executa os comandos do host do terminal Tarvio (o mesmo código do PDV).\n\n"
           "Subcomandos:\n";
    for (const SubCommand& command : subCommands())
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    out << "  --help\n      mostra esta ajuda\n\n"
           "Saída: 0 sucesso; 1 o comando falhou (texto na saída de erro); 2 linha de comando inválida.\n";
}

} // namespace

} // namespace tarvio::ctl

int main(int argc, char** argv)
{
    using namespace tarvio::ctl;
    // Must come before any stream I/O. From here on, mixing printf with std::cout can reorder
    // output.
    std::ios::sync_with_stdio(false);
    tarvio::host::platform::useUtf8Console();
    CtlIo io{std::cin, std::cout, std::cerr};
    const std::vector<std::string> words = tarvio::host::platform::programArguments(argc, argv);
    if (words.empty()) {
        printHelp(std::cerr);
        return kExitUsage;
    }
    const std::string name = words[0];
    // Tested before the table, so a sub-command registered under one of these names would never
    // run.
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(std::cout);
        return kExitOk;
    }
    // The first match wins, so a later duplicate name is listed in the help but unreachable. For
    // "invoke X", run receives {"X"}; for "invoke" alone, an empty vector.
    for (const SubCommand& command : subCommands()) {
        if (command.name == name)
            return command.run(std::vector<std::string>(words.begin() + 1, words.end()), io);
    }
    std::cerr << "tarvio-ctl: subcomando desconhecido: " << name << "\n";
    printHelp(std::cerr);
    return kExitUsage;
}
