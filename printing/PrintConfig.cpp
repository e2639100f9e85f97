// Loading and saving of the printing records.
#include "printing/PrintConfig.h"

#include "host/JsonText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvio::printing {

namespace {

// Insertion order here is the member order of the saved text. Each value is repeated as the
// fallback in the getter of the same member, so the two must change together.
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

// The optional members cupomTermico and abrirGaveta stay out of this table: listing them would add
// them to each record that is loaded and saved.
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

ordered_json pixDefaults()
{
    ordered_json o = ordered_json::object();
    o["chave"] = "";
    o["nome"] = "";
    o["cidade"] = "";
    o["txid"] = "";
    return o;
}

ordered_json balancaDefaults()
{
    ordered_json o = ordered_json::object();
    o["ativo"] = false;
    o["digitosCodigo"] = 5;
    o["valor"] = "preco";
    return o;
}

// Lays the stored members over `base`. With the print defaults, {"cab1":"X","foo":1} changes cab1
// in its place and puts foo after autoCupom. A nested object replaces the member whole, and a
// stored null replaces the default too, leaving the typed getter to fall back.
ordered_json overlay(ordered_json base, const QString& text)
{
    // Kept in a variable because the depth check and the parser both read this buffer through
    // pointers.
    const QByteArray utf8 = text.toUtf8();
    // A corrupted, over-deep text would exhaust the stack when its members are copied: unreadable.
    if (host::exceedsJsonDepth(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        return base;
    // With exceptions turned off, bad JSON comes back as a discarded value; an empty text does as
    // well, so it also ends in the defaults.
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

// Looks up with find so that reading never adds a member, which would then be saved.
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

// Reads a whole number that fits an int, in whichever of the library's three number forms it is
// held; a numeric string such as "5" gives `def`.
int intOr(const ordered_json& o, const char* key, int def)
{
    const auto it = o.find(key);
    if (it == o.end())
        return def;
    // Unsigned is tested first because is_number_integer() is true for it as well. The parser
    // holds non-negative whole numbers as unsigned, while a value put in by a setter is signed.
    // 3000000000 exceeds an int and gives `def`.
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
        // 5.0 reads as 5 and 2.5 as `def`. The bound is checked before the cast, since converting
        // a double outside int's range is undefined behaviour; 1e9 itself is already refused.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e9)
            return static_cast<int>(d);
    }
    return def;
}

} // namespace

PrintConfig::PrintConfig() : m_obj(printDefaults()) {}

// Loading has no failure result: the caller cannot tell an unreadable text from a stored set of
// defaults.
PrintConfig PrintConfig::fromJsonText(const QString& text)
{
    PrintConfig c;
    c.m_obj = overlay(printDefaults(), text);
    return c;
}

// Members the loaded text lacked are written out with their defaults, so a save may be longer than
// what was read.
QString PrintConfig::toJsonText() const { return toText(m_obj); }
QString PrintConfig::largura() const { return textOr(m_obj, "largura", "80mm"); }
QString PrintConfig::cab1() const { return textOr(m_obj, "cab1", ""); }
QString PrintConfig::cab2() const { return textOr(m_obj, "cab2", ""); }
bool PrintConfig::autoVale() const { return boolOr(m_obj, "autoVale", false); }
bool PrintConfig::autoCupom() const { return boolOr(m_obj, "autoCupom", false); }
// Assigning replaces a value of any JSON type and keeps the member's position. The text is stored
// as UTF-8, the encoding the JSON library expects.
void PrintConfig::setLargura(const QString& v) { m_obj["largura"] = v.toStdString(); }
void PrintConfig::setCab1(const QString& v) { m_obj["cab1"] = v.toStdString(); }
void PrintConfig::setCab2(const QString& v) { m_obj["cab2"] = v.toStdString(); }
void PrintConfig::setAutoVale(bool v) { m_obj["autoVale"] = v; }
void PrintConfig::setAutoCupom(bool v) { m_obj["autoCupom"] = v; }
// The match is exact: "58MM" or "58 mm" counts as 48 characters.
int PrintConfig::larguraChars() const { return largura() == QLatin1String("58mm") ? 32 : 48; }

ThermalConfig::ThermalConfig() : m_obj(thermalDefaults()) {}

ThermalConfig ThermalConfig::fromJsonText(const QString& text)
{
    ThermalConfig c;
    c.m_obj = overlay(thermalDefaults(), text);
    return c;
}

QString ThermalConfig::toJsonText() const { return toText(m_obj); }
// An empty stored string is still a string, so it is returned as it is and isBrowser() is then
// false.
QString ThermalConfig::model() const { return textOr(m_obj, "model", "browser"); }
QString ThermalConfig::printerName() const { return textOr(m_obj, "printerName", ""); }
bool ThermalConfig::corteParcial() const { return boolOr(m_obj, "corteParcial", false); }
// No range is applied here or in codepage(): a negative or very large stored int reaches the
// caller unchanged.
int ThermalConfig::linhasAvanco() const { return intOr(m_obj, "linhasAvanco", 2); }
int ThermalConfig::codepage() const { return intOr(m_obj, "codepage", 2); }
void ThermalConfig::setModel(const QString& v) { m_obj["model"] = v.toStdString(); }
void ThermalConfig::setPrinterName(const QString& v) { m_obj["printerName"] = v.toStdString(); }
void ThermalConfig::setCorteParcial(bool v) { m_obj["corteParcial"] = v; }
void ThermalConfig::setLinhasAvanco(int v) { m_obj["linhasAvanco"] = v; }
void ThermalConfig::setCodepage(int v) { m_obj["codepage"] = v; }

bool ThermalConfig::cupomTermico() const { return boolOr(m_obj, "cupomTermico", false); }
// Setting false on a record without the member still adds it. The record then no longer compares
// equal to one where it was never set, though both read as off.
void ThermalConfig::setCupomTermico(bool v) { m_obj["cupomTermico"] = v; }
bool ThermalConfig::abrirGaveta() const { return boolOr(m_obj, "abrirGaveta", false); }
void ThermalConfig::setAbrirGaveta(bool v) { m_obj["abrirGaveta"] = v; }

PixConfig::PixConfig() : m_obj(pixDefaults()) {}

PixConfig PixConfig::fromJsonText(const QString& text)
{
    PixConfig c;
    c.m_obj = overlay(pixDefaults(), text);
    return c;
}

QString PixConfig::toJsonText() const { return toText(m_obj); }
QString PixConfig::chave() const { return textOr(m_obj, "chave", ""); }
QString PixConfig::nome() const { return textOr(m_obj, "nome", ""); }
QString PixConfig::cidade() const { return textOr(m_obj, "cidade", ""); }
QString PixConfig::txid() const { return textOr(m_obj, "txid", ""); }
void PixConfig::setChave(const QString& v) { m_obj["chave"] = v.toStdString(); }
void PixConfig::setNome(const QString& v) { m_obj["nome"] = v.toStdString(); }
void PixConfig::setCidade(const QString& v) { m_obj["cidade"] = v.toStdString(); }
void PixConfig::setTxid(const QString& v) { m_obj["txid"] = v.toStdString(); }

// Trims only for the test: the getters still return the text with its blanks, and pixPayload does
// its own trimming and folding.
bool PixConfig::ativo() const
{
    return !chave().trimmed().isEmpty() && !nome().trimmed().isEmpty() && !cidade().trimmed().isEmpty();
}

BalancaConfig::BalancaConfig() : m_obj(balancaDefaults()) {}

BalancaConfig BalancaConfig::fromJsonText(const QString& text)
{
    BalancaConfig c;
    c.m_obj = overlay(balancaDefaults(), text);
    return c;
}

QString BalancaConfig::toJsonText() const { return toText(m_obj); }
bool BalancaConfig::ativo() const { return boolOr(m_obj, "ativo", false); }

// The correction applies to the reading alone: a stored 7 is used as 5, yet toJsonText() still
// writes 7.
int BalancaConfig::digitosCodigo() const
{
    const int n = intOr(m_obj, "digitosCodigo", 5);
    return n >= 4 && n <= 6 ? n : 5;
}

// Narrows the text to one of two values, so callers need no third case: "peso" must match exactly,
// and "Peso", an empty text or a number all read as "preco".
QString BalancaConfig::valor() const
{
    return textOr(m_obj, "valor", "preco") == QLatin1String(kPeso) ? QString::fromLatin1(kPeso)
                                                                    : QString::fromLatin1(kPreco);
}

void BalancaConfig::setAtivo(bool v) { m_obj["ativo"] = v; }
// Takes any int; the limit to 4 to 6 is applied when reading.
void BalancaConfig::setDigitosCodigo(int v) { m_obj["digitosCodigo"] = v; }
void BalancaConfig::setValor(const QString& v) { m_obj["valor"] = v.toStdString(); }

// A key that was never written and a stored empty text both end as the default record.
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

// To keep members this class does not know, change a record that was loaded from the store; saving
// a freshly constructed one drops them.
void salvarPrintConfig(ISettingsText& store, const PrintConfig& cfg)
{
    store.writeText(QString::fromLatin1(PrintConfig::kKey), cfg.toJsonText());
}

void salvarThermalConfig(ISettingsText& store, const ThermalConfig& cfg)
{
    store.writeText(QString::fromLatin1(ThermalConfig::kKey), cfg.toJsonText());
}

// Without a stored record the result has blank fields, so ativo() is false and pixPayload returns
// an empty text.
PixConfig carregarPixConfig(const ISettingsText& store)
{
    const auto text = store.readText(QString::fromLatin1(PixConfig::kKey));
    return text ? PixConfig::fromJsonText(*text) : PixConfig();
}

void salvarPixConfig(ISettingsText& store, const PixConfig& cfg)
{
    store.writeText(QString::fromLatin1(PixConfig::kKey), cfg.toJsonText());
}

// The stored text is taken as it is; unusable digit counts or modes are settled later, by the
// getters.
BalancaConfig carregarBalancaConfig(const ISettingsText& store)
{
    const auto text = store.readText(QString::fromLatin1(BalancaConfig::kKey));
    return text ? BalancaConfig::fromJsonText(*text) : BalancaConfig();
}

void salvarBalancaConfig(ISettingsText& store, const BalancaConfig& cfg)
{
    store.writeText(QString::fromLatin1(BalancaConfig::kKey), cfg.toJsonText());
}

} // namespace tarvio::printing
