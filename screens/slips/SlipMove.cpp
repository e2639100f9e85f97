/*
 * Moves quantities of lines from one slip to another with two separate commands per part: an add
 * on the target, then a removal or reduction on the source. Progress is judged by readings of both
 * slips, not by the replies to the commands: each round compares the latest reading with the one
 * taken before the part began and sends at most one command. A lost answer therefore leads to
 * another reading, which waits in OutcomeCheck while the connection is down. Parts run one after
 * another, and the first failure ends the call with the earlier parts already moved.
 */
#include "screens/slips/SlipMove.h"

#include "client/HostBridge.h"
#include "client/ServerClient.h"
#include "screens/common/OutcomeCheck.h"

#include <QPointer>

#include <cmath>
#include <optional>
#include <set>

namespace tarvio::screens {

namespace {

// The result points into `venda.itens`, so it holds only while that sale stays alive and
// unchanged; nullptr when no line has the code.
const client::ItemVenda* linha(const client::Venda& venda, qint64 coditm)
{
    for (const client::ItemVenda& i : venda.itens)
        if (i.cod == coditm)
            return &i;
    return nullptr;
}

// Both slips as the server holds them, or the reason they could not be read.
struct Leitura {
    std::optional<client::Venda> origem;
    std::optional<client::Venda> destino;
    // Can be set while `origem` is filled, because the source is read first and the target may
    // fail after it.
    QString falha;
};

// A refused reply is thrown as HostError too, so lerAmbas handles refusals and transport failures
// in one catch and tells them apart by the text.
QCoro::Task<std::optional<client::Venda>> lerUma(client::ServerClient& servidor, qint64 cod)
{
    const client::CommandResponse r = co_await servidor.obterVenda(cod);
    if (!r.ok())
        throw client::HostError(r.messageOr(QStringLiteral("Erro ao ler a ficha %1").arg(cod)));
    co_return client::normalizarVenda(r.data);
}

// Reads both slips; a lost connection waits (with the check shown) and reads again.
QCoro::Task<Leitura> lerAmbas(client::ServerClient& servidor, OutcomeCheck& conferencia, qint64 origem, qint64 destino)
{
    Leitura l;
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the waiting happens after it.
    bool perdida = false;
    try {
        l.origem = co_await lerUma(servidor, origem);
        l.destino = co_await lerUma(servidor, destino);
        co_return l;
    } catch (const client::HostError& e) {
        if (!client::ServerClient::isConnectionLost(e.text())) {
            l.falha = e.text();
            co_return l;
        }
        perdida = true;
    }
    Q_ASSERT(perdida);
    QPointer<client::ServerClient> srv(&servidor);
    // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice.
    const QString texto = QStringLiteral("A conexão caiu durante a transferência. Conferindo as fichas %1 e %2 no servidor…")
                              .arg(origem)
                              .arg(destino);
    // Fills `l` by reference, which stays valid because this coroutine's frame holds it while
    // conferir is awaited. Both slips are read again, even if the source had been read before the
    // loss. When the client is gone nothing is read, and the still empty `destino` turns the
    // result into a failure below.
    OutcomeCheck::Leitura leitura = [srv, origem, destino, &l]() -> QCoro::Task<> {
        if (!srv)
            co_return;
        l.origem = co_await lerUma(*srv, origem);
        l.destino = co_await lerUma(*srv, destino);
    };
    QString falha;
    auto tarefa = conferencia.conferir(texto, std::move(leitura), &falha);
    const bool lidas = co_await std::move(tarefa);
    if (!lidas || !l.origem || !l.destino)
        l.falha = falha.isEmpty() ? QStringLiteral("Não foi possível ler as fichas no servidor.") : falha;
    co_return l;
}

} // namespace

QCoro::Task<ResultadoMovimento> moverItens(client::ServerClient& servidor, OutcomeCheck& conferencia, qint64 origem,
                                           qint64 destino, QList<ParteMovida> partes)
{
    ResultadoMovimento res;
    // The client may be destroyed while this coroutine is suspended, so `srv` is tested after
    // waiting and before `servidor` is used again.
    QPointer<client::ServerClient> srv(&servidor);
    // Enough rounds for a few lost answers in one step; a server that keeps ignoring a write stops it.
    constexpr int kRodadas = 8;

    for (const ParteMovida& parte : partes) {
        // Read anew for each part, since the previous part changed both slips: its new target line
        // must count as already known, or a second part of the same product could be taken as
        // arrived.
        Leitura inicio = co_await lerAmbas(servidor, conferencia, origem, destino);
        if (!srv) {
            res.falha = QStringLiteral("Transferência interrompida.");
            co_return res;
        }
        res.origem = inicio.origem;
        res.destino = inicio.destino;
        if (!inicio.falha.isEmpty() || !inicio.origem || !inicio.destino) {
            res.falha = inicio.falha.isEmpty() ? QStringLiteral("Não foi possível ler as fichas no servidor.") : inicio.falha;
            co_return res;
        }
        const client::ItemVenda* l = linha(*inicio.origem, parte.coditm);
        if (!l) {
            res.falha = QStringLiteral("O item %1 não está mais na ficha %2.").arg(parte.coditm).arg(origem);
            co_return res;
        }
        // A copy, because `l` points into `inicio`, which is moved away and later replaced, while
        // the checks below need the starting quantity in each round.
        const client::ItemVenda original = *l;
        // For a line holding 5, a request of 0 or 7 moves all 5 and the line is removed; a request
        // of 2 leaves 3.
        const double qtde = parte.qtde <= 0 || parte.qtde > original.qtde ? original.qtde : parte.qtde;
        const bool inteira = mesmaQtde(qtde, original.qtde);
        // The target's lines before the add: the moved one is a new line, or (a back office that merges
        // lines of one product) a line of that product grown by the moved quantity.
        const QList<client::ItemVenda> antesDestino = inicio.destino->itens;
        // The target line the moved quantity is on, or 0 while it has not arrived.
        const auto linhaDestino = [&](const client::Venda& d) -> qint64 {
            std::set<qint64> conhecidas;
            for (const client::ItemVenda& a : antesDestino)
                conhecidas.insert(a.cod);
            for (const client::ItemVenda& i : d.itens) {
                if (i.codprod != original.codprod)
                    continue;
                if (!conhecidas.count(i.cod) && mesmaQtde(i.qtde, qtde))
                    return i.cod;
                for (const client::ItemVenda& a : antesDestino)
                    if (a.cod == i.cod && mesmaQtde(i.qtde - a.qtde, qtde))
                        return i.cod;
            }
            return 0;
        };
        const auto chegou = [&](const client::Venda& d) { return linhaDestino(d) != 0; };
        // For 2 out of 5 the source line must hold 3; a missing line or another quantity does not
        // count as moved.
        const auto saiu = [&](const client::Venda& o) {
            const client::ItemVenda* agora = linha(o, original.cod);
            return inteira ? agora == nullptr : (agora && mesmaQtde(agora->qtde, original.qtde - qtde));
        };

        Leitura atual = std::move(inicio);
        bool feito = false;
        // An undisturbed part takes three rounds: add, remove or reduce, then a reading that
        // confirms both. The other five are left for repeats. Round 0 uses the reading already
        // made.
        for (int rodada = 0; rodada < kRodadas && !feito; ++rodada) {
            if (rodada > 0) {
                atual = co_await lerAmbas(servidor, conferencia, origem, destino);
                if (!srv) {
                    res.falha = QStringLiteral("Transferência interrompida.");
                    co_return res;
                }
                res.origem = atual.origem;
                res.destino = atual.destino;
                if (!atual.falha.isEmpty() || !atual.origem || !atual.destino) {
                    res.falha = atual.falha.isEmpty() ? QStringLiteral("Não foi possível ler as fichas no servidor.")
                                                      : atual.falha;
                    co_return res;
                }
            }
            const bool jaChegou = chegou(*atual.destino);
            const bool jaSaiu = saiu(*atual.origem);
            if (jaChegou && jaSaiu) {
                feito = true;
                res.linhas.append({original.cod, linhaDestino(*atual.destino), qtde});
                break;
            }
            if (jaSaiu && !jaChegou) {
                // Someone else changed the source meanwhile: the line left it without reaching the target.
                res.falha = QStringLiteral("O item %1 mudou na ficha %2 durante a transferência; confira as duas fichas.")
                                .arg(original.nome)
                                .arg(origem);
                co_return res;
            }
            try {
                client::CommandResponse r;
                // The add goes first, so an interruption between the two commands leaves the item
                // on both slips rather than on neither.
                if (!jaChegou) {
                    // The unit price charged on the source, so that the guest pays the same.
                    const std::optional<double> preco =
                        original.vlrunit > 0 ? std::optional<double>(original.vlrunit) : std::nullopt;
                    r = co_await servidor.adicionarItem(destino, original.codprod, qtde, preco);
                    if (!r.ok()) {
                        res.falha = r.messageOr(QStringLiteral("Erro ao adicionar item"));
                        co_return res;
                    }
                } else {
                    // The reduction sends the remaining quantity, not the difference, so repeating
                    // it after a lost answer sets 3 again instead of subtracting twice.
                    if (inteira)
                        r = co_await servidor.removerItem(origem, original.cod);
                    else
                        r = co_await servidor.alterarItemQtde(origem, original.cod, original.qtde - qtde);
                    if (!r.ok()) {
                        res.falha = QStringLiteral("O item %1 foi para a ficha %2, mas não saiu da ficha %3: %4")
                                        .arg(original.nome)
                                        .arg(destino)
                                        .arg(origem)
                                        .arg(r.messageOr(QStringLiteral("Erro ao alterar item")));
                        co_return res;
                    }
                }
            } catch (const client::HostError& e) {
                // Sent or not, applied or not: the next reading tells. Anything but a lost connection
                // is worth stopping for.
                if (!client::ServerClient::isConnectionLost(e.text())) {
                    res.falha = e.text();
                    co_return res;
                }
            }
            if (!srv) {
                res.falha = QStringLiteral("Transferência interrompida.");
                co_return res;
            }
        }
        // The command of the last round is not read back, so it may still have taken effect; hence
        // the request to check both slips.
        if (!feito) {
            res.falha = QStringLiteral("O servidor não confirmou a transferência do item %1; confira as duas fichas.")
                            .arg(original.nome);
            co_return res;
        }
        ++res.movidas;
    }
    // The slips as they end.
    Leitura fim = co_await lerAmbas(servidor, conferencia, origem, destino);
    // A failed last reading does not undo the moves: the result stays successful and keeps the
    // slips from the reading that confirmed the last part.
    if (fim.origem)
        res.origem = fim.origem;
    if (fim.destino)
        res.destino = fim.destino;
    res.ok = true;
    co_return res;
}

} // namespace tarvio::screens
