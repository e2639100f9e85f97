// Records of the server's command set: reading replies and writing parameters.
#include "client/Records.h"

#include <cmath>
#include <tuple>
#include <type_traits>

namespace tarvio::client {

namespace wire {

// A value of an unusable type still counts as present, which matters to readRecord: it turns to a
// fallback key only when this returns false.
bool has(const json& obj, const char* key)
{
    if (!obj.is_object())
        return false;
    auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}

// Folds "not an object", "no such key" and "null" into one null pointer, so the readers below have
// a single case to default. The pointer refers into `obj` and is valid only while that value stays
// in place.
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
    // The lower bound is accepted because -2^63 fits, while 2^63 is one above the largest qint64.
    // NaN compares false with both limits, so the finiteness test is what stops it.
    if (!std::isfinite(d) || d < -kLimit || d >= kLimit)
        return std::nullopt;
    // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(d);
}

// Tries the JSON number kinds first, then text. Booleans, lists, objects and null have no integer
// reading.
std::optional<qint64> intValue(const json& v)
{
    // Must come before the signed test, because is_number_integer() is also true for unsigned
    // values and would let one above the qint64 range wrap to a negative number.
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
        // The integer reading goes first to keep all 64 bits: "9007199254740993" would lose its
        // last digit as a double.
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        // Catches text such as "12.0" or "1e3", giving 12 and 1000. Integer text too large for
        // qint64 also lands here and is refused by the range check; empty text fails both
        // readings.
        const double d = text.toDouble(&ok);
        if (ok)
            return intFromDouble(d);
    }
    return std::nullopt;
}

qint64 toInt(const json& v, qint64 def) { return intValue(v).value_or(def); }

double toDouble(const json& v, double def)
{
    // True for integers as well as floats, so a price sent as 5 reads as 5.0.
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toDouble(&ok);
        // Qt's parser accepts "inf" and "nan" as numbers, so they are turned away here. Text with
        // a decimal comma, such as "1,5", does not parse and gives the default.
        if (ok && std::isfinite(d))
            return d;
    }
    return def;
}

// A number becomes its JSON spelling, so a code sent as 12 reads as "12". Booleans, lists and
// objects give the default.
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
    // The default serves both a missing key and a value that toInt cannot use.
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
    // Unlike readInt, an unusable value stays distinguishable from a real 0.
    return v ? intValue(*v) : std::nullopt;
}

std::optional<QString> readOptText(const json& obj, const char* key)
{
    const json* v = find(obj, key);
    // The type is tested here because toText would answer an unusable value with an empty string,
    // which would then count as present.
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
    // Flags sent as 0 or 1 are accepted. Text is not: "true" or "1" in quotes counts as absent.
    if (v->is_number())
        return v->get<double>() != 0.0;
    return std::nullopt;
}

// Empties the source text but leaves its key in place, so a second read of the same object returns
// present but empty bytes. Read each object once through this path.
std::optional<QByteArray> takeOptBytes(json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    // Only text qualifies, which rules out null too; a number is not converted as readOptText
    // would do.
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    auto& s = it->get_ref<std::string&>();
    QByteArray bytes(s.data(), qsizetype(s.size()));
    std::string().swap(s); // the reply's copy is freed at once: large lists hold one copy at a time
    return bytes;
}

} // namespace wire

using namespace wire;

// ---- Field descriptions ----
//
// Each record lists its fields once: wire key, member, and how an absent value is treated. Reading
// and writing both walk that list, in its order (the order of the keys written). How a field is read
// follows from the member's type:
//   qint64, double, QString      missing, null or unusable: the member's initial value in the record
//   std::optional<...>           missing, null or unusable: absent; written only when present, or as
//                                null for fields marked `nullWhenAbsent`
//   std::optional<QByteArray>    pictures: text only, moved out of a reply that may be changed
//   QList<T>                     a list of records T; elements that are not objects are skipped

namespace {

// One entry of a record's description, tying a wire key to a member of R. It stays an aggregate
// usable in constant expressions, so the descriptions can be built at compile time.
template <class R, class M>
struct Field {
    // Held as a bare pointer, so it has to refer to text that lasts as long as the description;
    // string literals do.
    const char* key;
    M R::*member;
    const char* fallbackKey = nullptr; // read from here when `key` is missing or null
    bool nullWhenAbsent = false;       // an absent optional is written as null rather than left out
    bool serverSide = true;            // part of what the server receives (see Pagamento::toWire)

