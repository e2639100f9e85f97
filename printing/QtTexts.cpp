// Qt's own texts in Brazilian Portuguese.
#include "printing/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvio::printing {

bool installQtTranslations(QCoreApplication& app)
{
    // Owned by the application: the texts are needed for as long as it runs.
    auto* texts = new QTranslator(&app);
    if (!texts->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}

} // namespace tarvio::printing
