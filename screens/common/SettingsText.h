// The station's settings store as the printing records read and write it.
#pragma once

#include "client/SettingsStore.h"
#include "printing/PrintConfig.h"

namespace tarvio::screens {

class SettingsText final : public printing::ISettingsText {
public:
    // `settings` must outlive this adapter.
    explicit SettingsText(client::SettingsStore& settings)
        : m_settings(settings)
    {
    }
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override { return m_settings.value(key); }
    void writeText(const QString& key, const QString& text) override { m_settings.setValue(key, text); }

private:
    client::SettingsStore& m_settings;
};

} // namespace tarvio::screens
