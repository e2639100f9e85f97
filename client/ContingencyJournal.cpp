/*
 * Keeps contingency sales in the terminal's database and works out from the stored rows which
 * request each one needs next. registrar() writes a sale with its lines and payments;
 * proximaAcao() later looks at its state, step, unsettled request and count of sent lines to
 * choose an action. The sender calls marcarEnvio() before a request and one of the step methods
 * once the outcome is known, and these all write through atualizar(). Progress is held in the rows
 * and not in memory, so sending can resume after a restart.
 */
#include "client/ContingencyJournal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>

namespace tarvio::client {

namespace {

// These name rows of registro_info, whose values are kept as text. With a changed key the
// constructor would seed a fresh row, and the sequence, for one, would start over from 0.
constexpr const char* kChaveTerminal = "contingencia.terminal";
constexpr const char* kChaveSequencia = "contingencia.sequencia";

// "C01-02-0007": register, terminal, sequence.
QString numeroContingencia(qint64 codcx, int terminal, qint64 sequencia)
{
    // The widths are minimums, not limits: sequence 7 is written 0007, while 10000 keeps its five
    // digits.
    return QStringLiteral("C%1-%2-%3")
        .arg(codcx, 2, 10, QChar(u'0'))
        .arg(terminal, 2, 10, QChar(u'0'))
        .arg(sequencia, 4, 10, QChar(u'0'));
}
constexpr const char* kChaveMarca = "contingencia.marca";

// Leaves by exception, so a refusal inside a transaction never reaches confirmar().
[[noreturn]] void recusar(const QString& texto)
{
    throw TerminalRecordError(texto.toStdString());
}

// Local time without a zone offset. If the clock is set back, atualizada can come before criada,
// so the lists order by id and not by these texts.
QString agora()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Reverses nomeEstado(). The names also appear as literals in the SQL of this class, so a renamed
// state has to change in all these places. An unknown name reads as aguardando.
EstadoContingencia estadoDe(const QString& nome)
{
    if (nome == QLatin1String("enviando"))
        return EstadoContingencia::enviando;
    if (nome == QLatin1String("enviada"))
        return EstadoContingencia::enviada;
    if (nome == QLatin1String("atencao"))
        return EstadoContingencia::atencao;
    return EstadoContingencia::aguardando;
}

PassoContingencia passoDe(qint64 v)
{
    // The bound is the last enumerator: 0 to 6 are accepted, while -1 or 7 reads as abrir. A step
    // added after cancelarAnterior must move it.
    if (v < 0 || v > int(PassoContingencia::cancelarAnterior))
        return PassoContingencia::abrir;
    return PassoContingencia(v);
}

// Writes the codes as a compact JSON array, such as [12,15]. An empty list becomes [], which stays
// distinct from a NULL column: the open sales were listed and there were none.
QString textoCodigos(const QList<qint64>& codigos)
{
    QJsonArray a;
    for (qint64 c : codigos)
        a.append(c);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<qint64> codigosDe(const QString& texto)
{
    QList<qint64> out;
    // Text that does not parse gives an empty array and so an empty list. The numbers pass through
    // double, which is exact for whole numbers up to 2^53.
    for (const auto& v : QJsonDocument::fromJson(texto.toUtf8()).array())
        out.append(qint64(v.toDouble()));
    return out;
}

// Rounded to the nearest centavo, halves away from zero, as the back office rounds a line.
qint64 totalLinha(const LinhaContingencia& l)
{
    // Thousandths times centavos gives thousandths of a centavo. For 1500 at 333 that is 499500;
    // adding 500 and dividing by 1000 gives 500 centavos. Integer division truncates toward zero,
    // so a negative product is negated first to round the same way.
    const qint64 p = l.qtdeMilesimos * l.vlrunitCentavos;
    return p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
}

// ler() reads these columns by position, 0 to 21, so a new column belongs at the end and needs its
// own read there. Callers append WHERE or ORDER BY directly, which is why the text ends in a
// space.
constexpr const char* kColunasContingencia =
    "SELECT id, numero, codcx, terminal, sequencia, codctrlcx, codcli, codfun, codlcstq, total_centavos, observacao, "
    "criada, atualizada, estado, passo, itens_enviados, incerto, abertas_antes, codvnd, motivo, cancelar_codvnd, "
    "anterior_cancelada "
    "FROM contingencia_venda ";

} // namespace

QString textoEmReais(qint64 centavos)
{
    // The locale is fixed, so the text does not follow the system's language. The double serves
    // only for display; sums and comparisons stay in whole centavos.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toCurrencyString(double(centavos) / 100.0, QStringLiteral("R$"));
}

QString nomeEstado(EstadoContingencia estado)
{
    // There is no default label, so a compiler can warn about a state left out. The return after
    // the switch covers a value outside the enumerators.
    switch (estado) {
    case EstadoContingencia::aguardando: return QStringLiteral("aguardando");
    case EstadoContingencia::enviando: return QStringLiteral("enviando");
    case EstadoContingencia::enviada: return QStringLiteral("enviada");
    case EstadoContingencia::atencao: return QStringLiteral("atencao");
    }
    return QStringLiteral("aguardando");
}

// Wording for people. Unlike the names from nomeEstado(), these texts are not matched by the SQL
// here.
QString textoEstado(EstadoContingencia estado)
{
    switch (estado) {
    case EstadoContingencia::aguardando: return QStringLiteral("Aguardando envio");
    case EstadoContingencia::enviando: return QStringLiteral("Enviando");
    case EstadoContingencia::enviada: return QStringLiteral("Enviada");
    case EstadoContingencia::atencao: return QStringLiteral("Requer atenção");
    }
    return {};
}

QString nomePasso(PassoContingencia passo)
{
    switch (passo) {
    case PassoContingencia::abrir: return QStringLiteral("abrir");
    case PassoContingencia::observacao: return QStringLiteral("observacao");
    case PassoContingencia::itens: return QStringLiteral("itens");
    case PassoContingencia::conferir: return QStringLiteral("conferir");
    case PassoContingencia::finalizar: return QStringLiteral("finalizar");
    case PassoContingencia::concluido: return QStringLiteral("concluido");
    case PassoContingencia::cancelarAnterior: return QStringLiteral("cancelar_anterior");
    }
    return {};
}

// Decides from the sale alone and changes nothing, so asking twice gives the same answer. The
// order of the tests matters: closed sales first, then a request without an answer, then the sale
// being replaced, then the opening, and only then the stored step.
ProximaAcao proximaAcao(const VendaContingencia& v)
{
    using A = AcaoContingencia;
    using P = PassoContingencia;
    if (v.estado == EstadoContingencia::enviada || v.estado == EstadoContingencia::atencao
        || v.passo == P::concluido)
        return {A::nada};
    if (v.incerto) {
        // Whatever went out last may have been applied: read back before anything else.
        if (*v.incerto == P::cancelarAnterior)
            return {A::conferirCancelamento};
        // Without codvnd there is no sale number to read back, so it is the opening that has to be
        // settled, whichever step is marked.
        if (*v.incerto == P::abrir || !v.codvnd)
            return {A::conferirAbertura};
        return {A::conferirVenda};
    }
    // The replaced sale goes first: its lines would otherwise be on the back office twice.
    if (v.cancelarAntes && !v.anteriorCancelada)
        return {A::cancelarAnterior};
    // The later steps all need a sale number, so a sale lacking one is opened whatever its step
    // says.
    if (!v.codvnd || v.passo == P::abrir)
        return {A::abrir};
    switch (v.passo) {
    case P::observacao: return {A::observacao};
    case P::itens:
        // itensEnviados is both the count of lines sent and the index of the next one. With three
        // lines and two sent, the action carries index 2; with three sent, the sale is read back.
        if (v.itensEnviados < v.itens.size())
            return {A::adicionarItem, v.itensEnviados};
        return {A::conferirVenda};
    case P::conferir: return {A::conferirVenda};
    case P::finalizar: return {A::finalizar};
    default: break;
    }
    return {A::nada};
}

ContingencyJournal::ContingencyJournal(TerminalRecord& registro) : m_registro(registro)
{
    // The three rows are seeded together. INSERT OR IGNORE keeps a value that is already there, so
    // a restart changes neither the terminal number nor the sequence; this relies on chave being
    // unique.
    TerminalRecord::Transacao t(m_registro);
    auto ins = m_registro.consulta("INSERT OR IGNORE INTO registro_info (chave, valor) VALUES (?, ?)");
    ins.bind(1, QString::fromLatin1(kChaveTerminal)).bind(2, QStringLiteral("1")).executar();
    auto seq = m_registro.consulta("INSERT OR IGNORE INTO registro_info (chave, valor) VALUES (?, ?)");
    seq.bind(1, QString::fromLatin1(kChaveSequencia)).bind(2, QStringLiteral("0")).executar();
    // Two terminals given the same number by mistake must still never take each other's sale for
    // their own when reading back: the observation also carries this random mark.
    const QString marca = QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    // A new mark is drawn on each start, but only the first one is kept. Sales already registered
    // carry it in their observation, so replacing it would make their mark differ from the
    // terminal's.
    auto m = m_registro.consulta("INSERT OR IGNORE INTO registro_info (chave, valor) VALUES (?, ?)");
    m.bind(1, QString::fromLatin1(kChaveMarca)).bind(2, marca).executar();
    t.confirmar();
}

int ContingencyJournal::terminal() const
{
    auto c = m_registro.consulta("SELECT valor FROM registro_info WHERE chave = ?");
    c.bind(1, QString::fromLatin1(kChaveTerminal));
    return c.proxima() ? c.texto(0).toInt() : 1;
}

void ContingencyJournal::definirTerminal(int terminal)
{
    if (terminal < 1 || terminal > 99)
        recusar(QStringLiteral("Número de terminal inválido: use de 1 a 99."));
    // Only later sales get the new number. registrar() copies the terminal into each row, so sales
    // already written keep the number they were given.
    auto c = m_registro.consulta("UPDATE registro_info SET valor = ? WHERE chave = ?");
    c.bind(1, QString::number(terminal)).bind(2, QString::fromLatin1(kChaveTerminal)).executar();
}

QString ContingencyJournal::marca() const
{
    auto c = m_registro.consulta("SELECT valor FROM registro_info WHERE chave = ?");
    c.bind(1, QString::fromLatin1(kChaveMarca));
    return c.proxima() ? c.texto(0) : QString();
}

// Only looks ahead; registrar() is what advances the sequence. All registers share one sequence:
// after C01-02-0007, register 3 would get C03-02-0008.
QString ContingencyJournal::proximoNumero(qint64 codcx) const
{
    auto c = m_registro.consulta("SELECT CAST(valor AS INTEGER) FROM registro_info WHERE chave = ?");
    c.bind(1, QString::fromLatin1(kChaveSequencia));
    const qint64 atual = c.proxima() ? c.inteiro(0) : 0;
    return numeroContingencia(codcx, terminal(), atual + 1);
}

VendaContingencia ContingencyJournal::registrar(const NovaVendaContingencia& nova)
{
    // These checks run before the transaction opens, so a refused sale uses up no sequence number.
    if (nova.cancelarAntes && *nova.cancelarAntes <= 0)
        recusar(QStringLiteral("Venda a cancelar inválida: informe o número da venda no servidor."));
    if (nova.codcx <= 0 || nova.codctrlcx <= 0)
        recusar(QStringLiteral("Venda em contingência sem caixa aberto: selecione um caixa aberto."));
    if (nova.itens.isEmpty())
        recusar(QStringLiteral("Venda em contingência sem itens: adicione ao menos um produto."));
    if (nova.pagamentos.isEmpty())
        recusar(QStringLiteral("Venda em contingência sem pagamento: informe ao menos um pagamento."));
    qint64 somaLinhas = 0;
    for (const auto& l : nova.itens) {
        if (l.codprod <= 0 || l.qtdeMilesimos <= 0)
            recusar(QStringLiteral("Item inválido na venda em contingência: produto e quantidade são obrigatórios."));
        // The back office reads a unit price of zero as "use the product's own price": a line given
        // away could not be sent as it was charged.
        if (l.vlrunitCentavos <= 0)
            recusar(QStringLiteral("Item sem preço na venda em contingência: %1.").arg(l.nome));
        somaLinhas += totalLinha(l);
    }
    // A total above zero wins over the sum of the lines. With lines adding up to 1000 and a total
    // of 900, 900 is stored and the payments are measured against 900.
    const qint64 total = nova.totalCentavos > 0 ? nova.totalCentavos : somaLinhas;
    qint64 pago = 0;
    for (const auto& p : nova.pagamentos) {
        if (p.idforma <= 0 || p.valorCentavos <= 0)
            recusar(QStringLiteral("Pagamento inválido na venda em contingência: forma e valor são obrigatórios."));
        pago += p.valorCentavos;
    }
    // Only a shortfall is refused; payments above the total are accepted and stored as given.
    if (pago < total)
        recusar(QStringLiteral("Os pagamentos (%1) não cobrem o total da venda (%2).").arg(textoEmReais(pago), textoEmReais(total)));

    TerminalRecord::Transacao t(m_registro);
    qint64 sequencia = 0;
    {
        // Raising and reading the sequence in one statement gives this sale its own number. It
        // belongs to the same transaction as the inserts, so the number and the sale are committed
        // together.
        auto c = m_registro.consulta("UPDATE registro_info SET valor = CAST(valor AS INTEGER) + 1 WHERE chave = ? "
                                     "RETURNING valor");
        c.bind(1, QString::fromLatin1(kChaveSequencia));
        if (c.proxima())
            sequencia = c.inteiro(0);
        c.executar();
    }
    const int term = terminal();
    const QString numero = numeroContingencia(nova.codcx, term, sequencia);
    // The value in parentheses is the random mark, not the terminal number, which is already
    // inside numero. The finished text is stored with the sale, so a read-back can look for
    // exactly these words.
    const QString observacao = QStringLiteral("Contingência %1 (terminal %2)").arg(numero, marca());
    const QString quando = agora();
    auto ins = m_registro.consulta(
        "INSERT INTO contingencia_venda (numero, codcx, terminal, sequencia, codctrlcx, codcli, codfun, codlcstq, "
        "total_centavos, observacao, criada, atualizada, estado, passo, itens_enviados, cancelar_codvnd) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'aguardando', 0, 0, ?)");
    ins.bind(1, numero).bind(2, nova.codcx).bind(3, term).bind(4, sequencia).bind(5, nova.codctrlcx);
    ins.bind(6, nova.codcli).bind(7, nova.codfun).bind(8, nova.codlcstq).bind(9, total).bind(10, observacao);
    ins.bind(11, quando).bind(12, quando);
    // An unset QVariant stands for no sale to cancel; ler() turns a null column back into an empty
    // optional.
    ins.bind(13, nova.cancelarAntes ? QVariant(*nova.cancelarAntes) : QVariant()).executar();
    // Taken before the lines and payments are inserted, since those rows produce ids of their own.
    const qint64 id = m_registro.ultimoId();
    for (int i = 0; i < nova.itens.size(); ++i) {
        const auto& l = nova.itens[i];
        auto c = m_registro.consulta("INSERT INTO contingencia_item (venda, ordem, codprod, nome, qtde_milesimos, "
                                     "vlrunit_centavos) VALUES (?, ?, ?, ?, ?, ?)");
        // ordem is the index in the list. Sending progress is counted in this order, so it must
        // not change once the sale is registered.
        c.bind(1, id).bind(2, i).bind(3, l.codprod).bind(4, l.nome).bind(5, l.qtdeMilesimos).bind(6, l.vlrunitCentavos);
        c.executar();
    }
    for (int i = 0; i < nova.pagamentos.size(); ++i) {
        const auto& p = nova.pagamentos[i];
        auto c = m_registro.consulta("INSERT INTO contingencia_pgto (venda, ordem, idforma, nomeforma, valor_centavos, "
                                     "idprazo, dtavnc) VALUES (?, ?, ?, ?, ?, ?, ?)");
        c.bind(1, id).bind(2, i).bind(3, p.idforma).bind(4, p.nomeforma).bind(5, p.valorCentavos);
        c.bind(6, p.idprazo ? QVariant(*p.idprazo) : QVariant());
        c.bind(7, p.dtavnc ? QVariant(*p.dtavnc) : QVariant());
        c.executar();
    }
    t.confirmar();
    // Read back after the commit, so the caller gets what the rows hold, including the generated
    // number and the total worked out above.
    return *venda(id);
}

// Expects sql to start with kColunasContingencia and to hold at most one placeholder. An invalid
// parametro means there is none to bind.
QList<VendaContingencia> ContingencyJournal::ler(const char* sql, const QVariant& parametro) const
{
    QList<VendaContingencia> out;
    auto c = m_registro.consulta(sql);
    if (parametro.isValid())
        c.bind(1, parametro);
    while (c.proxima()) {
        VendaContingencia v;
        v.id = c.inteiro(0);
        v.numero = c.texto(1);
        v.codcx = c.inteiro(2);
        v.terminal = c.inteiro(3);
        v.sequencia = c.inteiro(4);
        v.codctrlcx = c.inteiro(5);
        v.codcli = c.inteiro(6);
        v.codfun = c.inteiro(7);
        v.codlcstq = c.inteiro(8);
        v.totalCentavos = c.inteiro(9);
        v.observacao = c.texto(10);
        v.criada = c.texto(11);
        v.atualizada = c.texto(12);
        v.estado = estadoDe(c.texto(13));
        v.passo = passoDe(c.inteiro(14));
        v.itensEnviados = int(c.inteiro(15));
        // The null test is needed because 0 is a real step, abrir. Without it, a sale with nothing
        // pending would look like one whose opening is unsettled.
        if (!c.nulo(16))
            v.incerto = passoDe(c.inteiro(16));
        if (!c.nulo(17))
            v.abertasAntes = codigosDe(c.texto(17));
        if (!c.nulo(18))
            v.codvnd = c.inteiro(18);
        v.motivo = c.texto(19);
        if (!c.nulo(20))
            v.cancelarAntes = c.inteiro(20);
        v.anteriorCancelada = c.inteiro(21) != 0;
        out.append(std::move(v));
    }
    // Lines and payments are filled in once the main query has run to its end. That costs two more
    // queries for each sale: 100 sales take 200.
    for (auto& v : out) {
        auto li = m_registro.consulta("SELECT codprod, nome, qtde_milesimos, vlrunit_centavos FROM contingencia_item "
                                      "WHERE venda = ? ORDER BY ordem");
        li.bind(1, v.id);
        while (li.proxima())
            v.itens.append({li.inteiro(0), li.texto(1), li.inteiro(2), li.inteiro(3)});
        auto pg = m_registro.consulta("SELECT idforma, nomeforma, valor_centavos, idprazo, dtavnc FROM contingencia_pgto "
                                      "WHERE venda = ? ORDER BY ordem");
        pg.bind(1, v.id);
        while (pg.proxima()) {
            PagamentoContingencia p{pg.inteiro(0), pg.texto(1), pg.inteiro(2), std::nullopt, std::nullopt};
            if (!pg.nulo(3))
                p.idprazo = pg.inteiro(3);
            if (!pg.nulo(4))
                p.dtavnc = pg.texto(4);
            v.pagamentos.append(std::move(p));
        }
    }
    return out;
}

std::optional<VendaContingencia> ContingencyJournal::venda(qint64 id) const
{
    // The joined text must live in a local until ler() returns, since only a raw pointer to it is
    // passed.
    const QByteArray sql = QByteArray(kColunasContingencia) + "WHERE id = ?";
    auto l = ler(sql.constData(), QVariant(id));
    if (l.isEmpty())
        return std::nullopt;
    return l.first();
}

std::optional<VendaContingencia> ContingencyJournal::porNumero(const QString& numero) const
{
    const QByteArray sql = QByteArray(kColunasContingencia) + "WHERE numero = ?";
    auto l = ler(sql.constData(), QVariant(numero));
    if (l.isEmpty())
        return std::nullopt;
    return l.first();
}

QList<VendaContingencia> ContingencyJournal::vendas(std::optional<EstadoContingencia> estado) const
{
    if (estado) {
        const QByteArray sql = QByteArray(kColunasContingencia) + "WHERE estado = ? ORDER BY id";
        return ler(sql.constData(), QVariant(nomeEstado(*estado)));
    }
    const QByteArray sql = QByteArray(kColunasContingencia) + "ORDER BY id";
    // The invalid QVariant tells ler() that this query has nothing to bind.
    return ler(sql.constData(), QVariant());
}

QList<qint64> ContingencyJournal::aEnviar() const
{
    QList<qint64> out;
    // 'enviando' is included so that a sale interrupted halfway is picked up again. Sales in
    // 'atencao' stay out until tentarNovamente() puts them back.
    auto c = m_registro.consulta(
        "SELECT id FROM contingencia_venda WHERE estado IN ('aguardando', 'enviando') ORDER BY id");
    while (c.proxima())
        out.append(c.inteiro(0));
    return out;
}

int ContingencyJournal::quantidadeAEnviar() const
{
    // Must keep the same condition as aEnviar(), or the count and the list would disagree.
    auto c = m_registro.consulta(
        "SELECT count(*) FROM contingencia_venda WHERE estado IN ('aguardando', 'enviando')");
    return c.proxima() ? int(c.inteiro(0)) : 0;
}

// Binds valores first, then the time, then the id. Each statement passed in must therefore end
// with the placeholders for atualizada and id: with two values, those are numbers 3 and 4.
void ContingencyJournal::atualizar(qint64 id, const char* sql, const QList<QVariant>& valores)
{
    TerminalRecord::Transacao t(m_registro);
    auto c = m_registro.consulta(sql);
    int i = 1;
    for (const auto& v : valores)
        c.bind(i++, v);
    c.bind(i++, agora());
    c.bind(i, id);
    c.executar();
    // An id that matches no row would otherwise pass unnoticed, and the sender would go on with a
    // step that was never journalled.
    if (m_registro.alteradas() != 1)
        recusar(QStringLiteral("Registro do terminal: venda em contingência %1 não encontrada.").arg(id));
    t.confirmar();
}

void ContingencyJournal::marcarEnvio(qint64 id, PassoContingencia passo, const QList<qint64>& abertasAntes)
{
    // Only an opening stores the list: if its answer is lost there is no sale number yet, and the
    // earlier open sales help tell the new one apart. For other steps the argument is ignored and
    // the stored list stays. passo does not move here; that waits for the outcome.
    if (passo == PassoContingencia::abrir)
        atualizar(id,
                  "UPDATE contingencia_venda SET estado = 'enviando', incerto = ?, abertas_antes = ?, atualizada = ? "
                  "WHERE id = ?",
                  {int(passo), textoCodigos(abertasAntes)});
    else
        atualizar(id, "UPDATE contingencia_venda SET estado = 'enviando', incerto = ?, atualizada = ? WHERE id = ?",
                  {int(passo)});
}

// Clears only the mark. The step and the count stay as they were, so proximaAcao() gives the same
// action again.
void ContingencyJournal::envioNaoFeito(qint64 id)
{
    atualizar(id, "UPDATE contingencia_venda SET incerto = NULL, atualizada = ? WHERE id = ?", {});
}

// Once the flag is set and the mark cleared, proximaAcao() goes past the cancellation to the
// opening. passo needs no change.
void ContingencyJournal::anteriorCancelada(qint64 id)
{
    atualizar(id, "UPDATE contingencia_venda SET anterior_cancelada = 1, incerto = NULL, atualizada = ? WHERE id = ?",
              {});
}

// The sale number and the next step are written in one update, so a crash cannot leave the step
// advanced without the number it depends on.
void ContingencyJournal::aberta(qint64 id, qint64 codvnd)
{
    atualizar(id,
              "UPDATE contingencia_venda SET codvnd = ?, passo = ?, itens_enviados = 0, incerto = NULL, "
              "atualizada = ? WHERE id = ?",
              {codvnd, int(PassoContingencia::observacao)});
}

void ContingencyJournal::observacaoGravada(qint64 id)
{
    atualizar(id, "UPDATE contingencia_venda SET passo = ?, incerto = NULL, atualizada = ? WHERE id = ?",
              {int(PassoContingencia::itens)});
}

// quantos is the total so far, not an increment, so recording the same answer twice does no harm.
// The step stays at itens even after the last line; proximaAcao() notices that from the count.
void ContingencyJournal::itensGravados(qint64 id, int quantos)
{
    atualizar(id,
              "UPDATE contingencia_venda SET passo = ?, itens_enviados = ?, incerto = NULL, atualizada = ? WHERE id = ?",
              {int(PassoContingencia::itens), quantos});
}

// Sets estado as well, because a sale coming from tentarNovamente() is still 'aguardando'. If the
// answer for the second line was lost and the read-back finds two lines, passing itens and 2 makes
// the line at index 2 the next one.
void ContingencyJournal::conferida(qint64 id, PassoContingencia passo, int itensEnviados)
{
    atualizar(id,
              "UPDATE contingencia_venda SET estado = 'enviando', passo = ?, itens_enviados = ?, incerto = NULL, "
              "atualizada = ? WHERE id = ?",
              {int(passo), itensEnviados});
}

// Step 0 is abrir. The contingency number, the observation and anterior_cancelada are kept, so the
// new opening is for the same sale and the replaced one is not cancelled again.
void ContingencyJournal::recomecar(qint64 id)
{
    atualizar(id,
              "UPDATE contingencia_venda SET codvnd = NULL, passo = 0, itens_enviados = 0, incerto = NULL, "
              "abertas_antes = NULL, atualizada = ? WHERE id = ?",
              {});
}

void ContingencyJournal::enviada(qint64 id)
{
    atualizar(id,
              "UPDATE contingencia_venda SET estado = 'enviada', passo = ?, incerto = NULL, motivo = NULL, "
              "atualizada = ? WHERE id = ?",
              {int(PassoContingencia::concluido)});
}

// Keeps codvnd, the step and the count of lines; tentarNovamente() uses the first two to decide
// how to resume.
void ContingencyJournal::atencao(qint64 id, const QString& motivo)
{
    atualizar(id,
              "UPDATE contingencia_venda SET estado = 'atencao', incerto = NULL, motivo = ?, atualizada = ? WHERE id = ?",
              {motivo});
}

// With codvnd set, the SQL copies passo into incerto, which makes proximaAcao() ask for a
// read-back: a sale stopped at finalizar returns as conferirVenda and is not finished blindly.
// Without codvnd it goes back to step 0 for a new opening.
bool ContingencyJournal::tentarNovamente(qint64 id)
{
    const auto v = venda(id);
    // Sales in other states are left alone; resetting one that is being sent could wipe the mark
    // of a request still unanswered.
    if (!v || v->estado != EstadoContingencia::atencao)
        return false;
    // What the back office holds may have changed while the sale waited (a line removed, the sale
    // cancelled): a sale it already holds is read back before anything is sent for it.
    if (v->codvnd)
        atualizar(id,
                  "UPDATE contingencia_venda SET estado = 'aguardando', incerto = passo, motivo = NULL, atualizada = ? "
                  "WHERE id = ?",
                  {});
    else
        atualizar(id,
                  "UPDATE contingencia_venda SET estado = 'aguardando', passo = 0, incerto = NULL, motivo = NULL, "
                  "atualizada = ? WHERE id = ?",
                  {});
    return true;
}

} // namespace tarvio::client
