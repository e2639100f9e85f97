// Printer access through CUPS: the printer queues, and raw jobs of bytes (ESC/POS for the vouchers).
#pragma once

#include "host/Bridge.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvio::host {

class CommandTable;

// Where the spooler is reached; empty means CUPS's own choice (CUPS_SERVER, client.conf, the local
// scheduler). A path starting with '/' is a domain socket.
// The Windows build always uses the local print spooler and does not read it.
struct SpoolerOptions {
    std::string server;
};

// The names of the CUPS queues in the order CUPS lists them (instances, being option sets, are left out).
// No destination: "Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: <CUPS's error, if any>".
Outcome listPrinters(const SpoolerOptions& options = {});

// One raw job "Tarvio-Vale" holding exactly `data`, to the destination named `printerName`. Null once
// CUPS has accepted the whole job; otherwise "Falha ao enviar para impressora '<name>': <cause>", or
// "Erro ao conectar ao CUPS: <system error>" when the scheduler cannot be reached. The name travels
// only as an IPP attribute: no shell, no temporary file.
Outcome printRaw(const std::string& printerName, const std::vector<std::uint8_t>& data,
                 const SpoolerOptions& options = {});

// Adds list_printers and print_raw to the host's table.
void registerSpoolerCommands(CommandTable& table, SpoolerOptions options = {});

} // namespace tarvio::host
