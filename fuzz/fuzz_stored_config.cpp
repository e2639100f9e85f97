// The stored texts of the station's settings: the terminal configuration ("tarvio-config"; now and then
// through the real settings file), the print and the thermal printer configurations. A stored text may be anything
// (a corrupted file, an older or newer program): loading it must give a usable configuration, and a
// configuration once saved must read back as itself.
#include "client/ConfigStore.h"
#include "client/SettingsStore.h"
#include "printing/PrintConfig.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace tarvio;

namespace {

class MemoryText : public printing::ISettingsText {
public:
    std::optional<QString> readText(const QString& key) const override
    {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(*it);
    }
    void writeText(const QString& key, const QString& text) override { values.insert(key, text); }
    QMap<QString, QString> values;
};

std::string& settingsFolder()
{
    static std::string folder;
    return folder;
}

client::SettingsStore& settingsFile()
{
    static const std::string path = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/tarvio-fuzz-settings-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        settingsFolder() = pattern;
        std::atexit([] { std::filesystem::remove_all(settingsFolder()); });
        return pattern + "/Tarvio.ini";
    }();
    static client::SettingsStore store(QString::fromStdString(path));
    return store;
}

void terminalConfig(const QString& text)
{
    client::ConfigStore store(settingsFile());
    store.loadText(text.toStdString());
    (void)store.configMap();
    (void)store.porta();
    (void)store.codemp();
    (void)store.servidor();
    (void)store.theme();

    // What the station would write back reads back as the same configuration.
    client::ConfigStore again(settingsFile());
    again.loadText(store.persistedText().toStdString());
    if (!(again.config() == store.config()) || again.hasConfig() != store.hasConfig())
        std::abort();
    // The map the configuration screen edits gives the same configuration back.
    if (store.hasConfig() && !(client::TerminalConfig::fromVariantMap(store.configMap()) == store.config()))
        std::abort();
}

// Now and then the whole way, through the settings file itself.
void terminalConfigFile(const QString& text)
{
    client::SettingsStore& settings = settingsFile();
    if (!settings.setValue(client::ConfigStore::kKey, text))
        std::abort();
    client::ConfigStore fromFile(settings);
    fromFile.load();
    client::ConfigStore direct(settings);
    direct.loadText(text.toStdString());
    if (!(fromFile.config() == direct.config()) || fromFile.hasConfig() != direct.hasConfig())
        std::abort();
}

template <class Config>
void printingConfig(const QString& text, const char* key, Config (*load)(const printing::ISettingsText&),
                    void (*save)(printing::ISettingsText&, const Config&))
{
    MemoryText store;
    const QString k = QString::fromLatin1(key);
    store.writeText(k, text);
    const Config config = load(store);
    // A saved record reads back as itself: saving it again writes the same text.
    save(store, config);
    const QString saved = *store.readText(k);
    save(store, load(store));
    if (*store.readText(k) != saved)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(size));
    terminalConfig(text);
    if (qHash(text) % 256 == 0)
        terminalConfigFile(text);
    printingConfig<printing::PrintConfig>(text, printing::PrintConfig::kKey, printing::carregarPrintConfig,
                                          printing::salvarPrintConfig);
    printingConfig<printing::ThermalConfig>(text, printing::ThermalConfig::kKey, printing::carregarThermalConfig,
                                            printing::salvarThermalConfig);
    const auto print = printing::PrintConfig::fromJsonText(text);
    (void)print.larguraChars();
    (void)print.cab1();
    (void)print.autoVale();
    const auto thermal = printing::ThermalConfig::fromJsonText(text);
    (void)thermal.linhasAvanco();
    (void)thermal.codepage();
    (void)thermal.isBrowser();
    return 0;
}
