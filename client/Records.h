// Records of the server's command set: value types read from and written to the wire JSON.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

namespace tarvio::client {

using json = nlohmann::json;
// Parameter objects keep the order in which their keys were written.
using ordered_json = nlohmann::ordered_json;

// Lenient readers for reply values: a missing or null key (or a value of an unusable type) gives the
// default; numbers sent as numeric text are read as numbers.
namespace wire {
[[nodiscard]] bool has(const json& obj, const char* key);              // present and not null
// A whole number read from a number or a numeric text; nothing when there is none or it does not fit
// in 64 bits.
[[nodiscard]] std::optional<qint64> intValue(const json& v);
[[nodiscard]] std::optional<qint64> intFromDouble(double d);
[[nodiscard]] qint64 toInt(const json& v, qint64 def = 0);
[[nodiscard]] double toDouble(const json& v, double def = 0.0);
[[nodiscard]] QString toText(const json& v, const QString& def = {});
[[nodiscard]] qint64 readInt(const json& obj, const char* key, qint64 def = 0);
[[nodiscard]] double readDouble(const json& obj, const char* key, double def = 0.0);
[[nodiscard]] QString readText(const json& obj, const char* key, const QString& def = {});
[[nodiscard]] std::optional<qint64> readOptInt(const json& obj, const char* key);
[[nodiscard]] std::optional<QString> readOptText(const json& obj, const char* key);
[[nodiscard]] std::optional<bool> readOptBool(const json& obj, const char* key);
// Takes a text value out of `obj` (moving it) as bytes; for large Base64 pictures.
[[nodiscard]] std::optional<QByteArray> takeOptBytes(json& obj, const char* key);
} // namespace wire

// True exactly for "ok" and "success", case included.
[[nodiscard]] bool isOkStatus(const QString& status);

// The reply envelope of every command.
struct CommandResponse {
    std::optional<QString> status;  // absent when the reply had none
    std::optional<QString> message; // failure description, shown unchanged
    json data;                      // null when absent

    [[nodiscard]] bool ok() const { return status && isOkStatus(*status); }
    [[nodiscard]] bool hasData() const { return !data.is_null(); }
    // `message`, or `fallback` when the reply carries none.
    [[nodiscard]] QString messageOr(const QString& fallback) const;

    // Takes the reply apart (moving `data`); a reply that is not an object has no status and no data.
    static CommandResponse fromJson(json reply);
};

struct Grupo {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(QString img READ imgText)
    Q_PROPERTY(bool hasImg READ hasImg)
public:
    qint64 id = 0;
    QString nome;
    std::optional<QByteArray> img; // JPEG as Base64 text

