// The terminal's persistent key → text settings (QSettings, INI file), written atomically.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace tarvio::client {

class SettingsStore {
public:
    // The user's settings file (~/.config/Tarvio/Tarvio.ini on Linux).
    SettingsStore();
    // A settings file of its own (tests, tools).
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    [[nodiscard]] QString filePath() const;
    [[nodiscard]] std::optional<QString> value(const QString& key) const;
    // Writes the whole file anew (temporary file, then rename): a crash mid-write leaves the old file.
    // False when the file could not be written.
    bool setValue(const QString& key, const QString& text);
    bool remove(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace tarvio::client
