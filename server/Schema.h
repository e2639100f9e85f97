// The company database: tables and the few fixed queries shared by the commands and the demo.
#pragma once

#include "server/Db.h"

namespace movira {

constexpr int kSchemaVersion = 1;

// Creates every table when absent.
void createSchema(Db &db);

// Sale status codes (stavnd).
constexpr int kVendaAberta = 1;
constexpr int kVendaFinalizada = 2;
constexpr int kVendaCancelada = 3;

} // namespace movira
