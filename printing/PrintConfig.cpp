// Loading and saving of the printing records.
#include "printing/PrintConfig.h"

#include "host/JsonText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvio::printing {

namespace {

ordered_json printDefaults()
{
    ordered_json o = ordered_json::object();
    o["largura"] = "80mm";
    o["cab1"] = "";
    o["cab2"] = "";
    o["autoVale"] = false;
    o["autoCupom"] = false;
    return o;
}

ordered_json thermalDefaults()
{
    ordered_json o = ordered_json::object();
    o["model"] = "browser";
    o["printerName"] = "";
    o["corteParcial"] = false;
    o["linhasAvanco"] = 2;
    o["codepage"] = 2;
    return o;
}

ordered_json overlay(ordered_json base, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // A corrupted, over-deep text would exhaust the stack when its members are copied: unreadable.
    if (host::exceedsJsonDepth(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        return base;
    const auto parsed = ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return base;
    for (const auto& [key, value] : parsed.items())
        base[key] = value; // an existing key keeps its place, a new one is appended
    return base;
}

QString toText(const ordered_json& o)
{
    // Invalid UTF-8 cannot get in through the setters (QString), only through a stored text that
    // parsed, so plain dump is safe; replace keeps it total anyway.
    return QString::fromStdString(o.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QString textOr(const ordered_json& o, const char* key, const char* def)
{
    const auto it = o.find(key);
    if (it != o.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromUtf8(def);
}

bool boolOr(const ordered_json& o, const char* key, bool def)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : def;
}

int intOr(const ordered_json& o, const char* key, int def)
{
    const auto it = o.find(key);
    if (it == o.end())
        return def;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        return u <= std::uint64_t(std::numeric_limits<int>::max()) ? static_cast<int>(u) : def;
    }
    if (it->is_number_integer()) {
        const auto n = it->get<std::int64_t>();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n)
                                                                                             : def;
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e9)
            return static_cast<int>(d);
    }
    return def;
}

} // namespace

PrintConfig::PrintConfig() : m_obj(printDefaults()) {}

PrintConfig PrintConfig::fromJsonText(const QString& text)
{
    PrintConfig c;
    c.m_obj = overlay(printDefaults(), text);
    return c;
}

QString PrintConfig::toJsonText() const { return toText(m_obj); }
QString PrintConfig::largura() const { return textOr(m_obj, "largura", "80mm"); }
QString PrintConfig::cab1() const { return textOr(m_obj, "cab1", ""); }
QString PrintConfig::cab2() const { return textOr(m_obj, "cab2", ""); }
bool PrintConfig::autoVale() const { return boolOr(m_obj, "autoVale", false); }
bool PrintConfig::autoCupom() const { return boolOr(m_obj, "autoCupom", false); }
void PrintConfig::setLargura(const QString& v) { m_obj["largura"] = v.toStdString(); }
void PrintConfig::setCab1(const QString& v) { m_obj["cab1"] = v.toStdString(); }
void PrintConfig::setCab2(const QString& v) { m_obj["cab2"] = v.toStdString(); }
void PrintConfig::setAutoVale(bool v) { m_obj["autoVale"] = v; }
void PrintConfig::setAutoCupom(bool v) { m_obj["autoCupom"] = v; }
int PrintConfig::larguraChars() const { return largura() == QLatin1String("58mm") ? 32 : 48; }

ThermalConfig::ThermalConfig() : m_obj(thermalDefaults()) {}

ThermalConfig ThermalConfig::fromJsonText(const QString& text)
{
    ThermalConfig c;
    c.m_obj = overlay(thermalDefaults(), text);
    return c;
}

QString ThermalConfig::toJsonText() const { return toText(m_obj); }
QString ThermalConfig::model() const { return textOr(m_obj, "model", "browser"); }
QString ThermalConfig::printerName() const { return textOr(m_obj, "printerName", ""); }
bool ThermalConfig::corteParcial() const { return boolOr(m_obj, "corteParcial", false); }
int ThermalConfig::linhasAvanco() const { return intOr(m_obj, "linhasAvanco", 2); }
int ThermalConfig::codepage() const { return intOr(m_obj, "codepage", 2); }
void ThermalConfig::setModel(const QString& v) { m_obj["model"] = v.toStdString(); }
void ThermalConfig::setPrinterName(const QString& v) { m_obj["printerName"] = v.toStdString(); }
void ThermalConfig::setCorteParcial(bool v) { m_obj["corteParcial"] = v; }
void ThermalConfig::setLinhasAvanco(int v) { m_obj["linhasAvanco"] = v; }
void ThermalConfig::setCodepage(int v) { m_obj["codepage"] = v; }

PrintConfig carregarPrintConfig(const ISettingsText& store)
{
    const auto text = store.readText(QString::fromLatin1(PrintConfig::kKey));
    return text ? PrintConfig::fromJsonText(*text) : PrintConfig();
}

ThermalConfig carregarThermalConfig(const ISettingsText& store)
{
    const auto text = store.readText(QString::fromLatin1(ThermalConfig::kKey));
    return text ? ThermalConfig::fromJsonText(*text) : ThermalConfig();
}

void salvarPrintConfig(ISettingsText& store, const PrintConfig& cfg)
{
    store.writeText(QString::fromLatin1(PrintConfig::kKey), cfg.toJsonText());
}

void salvarThermalConfig(ISettingsText& store, const ThermalConfig& cfg)
{
    store.writeText(QString::fromLatin1(ThermalConfig::kKey), cfg.toJsonText());
}

} // namespace tarvio::printing
