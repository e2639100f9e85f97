// The terminal's local configuration and its stored text.
#include "client/ConfigStore.h"

#include "client/Records.h"
#include "host/JsonText.h"

namespace tarvio::client {

namespace {

// The member initialisers of TerminalConfig give every field a value, so each optional in this
// constant can be dereferenced.
const TerminalConfig kDefaults{};

template <class T>
T orDefault(const std::optional<T>& v, const std::optional<T>& def)
{
    // The default is dereferenced unchecked, so a caller must pass one that holds a value; the
    // getters pass the matching field of kDefaults.
    return v ? *v : *def;
}

std::optional<int> readPort(const json& obj)
{
    // A port outside 0..65535 is no port: the default applies.
    auto v = wire::readOptInt(obj, "porta");
    // The range is tested before the narrowing to int. 65535 passes; 65536 gives nullopt, and
    // porta() then answers 4567.
    if (!v || *v < 0 || *v > 65535)
        return std::nullopt;
    return int(*v);
}

} // namespace

ordered_json TerminalConfig::toJson() const
{
    // ordered_json keeps insertion order, so the order of the ifs below is the order of the keys
    // in the stored text.
    ordered_json j = ordered_json::object();
    if (servidor)
        j["servidor"] = servidor->toStdString();
    if (porta)
        j["porta"] = *porta;
    if (codemp)
        j["codemp"] = *codemp;
    if (empresa)
        j["empresa"] = empresa->toStdString();
    if (dbuser)
        j["dbuser"] = dbuser->toStdString();
    if (dbname)
        j["dbname"] = dbname->toStdString();
    if (layoutPDV)
        j["layoutPDV"] = layoutPDV->toStdString();
    if (theme)
        j["theme"] = theme->toStdString();
    return j;
}

TerminalConfig TerminalConfig::fromJson(const json& obj)
{
    // A new TerminalConfig already carries the defaults. Each field must therefore be assigned,
    // even with nullopt, or a default would pass for a stored value.
    TerminalConfig c;
    c.servidor = wire::readOptText(obj, "servidor");
    c.porta = readPort(obj);
    c.codemp = wire::readOptInt(obj, "codemp");
    c.empresa = wire::readOptText(obj, "empresa");
    c.dbuser = wire::readOptText(obj, "dbuser");
    c.dbname = wire::readOptText(obj, "dbname");
    c.layoutPDV = wire::readOptText(obj, "layoutPDV");
    c.theme = wire::readOptText(obj, "theme");
    return c;
}

QVariantMap TerminalConfig::toVariantMap() const
{
    // A missing field adds no key, which fromVariantMap() turns back into a missing field. The key
    // names must stay the same in both methods.
    QVariantMap m;
    if (servidor)
        m.insert(QStringLiteral("servidor"), *servidor);
    if (porta)
        m.insert(QStringLiteral("porta"), *porta);
    if (codemp)
        m.insert(QStringLiteral("codemp"), *codemp);
    if (empresa)
        m.insert(QStringLiteral("empresa"), *empresa);
    if (dbuser)
        m.insert(QStringLiteral("dbuser"), *dbuser);
    if (dbname)
        m.insert(QStringLiteral("dbname"), *dbname);
    if (layoutPDV)
        m.insert(QStringLiteral("layoutPDV"), *layoutPDV);
    if (theme)
        m.insert(QStringLiteral("theme"), *theme);
    return m;
}

TerminalConfig TerminalConfig::fromVariantMap(const QVariantMap& map)
{
    TerminalConfig c;
    // An absent key yields an invalid QVariant and counts as missing. Other types are converted,
    // so the number 5 becomes the text "5".
    auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant v = map.value(QLatin1String(key));
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    auto number = [&](const char* key) -> std::optional<qint64> {
        const QVariant v = map.value(QLatin1String(key));
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            return n;
        // Text such as "12.0" fails toLongLong() but parses as a double, hence the second try.
        // Text that is neither leaves the field missing.
        const double d = v.toDouble(&ok);
        return ok ? wire::intFromDouble(d) : std::nullopt;
    };
    c.servidor = text("servidor");
    auto porta = number("porta");
    // Same limits as readPort(), tested on the 64-bit value: cast first, 4294967297 would wrap to
    // 1 and pass as a port.
    c.porta = porta && *porta >= 0 && *porta <= 65535 ? std::optional<int>(int(*porta)) : std::nullopt;
    c.codemp = number("codemp");
    c.empresa = text("empresa");
    c.dbuser = text("dbuser");
    c.dbname = text("dbname");
    c.layoutPDV = text("layoutPDV");
    c.theme = text("theme");
    return c;
}

ConfigStore::ConfigStore(SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void ConfigStore::load()
{
    const std::optional<QString> stored = m_settings.value(kKey);
    if (stored)
        loadText(stored->toStdString());
}

void ConfigStore::loadText(const std::string& text)
{
    // An over-deep text (a corrupted value) would exhaust the stack when copied: unreadable, like any
    // other text that does not parse.
    if (host::exceedsJsonDepth(text))
        return;
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object())
        return;
    // Only a number other than 0 turns the text away. A version that is absent or not a number is
    // let through.
    if (auto v = doc.find("version"); v != doc.end() && v->is_number() && v->get<double>() != 0.0)
        return;
    auto state = doc.find("state");
    if (state == doc.end() || !state->is_object())
        return;

    // Work on copies, so both members change together. A state without a config object keeps the
    // current config but may still change hasConfig.
    TerminalConfig config = m_config;
    bool hasConfig = m_hasConfig;
    // The stored config replaces the default one as a whole: fields it lacks stay missing.
    if (auto c = state->find("config"); c != state->end() && c->is_object())
        config = TerminalConfig::fromJson(*c);
    if (auto h = state->find("hasConfig"); h != state->end() && h->is_boolean())
        hasConfig = h->get<bool>();

    // Both comparisons must come before the assignments, and the signals after them, so that a
    // slot reading either member sees the new state. Loading the same text twice emits nothing the
    // second time.
    const bool configChangedNow = !(config == m_config);
    const bool hasConfigChangedNow = hasConfig != m_hasConfig;
    m_config = std::move(config);
    m_hasConfig = hasConfig;
    if (configChangedNow)
        Q_EMIT configChanged();
    if (hasConfigChangedNow)
        Q_EMIT hasConfigChanged();
    if (configChangedNow || hasConfigChangedNow)
        Q_EMIT changed();
}

// The getters fill a gap only while reading. m_config keeps it, so persistedText() still leaves
// the field out.
QString ConfigStore::servidor() const { return orDefault(m_config.servidor, kDefaults.servidor); }
int ConfigStore::porta() const { return orDefault(m_config.porta, kDefaults.porta); }
qint64 ConfigStore::codemp() const { return orDefault(m_config.codemp, kDefaults.codemp); }
QString ConfigStore::empresa() const { return orDefault(m_config.empresa, kDefaults.empresa); }
QString ConfigStore::dbuser() const { return orDefault(m_config.dbuser, kDefaults.dbuser); }
QString ConfigStore::dbname() const { return orDefault(m_config.dbname, kDefaults.dbname); }
QString ConfigStore::layoutPDV() const { return orDefault(m_config.layoutPDV, kDefaults.layoutPDV); }
QString ConfigStore::theme() const { return orDefault(m_config.theme, kDefaults.theme); }

QString ConfigStore::persistedText() const
{
    ordered_json state = ordered_json::object();
    state["config"] = m_config.toJson();
    state["hasConfig"] = m_hasConfig;
    ordered_json doc = ordered_json::object();
    doc["state"] = std::move(state);
    // loadText() refuses any other number, so changing this alone would make the terminal ignore
    // its own stored text.
    doc["version"] = 0;
    return QString::fromStdString(doc.dump());
}

bool ConfigStore::setConfig(const TerminalConfig& config)
{
    const bool hadConfig = m_hasConfig;
    // Both members are set before persistedText() runs, because it builds the text from them.
    m_config = config;
    m_hasConfig = true;
    const bool written = m_settings.setValue(kKey, persistedText());
    // Unlike loadText(), this emits configChanged even when the new config equals the old one, and
    // also when the write failed.
    Q_EMIT configChanged();
    if (!hadConfig)
        Q_EMIT hasConfigChanged();
    Q_EMIT changed();
    return written;
}

bool ConfigStore::setConfig(const QVariantMap& config)
{
    // The map replaces the config and is not merged into it: a map holding only "theme" leaves the
    // other seven fields missing.
    return setConfig(TerminalConfig::fromVariantMap(config));
}

} // namespace tarvio::client

#include "moc_ConfigStore.cpp"
