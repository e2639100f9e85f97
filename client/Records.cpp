// Records of the server's command set: reading replies and writing parameters.
#include "client/Records.h"

#include <cmath>

namespace tarvio::client {

namespace wire {

bool has(const json& obj, const char* key)
{
    if (!obj.is_object())
        return false;
    auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}

static const json* find(const json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> intFromDouble(double d)
{
    // Converting a double outside [-2^63, 2^63) to an integer is undefined: such a value has no
    // integer reading, so it is refused and the caller takes its default.
    constexpr double kLimit = 9223372036854775808.0; // 2^63, exact in a double
    if (!std::isfinite(d) || d < -kLimit || d >= kLimit)
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> intValue(const json& v)
{
    if (v.is_number_unsigned()) {
        const quint64 u = v.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float())
        return intFromDouble(v.get<double>());
    if (v.is_string()) {
        const QString text = QString::fromStdString(v.get_ref<const std::string&>()).trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const double d = text.toDouble(&ok);
        if (ok)
            return intFromDouble(d);
    }
    return std::nullopt;
}

qint64 toInt(const json& v, qint64 def) { return intValue(v).value_or(def); }

double toDouble(const json& v, double def)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return def;
}

QString toText(const json& v, const QString& def)
{
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string&>());
    if (v.is_number())
        return QString::fromStdString(v.dump());
    return def;
}

qint64 readInt(const json& obj, const char* key, qint64 def)
{
    const json* v = find(obj, key);
    return v ? toInt(*v, def) : def;
}

double readDouble(const json& obj, const char* key, double def)
{
    const json* v = find(obj, key);
    return v ? toDouble(*v, def) : def;
}

QString readText(const json& obj, const char* key, const QString& def)
{
    const json* v = find(obj, key);
    return v ? toText(*v, def) : def;
}

std::optional<qint64> readOptInt(const json& obj, const char* key)
{
    const json* v = find(obj, key);
    return v ? intValue(*v) : std::nullopt;
}

std::optional<QString> readOptText(const json& obj, const char* key)
{
    const json* v = find(obj, key);
    if (!v || !(v->is_string() || v->is_number()))
        return std::nullopt;
    return toText(*v);
}

std::optional<bool> readOptBool(const json& obj, const char* key)
{
    const json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0.0;
    return std::nullopt;
}

std::optional<QByteArray> takeOptBytes(json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    auto& s = it->get_ref<std::string&>();
    QByteArray bytes(s.data(), qsizetype(s.size()));
    std::string().swap(s); // the reply's copy is freed at once: large lists hold one copy at a time
    return bytes;
}

} // namespace wire

using namespace wire;

namespace {

void putText(ordered_json& j, const char* key, const std::optional<QString>& v)
{
    if (v)
        j[key] = v->toStdString();
}

std::optional<QByteArray> readOptBytes(const json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

bool isOkStatus(const QString& status)
{
    return status == QLatin1String("ok") || status == QLatin1String("success");
}

QString CommandResponse::messageOr(const QString& fallback) const
{
    return message && !message->isEmpty() ? *message : fallback;
}

CommandResponse CommandResponse::fromJson(json reply)
{
    CommandResponse r;
    if (!reply.is_object())
        return r;
    if (auto it = reply.find("status"); it != reply.end() && it->is_string())
        r.status = QString::fromStdString(it->get_ref<const std::string&>());
    r.message = readOptText(reply, "message");
    if (auto it = reply.find("data"); it != reply.end())
        r.data = std::move(*it);
    return r;
}

// ---- Grupo ----

Grupo Grupo::fromJson(json& j)
{
    Grupo g;
    g.id = readInt(j, "id");
    g.nome = readText(j, "nome");
    g.img = takeOptBytes(j, "img");
    return g;
}

Grupo Grupo::fromJson(const json& j)
{
    Grupo g;
    g.id = readInt(j, "id");
    g.nome = readText(j, "nome");
    g.img = readOptBytes(j, "img");
    return g;
}

ordered_json Grupo::toJson() const
{
    ordered_json j;
    j["id"] = id;
    j["nome"] = nome.toStdString();
    if (img)
        j["img"] = img->toStdString();
    return j;
}

// ---- Produto ----

static void readProdutoScalars(Produto& p, const json& j)
{
    p.cod = readInt(j, "cod");
    p.nome = readText(j, "nome");
    p.vlrvnd = readDouble(j, "vlrvnd");
    p.codund = readOptText(j, "codund");
    p.codbrras = readOptText(j, "codbrras");
}

Produto Produto::fromJson(json& j)
{
    Produto p;
    readProdutoScalars(p, j);
    p.img = takeOptBytes(j, "img");
    return p;
}

Produto Produto::fromJson(const json& j)
{
    Produto p;
    readProdutoScalars(p, j);
    p.img = readOptBytes(j, "img");
    return p;
}

ordered_json Produto::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["nome"] = nome.toStdString();
    j["vlrvnd"] = vlrvnd;
    putText(j, "codund", codund);
    if (img)
        j["img"] = img->toStdString();
    putText(j, "codbrras", codbrras);
    return j;
}

// ---- PrecoTabela ----

PrecoTabela PrecoTabela::fromJson(const json& j)
{
    PrecoTabela p;
    p.cod = readInt(j, "cod");
    p.codtbprc = readOptInt(j, "codtbprc");
    p.nometbprc = readText(j, "nometbprc");
    p.vlrprc = readDouble(j, "vlrprc");
    return p;
}

ordered_json PrecoTabela::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["codtbprc"] = codtbprc ? ordered_json(*codtbprc) : ordered_json(nullptr);
    j["nometbprc"] = nometbprc.toStdString();
    j["vlrprc"] = vlrprc;
    return j;
}

// ---- FormaPgto ----

QString FormaPgto::corOuPadrao() const
{
    return cor && !cor->isEmpty() ? *cor : QString::fromLatin1(kCorPadrao);
}

FormaPgto FormaPgto::fromJson(const json& j)
{
    FormaPgto f;
    f.id = readInt(j, "id");
    f.nome = readText(j, "nome");
    f.abv = readOptText(j, "abv");
    f.tipolnc = readInt(j, "tipolnc");
    f.cor = readOptText(j, "cor");
    return f;
}

ordered_json FormaPgto::toJson() const
{
    ordered_json j;
    j["id"] = id;
    j["nome"] = nome.toStdString();
    putText(j, "abv", abv);
    j["tipolnc"] = tipolnc;
    putText(j, "cor", cor);
    return j;
}

// ---- PrazoPgto ----

PrazoPgto PrazoPgto::fromJson(const json& j)
{
    return PrazoPgto{readInt(j, "cod"), readText(j, "nome")};
}

ordered_json PrazoPgto::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["nome"] = nome.toStdString();
    return j;
}