    // Like the two modifiers below, returns a changed copy, so calls can be chained on field(...)
    // inside a constexpr tuple.
    constexpr Field orFrom(const char* other) const
    {
        Field f = *this;
        f.fallbackKey = other;
        return f;
    }
    constexpr Field nullIfAbsent() const
    {
        Field f = *this;
        f.nullWhenAbsent = true;
        return f;
    }
    constexpr Field localOnly() const
    {
        Field f = *this;
        f.serverSide = false;
        return f;
    }
};

// Deduces the record and member types from the member pointer, so a description need not spell
// them out.
template <class R, class M>
constexpr Field<R, M> field(const char* key, M R::*member)
{
    return {key, member};
}

// Each record's description: `static constexpr auto fields = std::tuple{field(...), ...};`.
template <class R>
struct Description;

// Declared ahead because the list overloads of readValue and writeValue call back into the record
// functions for their elements. J is `json` or `const json`, and that constness decides whether
// pictures are moved or copied.
template <class R, class J>
R readRecord(J& j);
template <class R>
ordered_json writeRecord(const R& r, bool serverSideOnly = false);

// The copying counterpart of takeOptBytes, for replies that must stay unchanged.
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

// Reading one value; `out` holds the record's initial value, the default of plain members.
void readValue(const json& j, const char* key, qint64& out) { out = readInt(j, key, out); }
void readValue(const json& j, const char* key, double& out) { out = readDouble(j, key, out); }
void readValue(const json& j, const char* key, QString& out) { out = readText(j, key, out); }
void readValue(const json& j, const char* key, std::optional<qint64>& out) { out = readOptInt(j, key); }
void readValue(const json& j, const char* key, std::optional<QString>& out) { out = readOptText(j, key); }
void readValue(const json& j, const char* key, std::optional<bool>& out) { out = readOptBool(j, key); }
void readValue(const json& j, const char* key, std::optional<QByteArray>& out) { out = readOptBytes(j, key); }
// Chosen over the const overload when the reply is mutable. The other member types have no such
// overload and read a mutable reply through the const ones.
void readValue(json& j, const char* key, std::optional<QByteArray>& out) { out = takeOptBytes(j, key); }

// J passes its constness on to the elements, so pictures inside a list are moved or copied like
// those of a single record. A missing key or a value that is not a list leaves `out` as it was.
template <class T, class J>
void readValue(J& j, const char* key, QList<T>& out)
{
    if (!j.is_object())
        return;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array())
        return;
    // An upper bound, since skipped elements leave the list shorter.
    out.reserve(qsizetype(it->size()));
    for (auto& e : *it)
        if (e.is_object())
            out.push_back(readRecord<T>(e));
}

// Writing one value; `false` when an optional is absent (the caller decides between null and nothing).
template <class T>
bool writeValue(ordered_json& j, const char* key, const T& v)
{
    // Qt's string types are handed to the JSON library as std::string; the other member types
    // convert directly.
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>)
        j[key] = v.toStdString();
    else
        j[key] = v; // qint64, double, bool
    return true;
}

template <class T>
bool writeValue(ordered_json& j, const char* key, const std::optional<T>& v)
{
    // An absent value short-circuits before the key is touched, so the object gains no entry.
    return v && writeValue(j, key, *v);
}

template <class T>
bool writeValue(ordered_json& j, const char* key, const QList<T>& list)
{
    // Starting from an explicit array makes an empty list come out as [] and not null. Elements
    // are written with all their fields, because the server-side filter is not passed down.
    ordered_json out = ordered_json::array();
    for (const auto& e : list)
        out.push_back(writeRecord(e));
    j[key] = std::move(out);
    return true;
}

template <class R, class J>
R readRecord(J& j)
{
    // The member initialisers run here and supply the defaults that readValue falls back on.
    R r;
    // The fold visits the fields from left to right. A fallback key is used when the main key is
    // missing or null: a null `nome` with `prodnome` "X" gives "X", but an empty `nome` stays
    // empty.
    std::apply(
        [&](const auto&... f) {
            ((f.fallbackKey && !has(j, f.key) ? readValue(j, f.fallbackKey, r.*f.member)
                                               : readValue(j, f.key, r.*f.member)),
             ...);
        },
        Description<R>::fields);
    return r;
}

