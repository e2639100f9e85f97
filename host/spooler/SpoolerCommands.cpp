// The printer commands in the host's table.
#include "host/spooler/Spooler.h"

#include "host/CommandTable.h"

namespace tarvio::host {

// Binds both command names to closures that call the spooler functions. Each closure holds its own
// copy of the options, so it stays valid after this call returns.
void registerSpoolerCommands(CommandTable& table, SpoolerOptions options)
{
    table.add({"list_printers", {}, [options](const json&) { return listPrinters(options); }});
    table.add({"print_raw",
               {{"printerName", ArgType::Text}, {"data", ArgType::Bytes}},
               [options](const json& args) {
                   // These keys must match the argument names declared just above.
                   return printRaw(textArg(args, "printerName"), bytesArg(args, "data"), options);
               }});
}

} // namespace tarvio::host
