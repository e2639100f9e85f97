// The sales this terminal finished, in its own record.
#include "client/FinishedSales.h"

#include "client/TerminalRecord.h"

#include <cmath>

namespace tarvio::client {

namespace {

// Cents, so that sums over a period add up exactly.
qint64 centavos(double reais)
{
    // Rounds to the nearest cent instead of cutting off: 19.99 * 100.0 is slightly below 1999 in
    // binary, and a plain cast would store 1998. NaN and infinity have no meaningful integer
    // result, so they become 0.
    return std::isfinite(reais) ? qint64(std::llround(reais * 100.0)) : 0;
}

double emReais(qint64 centavos)
{
    return double(centavos) / 100.0;
}

QString texto(const ordered_json& j)
{
    return QString::fromStdString(j.dump());
}

VendaRegistrada lerLinha(TerminalRecord::Consulta& c)
{
    // Columns: cod, caixa, codctrlcx, quando, operador, total, pago, troco, dados.
    VendaRegistrada v;
    v.cod = c.inteiro(0);
    v.caixa = c.inteiro(1);
    // A null period stays an absent optional, so it cannot be mistaken for a period number.
    if (!c.nulo(2))
        v.codctrlcx = c.inteiro(2);
    v.quando = QDateTime::fromString(c.texto(3), Qt::ISODateWithMs);
    v.operador = c.texto(4);
    v.total = emReais(c.inteiro(5));
    v.pago = emReais(c.inteiro(6));
    v.troco = emReais(c.inteiro(7));
    // With exceptions turned off, malformed text gives a discarded value that is not an object.
    // The sale is then still returned with its column values, just without labels, items or
    // payments.
    const json dados = json::parse(c.texto(8).toStdString(), nullptr, false);
    if (dados.is_object()) {
        v.rotuloCaixa = wire::readText(dados, "rotulo");
        v.empresa = wire::readText(dados, "empresa");
        v.ficha = wire::readText(dados, "ficha");
        if (const auto it = dados.find("venda"); it != dados.end())
            v.venda = normalizarVenda(*it);
        if (const auto it = dados.find("pagamentos"); it != dados.end() && it->is_array())
            for (const json& p : *it)
                if (p.is_object())
                    v.pagamentos.push_back(Pagamento::fromJson(p));
    }
    return v;
}

// lerLinha reads these columns by position, so the order here and the indexes there must change
// together. The trailing space lets a WHERE clause be appended directly.
constexpr const char* kColunasVendas =
    "SELECT cod, caixa, codctrlcx, quando, operador, total_centavos, pago_centavos, troco_centavos, dados "
    "FROM vendas_finalizadas ";

} // namespace

FinishedSales::FinishedSales(TerminalRecord& registro) : m_registro(registro) {}

// The clean-up at the end compares the period with IS because it may be null on either side. With
// =, a null would make the whole condition null, and this register's old sales would never be
// deleted.
void FinishedSales::registrar(const VendaRegistrada& v)
{
    ordered_json dados = ordered_json::object();
    dados["rotulo"] = v.rotuloCaixa.toStdString();
    dados["empresa"] = v.empresa.toStdString();
    dados["ficha"] = v.ficha.toStdString();
    if (v.venda)
        dados["venda"] = v.venda->toJson();
    // Payments are stored twice: complete in the JSON, from which lerLinha rebuilds the sale, and
    // as rows of their own below, which resumo can sum in SQL.
    ordered_json pagamentos = ordered_json::array();
    for (const Pagamento& p : v.pagamentos)
        pagamentos.push_back(p.toJson());
    dados["pagamentos"] = std::move(pagamentos);

    // Delete, inserts and clean-up share one transaction. Without it, a failure just after the
    // delete would lose the earlier record of the sale.
    TerminalRecord::Transacao t(m_registro);
    // The same sale shown again (read back after a lost answer) replaces its earlier record; its
    // payments go with it.
    m_registro.consulta("DELETE FROM vendas_finalizadas WHERE caixa = ?1 AND cod = ?2")
        .bind(1, v.caixa)
        .bind(2, v.cod)
        .executar();
    m_registro
        .consulta("INSERT INTO vendas_finalizadas (cod, caixa, codctrlcx, quando, operador, total_centavos, "
                  "pago_centavos, troco_centavos, dados) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, v.cod)
        .bind(2, v.caixa)
        .bind(3, v.codctrlcx ? QVariant(*v.codctrlcx) : QVariant())
        .bind(4, (v.quando.isValid() ? v.quando : QDateTime::currentDateTime()).toString(Qt::ISODateWithMs))
        .bind(5, v.operador)
        .bind(6, centavos(v.total))
        .bind(7, centavos(v.pago))
        .bind(8, centavos(v.troco))
        .bind(9, texto(dados))
        .executar();
    // Read before the payments are inserted, since those inserts would change the last id; every
    // payment row must point to the sale's id.
    const qint64 id = m_registro.ultimoId();
    int ordem = 0;
    for (const Pagamento& p : v.pagamentos) {
        m_registro
            .consulta("INSERT INTO pagamentos_finalizados (venda, ordem, idforma, nomeforma, valor_centavos) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, id)
            .bind(2, ++ordem)
            .bind(3, p.idforma)
            .bind(4, p.nomeforma)
            .bind(5, centavos(p.valor))
            .executar();
    }
    // The current period's sales are all kept (the register report counts them); of the others, only
    // the newest, so the file does not grow without end.
    m_registro
        .consulta("DELETE FROM vendas_finalizadas WHERE id NOT IN "
                  "(SELECT id FROM vendas_finalizadas ORDER BY id DESC LIMIT ?1) "
                  "AND NOT (caixa = ?2 AND codctrlcx IS ?3)")
        .bind(1, kGuardadas)
        .bind(2, v.caixa)
        .bind(3, v.codctrlcx ? QVariant(*v.codctrlcx) : QVariant())
        .executar();
    // Must come after the last statement: an exception from any of them leaves the method before
    // the changes are confirmed.
    t.confirmar();
}

std::optional<VendaRegistrada> FinishedSales::ultima(qint64 caixa) const
{
    // The single bound value serves both uses of ?1. With 0 the first condition holds for every
    // row, so the newest sale of any register is returned; with 3, only register 3 matches.
    auto c = m_registro.consulta(
        (QByteArray(kColunasVendas) + "WHERE ?1 = 0 OR caixa = ?1 ORDER BY id DESC LIMIT 1").constData());
    c.bind(1, caixa);
    if (!c.proxima())
        return std::nullopt;
    return lerLinha(c);
}

ResumoTerminal FinishedSales::resumo(qint64 caixa, qint64 codctrlcx) const
{
    ResumoTerminal r;
    {
        // Totals are summed without joining the payments, which would repeat a sale for each of
        // its payments: a 50.00 sale paid in two parts would count as 100.00. SUM over no rows is
        // null, hence COALESCE to 0. Sales without a period never match the = comparison.
        auto c = m_registro.consulta("SELECT count(*), COALESCE(SUM(total_centavos), 0), "
                                     "COALESCE(SUM(troco_centavos), 0) FROM vendas_finalizadas "
                                     "WHERE caixa = ?1 AND codctrlcx = ?2");
        c.bind(1, caixa).bind(2, codctrlcx);
        if (c.proxima()) {
            r.vendas = int(c.inteiro(0));
            r.total = emReais(c.inteiro(1));
            r.troco = emReais(c.inteiro(2));
        }
    }
    // One line per form; its name as last used.
    auto c = m_registro.consulta(
        "SELECT p.idforma, (SELECT p2.nomeforma FROM pagamentos_finalizados p2 JOIN vendas_finalizadas v2 "
        "ON v2.id = p2.venda WHERE p2.idforma = p.idforma AND v2.caixa = ?1 AND v2.codctrlcx = ?2 "
        "ORDER BY p2.venda DESC, p2.ordem DESC LIMIT 1), SUM(p.valor_centavos), count(*), MIN(p.venda * 1000 + p.ordem) "
        "FROM pagamentos_finalizados p JOIN vendas_finalizadas v ON v.id = p.venda "
        "WHERE v.caixa = ?1 AND v.codctrlcx = ?2 GROUP BY p.idforma ORDER BY 5");
    // Rows arrive sorted by the fifth column, the form's earliest use as sale id * 1000 + payment
    // order. The second payment of sale 12 gives 12002 and so precedes the first of sale 13,
    // 13001. This ordering relies on fewer than 1000 payments per sale.
    c.bind(1, caixa).bind(2, codctrlcx);
    while (c.proxima())
        r.formas.push_back({c.inteiro(0), c.texto(1), emReais(c.inteiro(2)), int(c.inteiro(3))});
    return r;
}

int FinishedSales::quantidade() const
{
    auto c = m_registro.consulta("SELECT count(*) FROM vendas_finalizadas");
    return c.proxima() ? int(c.inteiro(0)) : 0;
}

} // namespace tarvio::client