// Walks the same description as readRecord, so a field added there is both read and written. Entry
// order becomes key order, because ordered_json keeps insertion order.
template <class R>
ordered_json writeRecord(const R& r, bool serverSideOnly)
{
    ordered_json j;
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& d) {
                if (serverSideOnly && !d.serverSide)
                    return;
                // writeValue runs for each field that passed the filter, and null is stored only
                // if it reports an absent optional. A price without a table code thus gets
                // "codtbprc": null, while a product without a picture has no "img" key.
                if (!writeValue(j, d.key, r.*d.member) && d.nullWhenAbsent)
                    j[d.key] = nullptr;
            };
            (one(f), ...);
        },
        Description<R>::fields);
    return j;
}

// The specialisations below must stand before the fromJson and toJson definitions that instantiate
// readRecord and writeRecord with them. A new field needs a member in the record and an entry
// here.
template <>
struct Description<Grupo> {
    static constexpr auto fields = std::tuple{field("id", &Grupo::id), field("nome", &Grupo::nome),
                                              field("img", &Grupo::img)};
};

template <>
struct Description<Produto> {
    // The unit, picture and bar code are optional members, so their keys are left out when absent.
    static constexpr auto fields =
        std::tuple{field("cod", &Produto::cod),       field("nome", &Produto::nome), field("vlrvnd", &Produto::vlrvnd),
                   field("codund", &Produto::codund), field("img", &Produto::img),   field("codbrras", &Produto::codbrras)};
};

template <>
struct Description<PrecoTabela> {
    static constexpr auto fields =
        std::tuple{field("cod", &PrecoTabela::cod), field("codtbprc", &PrecoTabela::codtbprc).nullIfAbsent(),
                   field("nometbprc", &PrecoTabela::nometbprc), field("vlrprc", &PrecoTabela::vlrprc)};
};

template <>
struct Description<FormaPgto> {
    static constexpr auto fields =
        std::tuple{field("id", &FormaPgto::id), field("nome", &FormaPgto::nome), field("abv", &FormaPgto::abv),
                   field("tipolnc", &FormaPgto::tipolnc), field("cor", &FormaPgto::cor)};
};

template <>
struct Description<PrazoPgto> {
    static constexpr auto fields = std::tuple{field("cod", &PrazoPgto::cod), field("nome", &PrazoPgto::nome)};
};

// The names and the colour are the session's own; the server receives the form, value, term and date.
template <>
struct Description<Pagamento> {
    static constexpr auto fields =
        std::tuple{field("idforma", &Pagamento::idforma),
                   field("nomeforma", &Pagamento::nomeforma).localOnly(),
                   field("valor", &Pagamento::valor),
                   field("idprazo", &Pagamento::idprazo),
                   field("nomeprazo", &Pagamento::nomeprazo).localOnly(),
                   field("cor", &Pagamento::cor).localOnly(),
                   field("dtavnc", &Pagamento::dtavnc)};
};

template <>
struct Description<Cliente> {
    // Both restriction flags are optional, so "not stated" survives reading and writing and does
    // not turn into false.
    static constexpr auto fields =
        std::tuple{field("cod", &Cliente::cod), field("nome", &Cliente::nome), field("doc", &Cliente::doc),
                   field("trvcarteira", &Cliente::trvcarteira), field("trvboleto", &Cliente::trvboleto)};
};

template <>
struct Description<Funcionario> {
    static constexpr auto fields =
        std::tuple{field("cod", &Funcionario::cod), field("nome", &Funcionario::nome), field("cpf", &Funcionario::cpf)};
};

template <>
struct Description<Caixa> {
    // The control code is written even when absent, as null, so a reader of the JSON always finds
    // the key.
    static constexpr auto fields = std::tuple{field("cod", &Caixa::cod), field("nome", &Caixa::nome),
                                              field("codctrlcx_aberto", &Caixa::codctrlcx_aberto).nullIfAbsent()};
};

// A line's name comes from `nome`, else from `prodnome`.
template <>
struct Description<ItemVenda> {
    // The fallback applies to reading alone: toJson writes the name under `nome`, even if it
    // arrived as `prodnome`.
    static constexpr auto fields =
        std::tuple{field("cod", &ItemVenda::cod),       field("codprod", &ItemVenda::codprod),
                   field("nome", &ItemVenda::nome).orFrom("prodnome"),
                   field("qtde", &ItemVenda::qtde),     field("vlrunit", &ItemVenda::vlrunit),
                   field("vlrdsc", &ItemVenda::vlrdsc), field("vlrtot", &ItemVenda::vlrtot),
                   field("codund", &ItemVenda::codund)};
};