// ---- Pagamento ----

ordered_json Pagamento::toWire() const
{
    ordered_json j;
    j["idforma"] = idforma;
    j["valor"] = valor;
    if (idprazo)
        j["idprazo"] = *idprazo;
    putText(j, "dtavnc", dtavnc);
    return j;
}

ordered_json Pagamento::toJson() const
{
    ordered_json j;
    j["idforma"] = idforma;
    j["nomeforma"] = nomeforma.toStdString();
    j["valor"] = valor;
    if (idprazo)
        j["idprazo"] = *idprazo;
    putText(j, "nomeprazo", nomeprazo);
    j["cor"] = cor.toStdString();
    putText(j, "dtavnc", dtavnc);
    return j;
}

Pagamento Pagamento::fromJson(const json& j)
{
    Pagamento p;
    p.idforma = readInt(j, "idforma");
    p.nomeforma = readText(j, "nomeforma");
    p.valor = readDouble(j, "valor");
    p.idprazo = readOptInt(j, "idprazo");
    p.nomeprazo = readOptText(j, "nomeprazo");
    p.cor = readText(j, "cor", QString::fromLatin1(kCorPadrao));
    p.dtavnc = readOptText(j, "dtavnc");
    return p;
}

// ---- Cliente, Funcionario ----

Cliente Cliente::fromJson(const json& j)
{
    Cliente c;
    c.cod = readInt(j, "cod");
    c.nome = readText(j, "nome");
    c.doc = readOptText(j, "doc");
    c.trvcarteira = readOptBool(j, "trvcarteira");
    c.trvboleto = readOptBool(j, "trvboleto");
    return c;
}

ordered_json Cliente::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["nome"] = nome.toStdString();
    putText(j, "doc", doc);
    if (trvcarteira)
        j["trvcarteira"] = *trvcarteira;
    if (trvboleto)
        j["trvboleto"] = *trvboleto;
    return j;
}

Funcionario Funcionario::fromJson(const json& j)
{
    Funcionario f;
    f.cod = readInt(j, "cod");
    f.nome = readText(j, "nome");
    f.cpf = readOptText(j, "cpf");
    return f;
}

ordered_json Funcionario::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["nome"] = nome.toStdString();
    putText(j, "cpf", cpf);
    return j;
}

// ---- Caixa ----

Caixa Caixa::fromJson(const json& j)
{
    Caixa c;
    c.cod = readInt(j, "cod");
    c.nome = readText(j, "nome");
    c.codctrlcx_aberto = readOptInt(j, "codctrlcx_aberto");
    return c;
}

ordered_json Caixa::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["nome"] = nome.toStdString();
    j["codctrlcx_aberto"] = codctrlcx_aberto ? ordered_json(*codctrlcx_aberto) : ordered_json(nullptr);
    return j;
}

CaixaSelecionado CaixaSelecionado::fromCaixa(const Caixa& caixa)
{
    CaixaSelecionado s;
    s.cod = caixa.cod;
    s.aberto = caixa.aberto();
    s.codctrlcx = caixa.codctrlcx_aberto;
    s.nomecx = caixa.nome;
    return s;
}

// ---- Parametros ----

