// The terminal's local configuration, kept under "tarvio-config" in the settings store.
#pragma once

#include "client/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvio::client {

// A field may be missing when a stored configuration lacked it; it then stays missing (it is not
// filled from the defaults) and is left out when written back.
struct TerminalConfig {
    std::optional<QString> servidor = QString();
    std::optional<int> porta = 4567;
    std::optional<qint64> codemp = 0;
    std::optional<QString> empresa = QString();
    std::optional<QString> dbuser = QString();
    std::optional<QString> dbname = QString();
    std::optional<QString> layoutPDV = QStringLiteral("PDVTouch");
    std::optional<QString> theme = QStringLiteral("dark");

    // Keys in this order, missing fields left out.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    // Fields of a stored object; a key that is missing or unusable stays missing.
    static TerminalConfig fromJson(const nlohmann::json& obj);
    [[nodiscard]] QVariantMap toVariantMap() const;
    static TerminalConfig fromVariantMap(const QVariantMap& map);
    friend bool operator==(const TerminalConfig&, const TerminalConfig&) = default;
};

class ConfigStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap config READ configMap NOTIFY configChanged)
    Q_PROPERTY(bool hasConfig READ hasConfig NOTIFY hasConfigChanged)
    // The fields, with the default when missing.
    Q_PROPERTY(QString servidor READ servidor NOTIFY configChanged)
    Q_PROPERTY(int porta READ porta NOTIFY configChanged)
    Q_PROPERTY(qint64 codemp READ codemp NOTIFY configChanged)
    Q_PROPERTY(QString empresa READ empresa NOTIFY configChanged)
    Q_PROPERTY(QString dbuser READ dbuser NOTIFY configChanged)
    Q_PROPERTY(QString dbname READ dbname NOTIFY configChanged)
    Q_PROPERTY(QString layoutPDV READ layoutPDV NOTIFY configChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY configChanged)

public:
    static inline const QString kKey = QStringLiteral("tarvio-config");

    // `settings` must outlive the store. Call load() once at start-up.
    explicit ConfigStore(SettingsStore& settings, QObject* parent = nullptr);

    // Reads "tarvio-config": missing, not JSON, or another version leave the defaults; otherwise the
    // stored config replaces the default one as a whole. Never writes the key.
    void load();
    // What load() does with the stored text, for a text at hand.
    void loadText(const std::string& text);

    [[nodiscard]] const TerminalConfig& config() const { return m_config; }
    [[nodiscard]] bool hasConfig() const { return m_hasConfig; }
    [[nodiscard]] QVariantMap configMap() const { return m_config.toVariantMap(); }
    [[nodiscard]] QString servidor() const;
    [[nodiscard]] int porta() const;
    [[nodiscard]] qint64 codemp() const;
    [[nodiscard]] QString empresa() const;
    [[nodiscard]] QString dbuser() const;
    [[nodiscard]] QString dbname() const;
    [[nodiscard]] QString layoutPDV() const;
    [[nodiscard]] QString theme() const;

    // The exact stored text: {"state":{"config":{…},"hasConfig":…},"version":0}.
    [[nodiscard]] QString persistedText() const;

    // Sets the config, marks the terminal configured and writes the stored text. False when the
    // settings file could not be written (the new config is still in effect).
    bool setConfig(const TerminalConfig& config);
    Q_INVOKABLE bool setConfig(const QVariantMap& config);

Q_SIGNALS:
    void configChanged();
    void hasConfigChanged();
    void changed(); // once per action

private:
    SettingsStore& m_settings;
    TerminalConfig m_config;
    bool m_hasConfig = false;
};

} // namespace tarvio::client
