// The deterministic demonstration company database.
#pragma once

#include "server/Db.h"

#include <filesystem>
#include <string>

namespace movira {

struct DemoSettings {
    std::string password = "1234"; // the cashier's password; hashed before it is stored
    bool fastHash = true;          // minimum argon2id cost, so demo logins stay quick
};

// Writes the demo database to `file` when it is absent: built beside it under a temporary name and
// renamed when complete, so a half-built file never remains. Returns true when it was created.
bool createDemoDatabaseFile(const std::filesystem::path &file, const DemoSettings &settings);

// Fills an empty database (schema already created) with the demo company.
void fillDemoDatabase(Db &db, const DemoSettings &settings);

// Opens a new cash period on a register. Refuses when one is already open; returns its code.
int64_t openCashPeriod(Db &db, int64_t codcx, int64_t vlrabrtCentavos);
// Closes the open period of a register; returns its code. Refuses when none is open.
int64_t closeCashPeriod(Db &db, int64_t codcx);

// Argon2id hash of a password in libsodium's text form.
std::string hashPassword(const std::string &password, bool fast);

} // namespace movira
