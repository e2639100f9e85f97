// Qt's own texts (the system print dialog above all) in the counter's language.
#pragma once

class QCoreApplication;

namespace tarvio::printing {

// Installs Qt's Brazilian Portuguese translations on `app`, from the system's Qt translation folder.
// False when they are not installed: Qt's dialogs then stay in English and nothing else changes.
bool installQtTranslations(QCoreApplication& app);

} // namespace tarvio::printing