template <>
struct Description<Venda> {
    // `itens` goes through the list overloads, which use the description of ItemVenda for each
    // line.
    static constexpr auto fields =
        std::tuple{field("cod", &Venda::cod),         field("stavnd", &Venda::stavnd),
                   field("codcli", &Venda::codcli),   field("nomecli", &Venda::nomecli),
                   field("vlrtotliq", &Venda::vlrtotliq), field("itens", &Venda::itens)};
};

template <>
struct Description<Ficha> {
    static constexpr auto fields =
        std::tuple{field("cod", &Ficha::cod),       field("codcli", &Ficha::codcli),
                   field("nomecli", &Ficha::nomecli), field("obs", &Ficha::obs),
                   field("vlrtotliq", &Ficha::vlrtotliq), field("qtdeitens", &Ficha::qtdeitens),
                   field("hrslnc", &Ficha::hrslnc)};
};

template <>
struct Description<MovimentoCaixa> {
    static constexpr auto fields =
        std::tuple{field("cod", &MovimentoCaixa::cod), field("tipo", &MovimentoCaixa::tipo),
                   field("hist", &MovimentoCaixa::hist), field("hora", &MovimentoCaixa::hora),
                   field("valor", &MovimentoCaixa::valor)};
};

template <>
struct Description<SaldoCaixa> {
    // `dtabrt` is the one optional here; the amounts fall back to 0 and `movimentos` to an empty
    // list.
    static constexpr auto fields =
        std::tuple{field("dtabrt", &SaldoCaixa::dtabrt),           field("saldo", &SaldoCaixa::saldo),
                   field("vlrabrt", &SaldoCaixa::vlrabrt),         field("vlrvendas", &SaldoCaixa::vlrvendas),
                   field("vlrentradas", &SaldoCaixa::vlrentradas), field("vlrsangrias", &SaldoCaixa::vlrsangrias),
                   field("movimentos", &SaldoCaixa::movimentos)};
};

} // namespace

bool isOkStatus(const QString& status)
{
    return status == QLatin1String("ok") || status == QLatin1String("success");
}

QString CommandResponse::messageOr(const QString& fallback) const
{
    // An empty message counts as none, so the user is not shown a blank failure text.
    return message && !message->isEmpty() ? *message : fallback;
}

// Takes the reply by value so that `data` can be moved out of it; a caller that moves its reply in
// avoids copying a large tree.
CommandResponse CommandResponse::fromJson(json reply)
{
    CommandResponse r;
    if (!reply.is_object())
        return r;
    // A status that is not text is left absent, which makes ok() false.
    if (auto it = reply.find("status"); it != reply.end() && it->is_string())
        r.status = QString::fromStdString(it->get_ref<const std::string&>());
    // A numeric message is accepted and becomes its text.
    r.message = readOptText(reply, "message");
    if (auto it = reply.find("data"); it != reply.end())
        r.data = std::move(*it);
    return r;
}

// ---- Reading and writing through the descriptions ----

Grupo Grupo::fromJson(json& j) { return readRecord<Grupo>(j); }
// Leaves `j` unchanged by copying the picture, at the price of holding it twice.
Grupo Grupo::fromJson(const json& j) { return readRecord<Grupo>(j); }
ordered_json Grupo::toJson() const { return writeRecord(*this); }

Produto Produto::fromJson(json& j) { return readRecord<Produto>(j); }
Produto Produto::fromJson(const json& j) { return readRecord<Produto>(j); }
ordered_json Produto::toJson() const { return writeRecord(*this); }

PrecoTabela PrecoTabela::fromJson(const json& j) { return readRecord<PrecoTabela>(j); }
ordered_json PrecoTabela::toJson() const { return writeRecord(*this); }

FormaPgto FormaPgto::fromJson(const json& j) { return readRecord<FormaPgto>(j); }
// Writes the stored colour, not the default from corOuPadrao, so a form without a colour has no
// "cor" key.
ordered_json FormaPgto::toJson() const { return writeRecord(*this); }

QString FormaPgto::corOuPadrao() const
{
    return cor && !cor->isEmpty() ? *cor : QString::fromLatin1(kCorPadrao);
}