    [[nodiscard]] QString imgText() const { return img ? QString::fromLatin1(*img) : QString(); }
    [[nodiscard]] bool hasImg() const { return img.has_value(); }
    static Grupo fromJson(json& j); // moves the picture out of `j`
    static Grupo fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct Produto {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(double vlrvnd MEMBER vlrvnd)
    Q_PROPERTY(QString codund READ codundText)
    Q_PROPERTY(QString img READ imgText)
    Q_PROPERTY(bool hasImg READ hasImg)
    Q_PROPERTY(QString codbrras READ codbrrasText)
public:
    qint64 cod = 0;
    QString nome;
    double vlrvnd = 0.0;
    std::optional<QString> codund;
    std::optional<QByteArray> img; // Base64 JPEG, or a complete "data:" URL; kept as bytes (large)
    std::optional<QString> codbrras;

    [[nodiscard]] QString codundText() const { return codund.value_or(QString()); }
    [[nodiscard]] QString imgText() const { return img ? QString::fromLatin1(*img) : QString(); }
    [[nodiscard]] bool hasImg() const { return img.has_value(); }
    [[nodiscard]] QString codbrrasText() const { return codbrras.value_or(QString()); }
    static Produto fromJson(json& j); // moves the picture out of `j`
    static Produto fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct PrecoTabela {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QVariant codtbprc READ codtbprcVariant)
    Q_PROPERTY(QString nometbprc MEMBER nometbprc)
    Q_PROPERTY(double vlrprc MEMBER vlrprc)
public:
    qint64 cod = 0;
    std::optional<qint64> codtbprc; // absent: not a price-table price
    QString nometbprc;
    double vlrprc = 0.0;

    [[nodiscard]] QVariant codtbprcVariant() const { return codtbprc ? QVariant(*codtbprc) : QVariant(); }
    // A price the item dialog may offer: a table code and a price above 0.
    [[nodiscard]] bool isOffered() const { return codtbprc.has_value() && vlrprc > 0; }
    static PrecoTabela fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

inline constexpr const char* kCorPadrao = "#6366f1";

struct FormaPgto {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(QString abv READ abvText)
    Q_PROPERTY(qint64 tipolnc MEMBER tipolnc)
    Q_PROPERTY(QString cor READ corOuPadrao)
public:
    qint64 id = 0;
    QString nome;
    std::optional<QString> abv;
    qint64 tipolnc = 0;
    std::optional<QString> cor;

    [[nodiscard]] QString abvText() const { return abv.value_or(QString()); }
    // The form's colour, or "#6366f1" when it has none or an empty one.
    [[nodiscard]] QString corOuPadrao() const;
    static FormaPgto fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct PrazoPgto {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString nome MEMBER nome)
public:
    qint64 cod = 0;
    QString nome;

    static PrazoPgto fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct Pagamento {
    Q_GADGET
    Q_PROPERTY(qint64 idforma MEMBER idforma)
    Q_PROPERTY(QString nomeforma MEMBER nomeforma)
    Q_PROPERTY(double valor MEMBER valor)
    Q_PROPERTY(QVariant idprazo READ idprazoVariant)
    Q_PROPERTY(QString nomeprazo READ nomeprazoText)
    Q_PROPERTY(QString cor MEMBER cor)
    Q_PROPERTY(QString dtavnc READ dtavncText)
public:
    qint64 idforma = 0;
    QString nomeforma;
    double valor = 0.0;
    std::optional<qint64> idprazo;    // absent: "À vista"
    std::optional<QString> nomeprazo;
    QString cor = QString::fromLatin1(kCorPadrao);
    std::optional<QString> dtavnc;    // yyyy-MM-dd, boleto forms only

    [[nodiscard]] QVariant idprazoVariant() const { return idprazo ? QVariant(*idprazo) : QVariant(); }
    [[nodiscard]] QString nomeprazoText() const { return nomeprazo.value_or(QString()); }
    [[nodiscard]] QString dtavncText() const { return dtavnc.value_or(QString()); }
    // What the server receives: idforma, valor, then idprazo and dtavnc only when present.
    [[nodiscard]] ordered_json toWire() const;
    // Every field (for keeping in the session).
    [[nodiscard]] ordered_json toJson() const;
    static Pagamento fromJson(const json& j);
};

struct Cliente {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(QString doc READ docText)
    Q_PROPERTY(bool trvcarteira READ trvcarteiraValue)
    Q_PROPERTY(bool trvboleto READ trvboletoValue)
public:
    qint64 cod = 0;
    QString nome;
    std::optional<QString> doc;
    std::optional<bool> trvcarteira; // absent: the record says nothing about the restriction
    std::optional<bool> trvboleto;

    [[nodiscard]] QString docText() const { return doc.value_or(QString()); }
    [[nodiscard]] bool trvcarteiraValue() const { return trvcarteira.value_or(false); }
    [[nodiscard]] bool trvboletoValue() const { return trvboleto.value_or(false); }
    static Cliente fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct Funcionario {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(QString cpf READ cpfText)
public:
    qint64 cod = 0;
    QString nome;
    std::optional<QString> cpf;

    [[nodiscard]] QString cpfText() const { return cpf.value_or(QString()); }
    static Funcionario fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct Caixa {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(QVariant codctrlcx_aberto READ codctrlcxAbertoVariant)
    Q_PROPERTY(bool aberto READ aberto)
public:
    qint64 cod = 0;
    QString nome;
    std::optional<qint64> codctrlcx_aberto;

    [[nodiscard]] QVariant codctrlcxAbertoVariant() const
    {
        return codctrlcx_aberto ? QVariant(*codctrlcx_aberto) : QVariant();
    }
    [[nodiscard]] bool aberto() const { return codctrlcx_aberto && *codctrlcx_aberto > 0; }
    static Caixa fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct CaixaSelecionado {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(bool aberto MEMBER aberto)
    Q_PROPERTY(QVariant codctrlcx READ codctrlcxVariant)
    Q_PROPERTY(QString nomecx MEMBER nomecx)
public:
    qint64 cod = 0;
    bool aberto = false;
    std::optional<qint64> codctrlcx; // absent when the register had no control period
    QString nomecx;

    [[nodiscard]] QVariant codctrlcxVariant() const { return codctrlcx ? QVariant(*codctrlcx) : QVariant(); }
    static CaixaSelecionado fromCaixa(const Caixa& caixa);
};

// The terminal parameters: the whole object as the server sent it, with readers for the keys used.
struct Parametros {
    json raw = json::object();

    [[nodiscard]] qint64 idclientepadrao() const;  // numeric text accepted; 0 when absent
    [[nodiscard]] QString nomeclipadrao() const;   // "" when absent
    [[nodiscard]] bool trvcarteira() const;        // false when absent
    [[nodiscard]] bool trvboleto() const;
    [[nodiscard]] qint64 idlcstq() const;          // 0 when absent
    [[nodiscard]] QVariantMap toVariantMap() const;
};

struct ItemVenda {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(qint64 codprod MEMBER codprod)
    Q_PROPERTY(QString nome MEMBER nome)
    Q_PROPERTY(double qtde MEMBER qtde)
    Q_PROPERTY(double vlrunit MEMBER vlrunit)
    Q_PROPERTY(double vlrdsc MEMBER vlrdsc)
    Q_PROPERTY(double vlrtot MEMBER vlrtot)
    Q_PROPERTY(QString codund MEMBER codund)
public:
    qint64 cod = 0;
    qint64 codprod = 0;
    QString nome;
    double qtde = 0.0;
    double vlrunit = 0.0;
    double vlrdsc = 0.0;
    double vlrtot = 0.0;
    QString codund;

    [[nodiscard]] ordered_json toJson() const;
    friend bool operator==(const ItemVenda&, const ItemVenda&) = default;
};

struct Venda {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(qint64 stavnd MEMBER stavnd)
    Q_PROPERTY(qint64 codcli MEMBER codcli)
    Q_PROPERTY(QString nomecli MEMBER nomecli)
    Q_PROPERTY(double vlrtotliq MEMBER vlrtotliq)
    Q_PROPERTY(QVariantList itens READ itensVariant)
public:
    qint64 cod = 0;
    qint64 stavnd = 0;
    qint64 codcli = 0;
    QString nomecli;
    double vlrtotliq = 0.0;
    QList<ItemVenda> itens;

    [[nodiscard]] QVariantList itensVariant() const;
    [[nodiscard]] ordered_json toJson() const;
    friend bool operator==(const Venda&, const Venda&) = default;
};

// A sale read from the server, reduced to the fields above with their defaults; `nome` of a line
// comes from `nome`, else `prodnome`. Missing or null `data` gives no sale.
[[nodiscard]] std::optional<Venda> normalizarVenda(const json& data);

struct Ficha {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(qint64 codcli MEMBER codcli)
    Q_PROPERTY(QString nomecli MEMBER nomecli)
    Q_PROPERTY(QString obs MEMBER obs)
    Q_PROPERTY(double vlrtotliq MEMBER vlrtotliq)
    Q_PROPERTY(qint64 qtdeitens MEMBER qtdeitens)
    Q_PROPERTY(QString hrslnc MEMBER hrslnc)
public:
    qint64 cod = 0;
    qint64 codcli = 0;
    QString nomecli;
    QString obs;
    double vlrtotliq = 0.0;
    qint64 qtdeitens = 0;
    QString hrslnc;

    static Ficha fromJson(const json& j);
    [[nodiscard]] ordered_json toJson() const;
};

struct MovimentoCaixa {
    Q_GADGET
    Q_PROPERTY(qint64 cod MEMBER cod)
    Q_PROPERTY(QString tipo MEMBER tipo)
    Q_PROPERTY(QString hist MEMBER hist)
    Q_PROPERTY(QString hora MEMBER hora)
    Q_PROPERTY(double valor MEMBER valor)
public:
    qint64 cod = 0;
    QString tipo;
    QString hist;
    QString hora;
    double valor = 0.0;

    static MovimentoCaixa fromJson(const json& j);
};

struct SaldoCaixa {
    Q_GADGET
    Q_PROPERTY(QString dtabrt READ dtabrtText)
    Q_PROPERTY(double saldo MEMBER saldo)
    Q_PROPERTY(double vlrabrt MEMBER vlrabrt)
    Q_PROPERTY(double vlrvendas MEMBER vlrvendas)
    Q_PROPERTY(double vlrentradas MEMBER vlrentradas)
    Q_PROPERTY(double vlrsangrias MEMBER vlrsangrias)
    Q_PROPERTY(QVariantList movimentos READ movimentosVariant)
public:
    std::optional<QString> dtabrt;
    double saldo = 0.0;
    double vlrabrt = 0.0;
    double vlrvendas = 0.0;
    double vlrentradas = 0.0;
    double vlrsangrias = 0.0;
    QList<MovimentoCaixa> movimentos; // empty when absent

    [[nodiscard]] QString dtabrtText() const { return dtabrt.value_or(QString()); }
    [[nodiscard]] QVariantList movimentosVariant() const;
    static SaldoCaixa fromJson(const json& j);
};

// The list under `key` of a reply's `data`, each element read with T::fromJson; an empty list when
// `data` or the key is missing or not a list. Elements that are not objects are skipped.
template <class T>
[[nodiscard]] QList<T> listFrom(const json& data, const char* key)
{
    QList<T> out;
    if (!data.is_object())
        return out;
    auto it = data.find(key);
    if (it == data.end() || !it->is_array())
        return out;
    out.reserve(qsizetype(it->size()));
    for (const auto& e : *it)
        if (e.is_object())
            out.push_back(T::fromJson(e));
    return out;
}

// As above, moving large values (pictures) out of `data`.
template <class T>
[[nodiscard]] QList<T> takeListFrom(json& data, const char* key)
{
    QList<T> out;
    if (!data.is_object())
        return out;
    auto it = data.find(key);
    if (it == data.end() || !it->is_array())
        return out;
    out.reserve(qsizetype(it->size()));
    for (auto& e : *it)
        if (e.is_object())
            out.push_back(T::fromJson(e));
    return out;
}

template <class T>
[[nodiscard]] QVariantList toVariantList(const QList<T>& list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto& v : list)
        out.push_back(QVariant::fromValue(v));
    return out;
}

} // namespace tarvio::client

Q_DECLARE_METATYPE(tarvio::client::Grupo)
Q_DECLARE_METATYPE(tarvio::client::Produto)
Q_DECLARE_METATYPE(tarvio::client::PrecoTabela)
Q_DECLARE_METATYPE(tarvio::client::FormaPgto)
Q_DECLARE_METATYPE(tarvio::client::PrazoPgto)
Q_DECLARE_METATYPE(tarvio::client::Pagamento)
Q_DECLARE_METATYPE(tarvio::client::Cliente)
Q_DECLARE_METATYPE(tarvio::client::Funcionario)
Q_DECLARE_METATYPE(tarvio::client::Caixa)
Q_DECLARE_METATYPE(tarvio::client::CaixaSelecionado)
Q_DECLARE_METATYPE(tarvio::client::ItemVenda)
Q_DECLARE_METATYPE(tarvio::client::Venda)
Q_DECLARE_METATYPE(tarvio::client::Ficha)
Q_DECLARE_METATYPE(tarvio::client::MovimentoCaixa)
Q_DECLARE_METATYPE(tarvio::client::SaldoCaixa)