qint64 Parametros::idclientepadrao() const { return readInt(raw, "idclientepadrao"); }
QString Parametros::nomeclipadrao() const { return readText(raw, "nomeclipadrao"); }
bool Parametros::trvcarteira() const { return readOptBool(raw, "trvcarteira").value_or(false); }
bool Parametros::trvboleto() const { return readOptBool(raw, "trvboleto").value_or(false); }
qint64 Parametros::idlcstq() const { return readInt(raw, "idlcstq"); }

static QVariant toVariant(const json& v)
{
    switch (v.type()) {
    case json::value_t::boolean:
        return v.get<bool>();
    case json::value_t::number_integer:
        return QVariant(qint64(v.get<qint64>()));
    case json::value_t::number_unsigned:
        return QVariant(quint64(v.get<quint64>()));
    case json::value_t::number_float:
        return v.get<double>();
    case json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string&>());
    case json::value_t::array: {
        QVariantList list;
        for (const auto& e : v)
            list.push_back(toVariant(e));
        return list;
    }
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = v.begin(); it != v.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        return {};
    }
}

QVariantMap Parametros::toVariantMap() const
{
    return toVariant(raw).toMap();
}

// ---- Venda ----

ordered_json ItemVenda::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["codprod"] = codprod;
    j["nome"] = nome.toStdString();
    j["qtde"] = qtde;
    j["vlrunit"] = vlrunit;
    j["vlrdsc"] = vlrdsc;
    j["vlrtot"] = vlrtot;
    j["codund"] = codund.toStdString();
    return j;
}

QVariantList Venda::itensVariant() const { return toVariantList(itens); }

ordered_json Venda::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["stavnd"] = stavnd;
    j["codcli"] = codcli;
    j["nomecli"] = nomecli.toStdString();
    j["vlrtotliq"] = vlrtotliq;
    ordered_json list = ordered_json::array();
    for (const auto& i : itens)
        list.push_back(i.toJson());
    j["itens"] = std::move(list);
    return j;
}

std::optional<Venda> normalizarVenda(const json& data)
{
    // Anything but an object is no sale: the caller keeps the sale it has.
    if (!data.is_object())
        return std::nullopt;
    Venda v;
    v.cod = readInt(data, "cod");
    v.stavnd = readInt(data, "stavnd");
    v.codcli = readInt(data, "codcli");
    v.nomecli = readText(data, "nomecli");
    v.vlrtotliq = readDouble(data, "vlrtotliq");
    if (auto it = data.find("itens"); it != data.end() && it->is_array()) {
        v.itens.reserve(qsizetype(it->size()));
        for (const auto& line : *it) {
            if (!line.is_object())
                continue;
            ItemVenda item;
            item.cod = readInt(line, "cod");
            item.codprod = readInt(line, "codprod");
            item.nome = has(line, "nome") ? readText(line, "nome") : readText(line, "prodnome");
            item.qtde = readDouble(line, "qtde");
            item.vlrunit = readDouble(line, "vlrunit");
            item.vlrdsc = readDouble(line, "vlrdsc");
            item.vlrtot = readDouble(line, "vlrtot");
            item.codund = readText(line, "codund");
            v.itens.push_back(std::move(item));
        }
    }
    return v;
}

// ---- Ficha, SaldoCaixa ----

Ficha Ficha::fromJson(const json& j)
{
    Ficha f;
    f.cod = readInt(j, "cod");
    f.codcli = readInt(j, "codcli");
    f.nomecli = readText(j, "nomecli");
    f.obs = readText(j, "obs");
    f.vlrtotliq = readDouble(j, "vlrtotliq");
    f.qtdeitens = readInt(j, "qtdeitens");
    f.hrslnc = readText(j, "hrslnc");
    return f;
}

ordered_json Ficha::toJson() const
{
    ordered_json j;
    j["cod"] = cod;
    j["codcli"] = codcli;
    j["nomecli"] = nomecli.toStdString();
    j["obs"] = obs.toStdString();
    j["vlrtotliq"] = vlrtotliq;
    j["qtdeitens"] = qtdeitens;
    j["hrslnc"] = hrslnc.toStdString();
    return j;
}

MovimentoCaixa MovimentoCaixa::fromJson(const json& j)
{
    MovimentoCaixa m;
    m.cod = readInt(j, "cod");
    m.tipo = readText(j, "tipo");
    m.hist = readText(j, "hist");
    m.hora = readText(j, "hora");
    m.valor = readDouble(j, "valor");
    return m;
}

QVariantList SaldoCaixa::movimentosVariant() const { return toVariantList(movimentos); }

SaldoCaixa SaldoCaixa::fromJson(const json& j)
{
    SaldoCaixa s;
    s.dtabrt = readOptText(j, "dtabrt");
    s.saldo = readDouble(j, "saldo");
    s.vlrabrt = readDouble(j, "vlrabrt");
    s.vlrvendas = readDouble(j, "vlrvendas");
    s.vlrentradas = readDouble(j, "vlrentradas");
    s.vlrsangrias = readDouble(j, "vlrsangrias");
    s.movimentos = listFrom<MovimentoCaixa>(j, "movimentos");
    return s;
}

} // namespace tarvio::client
