// The terminal's persistent key → text settings.
#include "client/SettingsStore.h"

#include <QSettings>

namespace tarvio::client {

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarvio"),
                                             QStringLiteral("Tarvio")))
{
    m_settings->setAtomicSyncRequired(true);
}

SettingsStore::SettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // QSettings writes through a temporary file renamed over the old one; never in place.
    m_settings->setAtomicSyncRequired(true);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const
{
    return m_settings->fileName();
}

std::optional<QString> SettingsStore::value(const QString& key) const
{
    m_settings->sync(); // another store on the same file may have written since
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsStore::setValue(const QString& key, const QString& text)
{
    m_settings->setValue(key, text);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool SettingsStore::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace tarvio::client