PrazoPgto PrazoPgto::fromJson(const json& j) { return readRecord<PrazoPgto>(j); }
ordered_json PrazoPgto::toJson() const { return writeRecord(*this); }

// Leaves out the fields marked localOnly: form 3 with value 50 and no term or date gives
// {"idforma":3,"valor":50.0}.
ordered_json Pagamento::toWire() const { return writeRecord(*this, true); }
ordered_json Pagamento::toJson() const { return writeRecord(*this); }
// Reads back what toJson wrote. A missing colour keeps the member's initial value, the default
// colour.
Pagamento Pagamento::fromJson(const json& j) { return readRecord<Pagamento>(j); }

Cliente Cliente::fromJson(const json& j) { return readRecord<Cliente>(j); }
ordered_json Cliente::toJson() const { return writeRecord(*this); }

Funcionario Funcionario::fromJson(const json& j) { return readRecord<Funcionario>(j); }
ordered_json Funcionario::toJson() const { return writeRecord(*this); }

Caixa Caixa::fromJson(const json& j) { return readRecord<Caixa>(j); }
ordered_json Caixa::toJson() const { return writeRecord(*this); }

// A snapshot: the open flag is worked out once from the control code and does not follow later
// changes to `caixa`.
CaixaSelecionado CaixaSelecionado::fromCaixa(const Caixa& caixa)
{
    CaixaSelecionado s;
    s.cod = caixa.cod;
    s.aberto = caixa.aberto();
    // Copied as it is, so a code of 0 is present here while `aberto` is false.
    s.codctrlcx = caixa.codctrlcx_aberto;
    s.nomecx = caixa.nome;
    return s;
}

ordered_json ItemVenda::toJson() const { return writeRecord(*this); }

// Builds a new list with a copy of each line on every read of the property; changes to that list
// do not reach the sale.
QVariantList Venda::itensVariant() const { return toVariantList(itens); }
ordered_json Venda::toJson() const { return writeRecord(*this); }

std::optional<Venda> normalizarVenda(const json& data)
{
    // Anything but an object is no sale: the caller keeps the sale it has.
    if (!data.is_object())
        return std::nullopt;
    // An object without any known key still gives a sale, with its defaults: code 0 and no lines.
    return readRecord<Venda>(data);
}

Ficha Ficha::fromJson(const json& j) { return readRecord<Ficha>(j); }
ordered_json Ficha::toJson() const { return writeRecord(*this); }

MovimentoCaixa MovimentoCaixa::fromJson(const json& j) { return readRecord<MovimentoCaixa>(j); }

QVariantList SaldoCaixa::movimentosVariant() const { return toVariantList(movimentos); }
SaldoCaixa SaldoCaixa::fromJson(const json& j) { return readRecord<SaldoCaixa>(j); }

// ---- Parametros ----
// Kept whole as the server sent it (the terminal passes it on unchanged); these read the keys it uses.

qint64 Parametros::idclientepadrao() const { return readInt(raw, "idclientepadrao"); }
QString Parametros::nomeclipadrao() const { return readText(raw, "nomeclipadrao"); }
// A missing, null or text value reads as false; a non-zero number reads as true.
bool Parametros::trvcarteira() const { return readOptBool(raw, "trvcarteira").value_or(false); }
bool Parametros::trvboleto() const { return readOptBool(raw, "trvboleto").value_or(false); }
// A stored 0 and a missing key look the same to the caller.
qint64 Parametros::idlcstq() const { return readInt(raw, "idlcstq"); }

// Converts a JSON tree recursively, so nested lists and objects become nested variant lists and
// maps.
static QVariant toVariant(const json& v)
{
    switch (v.type()) {
    case json::value_t::boolean:
        return v.get<bool>();
    case json::value_t::number_integer:
        return QVariant(qint64(v.get<qint64>()));
    // The JSON parser stores non-negative integers as unsigned, so ordinary codes and counts
    // arrive here and become quint64.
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
        // QVariantMap sorts by key, so the server's key order is not kept.
        QVariantMap map;
        for (auto it = v.begin(); it != v.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    // Null ends up here as an invalid QVariant; inside an object its key still appears in the map.
    default:
        return {};
    }
}

QVariantMap Parametros::toVariantMap() const
{
    // If `raw` is not an object, toMap() finds no map to convert and returns an empty one.
    return toVariant(raw).toMap();
}

} // namespace tarvio::client

#include "moc_Records.cpp"
