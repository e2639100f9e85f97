// The consumption-slip screen's rules.
#include "screens/slips/ConsumptionSlipViewModel.h"

#include "screens/common/SaleStatus.h"

#include "client/DataLoaders.h"
#include "client/OrderJournal.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "client/Timing.h"
#include "screens/common/Formats.h"

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <cmath>

namespace tarvio::screens {

ConsumptionSlipViewModel::ConsumptionSlipViewModel(QObject* parent)
    : SaleScreenViewModel(parent)
{
    // A refusal without a message and a failure without a text read differently on this screen.
    m_finalizador.setErroRecusa(QStringLiteral("Erro ao finalizar"));
    connect(&m_finalizador, &SaleFinalizer::finalizandoChanged, this, &ConsumptionSlipViewModel::finalizandoChanged);
    connect(&m_finalizador, &SaleFinalizer::snapshotChanged, this, &ConsumptionSlipViewModel::aoMudarSnapshot);
    connect(this, &ConsumptionSlipViewModel::fichaAtualChanged, this, &ConsumptionSlipViewModel::linhasTransferirChanged);
    // The targets are the other slips: they change with the list and with the slip on screen.
    connect(this, &ConsumptionSlipViewModel::fichasChanged, this, &ConsumptionSlipViewModel::destinosTransferirChanged);
    connect(this, &ConsumptionSlipViewModel::fichaAtualChanged, this, &ConsumptionSlipViewModel::destinosTransferirChanged);
    // A finalisation whose answer was lost is settled by the slip's own queue, which it holds meanwhile.
    m_finalizador.setFila(&m_comandos);
}

ConsumptionSlipViewModel::~ConsumptionSlipViewModel() = default;

// ---- The context ----

void ConsumptionSlipViewModel::aoMudarContexto()
{
    if (m_session) {
        connect(m_session, &client::SessionStore::grupoAtivoChanged, this, [this] {
            if (m_modo == kModoPdv && m_session->view() == kProdutos)
                carregarProdutosDoGrupo();
        });
        connect(m_session, &client::SessionStore::vendaAtualChanged, this, &ConsumptionSlipViewModel::linhasTransferirChanged);
    }
    m_finalizador.setContext(context());
}

// ---- Texts and rules ----

QString ConsumptionSlipViewModel::rotulo(const client::Ficha& ficha)
{
    const QString obs = ficha.obs.trimmed();
    return obs.isEmpty() ? QStringLiteral("Ficha #") + QString::number(ficha.cod) : obs;
}

QString ConsumptionSlipViewModel::textoItens(qint64 qtdeitens)
{
    return QString::number(qtdeitens) + (qtdeitens == 1 ? QStringLiteral(" item") : QStringLiteral(" itens"));
}

int ConsumptionSlipViewModel::colunas(double larguraJanela)
{
    constexpr double rem = 16.0;
    if (larguraJanela >= 80 * rem)
        return 6;
    if (larguraJanela >= 64 * rem)
        return 5;
    if (larguraJanela >= 48 * rem)
        return 4;
    if (larguraJanela >= 40 * rem)
        return 3;
    return 2;
}

QVariantMap ConsumptionSlipViewModel::cartao(const client::Ficha& ficha)
{
    return {
        {QStringLiteral("cod"), ficha.cod},
        {QStringLiteral("rotulo"), rotulo(ficha)},
        {QStringLiteral("nomecli"), ficha.nomecli},
        {QStringLiteral("hrslnc"), ficha.hrslnc},
        {QStringLiteral("qtdeitens"), ficha.qtdeitens},
        {QStringLiteral("textoItens"), textoItens(ficha.qtdeitens)},
        {QStringLiteral("vlrtotliq"), ficha.vlrtotliq},
        {QStringLiteral("valor"), formatMoney(ficha.vlrtotliq)},
        {QStringLiteral("temItens"), ficha.qtdeitens > 0},
    };
}

// ---- Simple state ----

QString ConsumptionSlipViewModel::dicaQtdPrimeiro()
{
    return QStringLiteral("Ctrl+Q — Modo QTD Primeiro");
}

void ConsumptionSlipViewModel::setModo(const QString& modo)
{
    if (m_modo == modo)
        return;
    m_modo = modo;
    emit modoChanged();
    // Back on the list, it is loaded again.
    if (m_modo == kModoFichas)
        carregarFichas(false);
}

void ConsumptionSlipViewModel::setFichas(QList<client::Ficha> fichas)
{
    QVariantList cartoes;
    cartoes.reserve(fichas.size());
    for (const auto& f : fichas)
        cartoes.push_back(cartao(f));
    m_fichas = std::move(fichas);
    // The silent refresh mostly brings the same slips: the grid is rebuilt only on a change.
    if (cartoes == m_fichasVariant)
        return;
    m_fichasVariant = std::move(cartoes);
    emit fichasChanged();
}

void ConsumptionSlipViewModel::setAbrindo(bool on)
{
    if (m_abrindo == on)
        return;
    m_abrindo = on;
    emit abrindoChanged();
}

void ConsumptionSlipViewModel::setRenomeando(bool on)
{
    if (m_renomeando == on)
        return;
    m_renomeando = on;
    emit renomeandoChanged();
}

bool ConsumptionSlipViewModel::naTela(qint64 cod) const
{
    return m_fichaAtual && m_fichaAtual->cod == cod && m_session && m_session->codVendaAtual() == cod;
}

// ---- The list ----

void ConsumptionSlipViewModel::iniciar()
{
    if (m_loaders) {
        // Started together; none waits for another.
        m_loaders->carregarGrupos();
        m_loaders->carregarPagamentos();
        m_loaders->carregarProdutos(std::nullopt);
        m_loaders->carregarParametros();
    }
    carregarFichas(false);
    if (!m_timing) {
        m_timingProprio = std::make_unique<client::QtTiming>();
        m_timing = m_timingProprio.get();
    }
    QPointer<ConsumptionSlipViewModel> self(this);
    m_atualizacao = m_timing->repeat(std::chrono::milliseconds(kPeriodoAtualizacaoMs), [self] {
        if (self && self->m_modo == kModoFichas)
            self->carregarFichas(true);
    });
}

void ConsumptionSlipViewModel::carregarFichas(bool silencioso)
{
    if (!m_session || !m_client)
        return;
    const auto& caixa = m_session->caixa();
    if (!caixa || caixa->cod == 0) {
        if (!silencioso)
            erro(QStringLiteral("Nenhum caixa selecionado"));
        return;
    }
    // A refresh while a load is already on its way would only bring the same list.
    if (silencioso && m_cargas > 0)
        return;
    if (m_cargas++ == 0)
        emit carregandoListaChanged();
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, silencioso]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarCarga(silencioso);
        if (self && --self->m_cargas == 0)
            emit self->carregandoListaChanged();
    });
}

QCoro::Task<> ConsumptionSlipViewModel::executarCarga(bool silencioso)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    if (!m_session || !m_client || !m_session->caixa())
        co_return;
    const client::CaixaSelecionado caixa = *m_session->caixa();
    const QString padrao = QStringLiteral("Erro ao carregar fichas");
    try {
        const client::CommandResponse r = co_await m_client->listarVendasAbertas(caixa.cod, caixa.codctrlcx);
        if (!self)
            co_return;
        if (r.ok()) {
            QList<client::Ficha> fichas;
            if (r.data.is_object()) {
                const auto it = r.data.find("fichas");
                if (it != r.data.end() && it->is_array())
                    for (const auto& f : *it)
                        if (f.is_object())
                            fichas.push_back(client::Ficha::fromJson(f));
            }
            setFichas(std::move(fichas));
        } else if (!silencioso) {
            // The list keeps what it showed.
            erro(r.messageOr(padrao));
        }
    } catch (...) {
        const QString texto = textoDaFalha(std::current_exception());
        if (self && !silencioso)
            erro(texto.isEmpty() ? padrao : texto);
    }
}

bool ConsumptionSlipViewModel::mostrarDialogo(bool& aberto, bool sim)
{
    if (aberto == sim)
        return false;
    aberto = sim;
    emit dialogosChanged();
    return true;
}

void ConsumptionSlipViewModel::abrirNovaFicha()
{
    mostrarDialogo(m_novaFicha, true);
}

void ConsumptionSlipViewModel::fecharNovaFicha()
{
    mostrarDialogo(m_novaFicha, false);
}

void ConsumptionSlipViewModel::confirmarNovaFicha(const QString& texto)
{
    if (m_abrindo || !m_session || !m_client)
        return;
    const auto& caixa = m_session->caixa();
    if (!caixa || caixa->cod == 0 || !caixa->codctrlcx || *caixa->codctrlcx == 0) {
        erro(QStringLiteral("Caixa não está aberto"));
        return;
    }
    setAbrindo(true);
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, texto]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarAbertura(texto);
        if (self)
            self->setAbrindo(false);
    });
}

QCoro::Task<> ConsumptionSlipViewModel::executarAbertura(QString texto)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    // The dialog stays open with its text when the slip could not be opened.
    const std::optional<client::Ficha> aberta = co_await abrirFichaNova(texto.trimmed());
    if (!self || !aberta)
        co_return;
    fecharNovaFicha();
    entrar(*aberta);
}

QCoro::Task<std::optional<client::Ficha>> ConsumptionSlipViewModel::abrirFichaNova(QString rotuloDigitado)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    QPointer<client::SessionStore> session = m_session;
    QPointer<client::ServerClient> server = m_client;
    if (!session || !server || !session->caixa())
        co_return std::nullopt;
    const client::CaixaSelecionado caixa = *session->caixa();
    const qint64 codcli = session->parametros() ? session->parametros()->idclientepadrao() : 0;
    const qint64 codfun = session->codVendedor() != 0 ? session->codVendedor() : session->usuarioCod();

    qint64 novo = 0;
    QString falhaRotulo;
    std::exception_ptr falhaAbertura;
    try {
        const client::CommandResponse aberta =
            co_await server->abrirVenda(caixa.cod, caixa.codctrlcx.value_or(0), codcli, codfun);
        if (!self || !server)
            co_return std::nullopt;
        novo = aberta.data.is_object() ? client::wire::readInt(aberta.data, "codvnd") : 0;
        if (!aberta.ok() || novo == 0)
            throw Falha{aberta.messageOr(QStringLiteral("Erro ao abrir ficha"))};
    } catch (...) {
        falhaAbertura = std::current_exception();
    }
    if (falhaAbertura) {
        if (!self)
            co_return std::nullopt;
        const QString t = textoDaFalha(falhaAbertura);
        erro(t.isEmpty() ? QStringLiteral("Erro ao abrir ficha") : t);
        // The slip may have been opened: the list read back tells, so that trying again never opens a
        // second one unseen.
        if (OutcomeCheck::resultadoDesconhecido(falhaAbertura))
            co_await conferirAbertura();
        co_return std::nullopt;
    }

    // The sale exists from here on: whatever happens to its label, the slip is used, so that trying
    // again never leaves a second, empty sale open on the server.
    QString obs = rotuloDigitado;
    if (!rotuloDigitado.isEmpty()) {
        try {
            const client::CommandResponse r = co_await server->atualizarObsVenda(novo, rotuloDigitado);
            if (!r.ok())
                falhaRotulo = r.messageOr(QStringLiteral("Erro ao nomear ficha"));
        } catch (...) {
            falhaRotulo = textoDaFalha(std::current_exception());
            if (falhaRotulo.isEmpty())
                falhaRotulo = QStringLiteral("Erro ao nomear ficha");
        }
        if (!self)
            co_return std::nullopt;
        // Its label can be given again with the pencil.
        if (!falhaRotulo.isEmpty()) {
            erro(falhaRotulo);
            obs.clear();
        }
    }

    client::Ficha ficha;
    ficha.cod = novo;
    ficha.codcli = codcli;
    ficha.obs = obs;
    ficha.vlrtotliq = 0;
    ficha.qtdeitens = 0;
    ficha.hrslnc = (m_relogio ? m_relogio() : QTime::currentTime()).toString(QStringLiteral("HH:mm"));
    co_return ficha;
}

void ConsumptionSlipViewModel::entrarFicha(qint64 cod)
{
    for (const auto& f : m_fichas)
        if (f.cod == cod) {
            entrar(f);
            return;
        }
}

void ConsumptionSlipViewModel::entrar(const client::Ficha& ficha)
{
    if (!m_session || finalizando())
        return;
    fecharDialogosDeVenda();
    m_fichaAtual = ficha;
    emit fichaAtualChanged();
    m_session->resetVenda();
    m_session->setCodVenda(ficha.cod);
    if (ficha.qtdeitens > 0) {
        const qint64 cod = ficha.cod;
        QPointer<ConsumptionSlipViewModel> self(this);
        enfileirar([self, cod]() -> QCoro::Task<> {
            if (!self || !self->naTela(cod))
                co_return;
            try {
                co_await self->releitura(cod);
            } catch (...) {
                // The cart then stays empty.
            }
        });
    }
    lerProducao();
    setModo(kModoPdv);
    m_session->setView(kProdutos);
    carregarProdutosDoGrupo();
}

void ConsumptionSlipViewModel::sairDaFicha()
{
    // A finalisation under way still needs this slip's sale in the session.
    if (!m_session || finalizando())
        return;
    fecharDialogosDeVenda();
    // The station may send what the slip owes the production printers as the operator leaves it.
    if (m_fichaAtual && m_pedidosAtivos && !m_enviandoPedido && enviarPedidoAoSair(m_fichaAtual->cod))
        enviarPedido();
    m_session->resetVenda();
    if (m_fichaAtual) {
        m_fichaAtual.reset();
        emit fichaAtualChanged();
    }
    setModo(kModoFichas);
}

void ConsumptionSlipViewModel::fecharDialogosDeVenda()
{
    fecharItemDialog();
    fecharRenomear();
    fecharConfirmacao();
    // Leaving the slip: a move under way still ends and reports; the dialog goes with the slip.
    mostrarDialogo(m_transferir, false);
}

void ConsumptionSlipViewModel::abrirCaixa()
{
    mostrarDialogo(m_caixaAberto, true);
}

void ConsumptionSlipViewModel::fecharCaixa()
{
    mostrarDialogo(m_caixaAberto, false);
}

// ---- Labelling ----

void ConsumptionSlipViewModel::abrirRenomear()
{
    if (m_fichaAtual)
        mostrarDialogo(m_renomear, true);
}

void ConsumptionSlipViewModel::fecharRenomear()
{
    mostrarDialogo(m_renomear, false);
}

QVariantList ConsumptionSlipViewModel::linhasTransferir() const
{
    QVariantList out;
    if (!m_session || !m_session->vendaAtual() || !m_fichaAtual || !naTela(m_fichaAtual->cod))
        return out;
    for (const client::ItemVenda& i : m_session->vendaAtual()->itens) {
        QVariantMap m;
        m.insert(QStringLiteral("coditm"), i.cod);
        m.insert(QStringLiteral("nome"), i.nome);
        m.insert(QStringLiteral("qtde"), i.qtde);
        m.insert(QStringLiteral("textoQtde"), formatQtde(i.qtde));
        m.insert(QStringLiteral("valor"), formatMoney(i.vlrtot));
        // Part of a line only in whole units, and only when there is more than one; a weighed line moves whole.
        m.insert(QStringLiteral("emPartes"), i.qtde >= 2 && std::abs(i.qtde - std::round(i.qtde)) < 0.0005);
        out.append(m);
    }
    return out;
}

QVariantList ConsumptionSlipViewModel::destinosTransferir() const
{
    QVariantList out;
    for (const client::Ficha& f : m_fichas) {
        if (m_fichaAtual && f.cod == m_fichaAtual->cod)
            continue;
        QVariantMap m;
        m.insert(QStringLiteral("cod"), f.cod);
        m.insert(QStringLiteral("rotulo"), rotulo(f));
        out.append(m);
    }
    return out;
}

void ConsumptionSlipViewModel::abrirTransferir()
{
    if (!m_fichaAtual || !m_session || !m_session->vendaAtual() || m_session->vendaAtual()->itens.isEmpty())
        return;
    // The targets are the slips open now, not those of the last refresh.
    if (mostrarDialogo(m_transferir, true))
        carregarFichas(true);
}

void ConsumptionSlipViewModel::fecharTransferir()
{
    // Not while lines are on their way: the dialog says how the move ended.
    if (!m_transferindo)
        mostrarDialogo(m_transferir, false);
}

void ConsumptionSlipViewModel::setTransferindo(bool on)
{
    if (m_transferindo == on)
        return;
    m_transferindo = on;
    emit transferindoChanged();
}

void ConsumptionSlipViewModel::confirmarTransferir(const QVariantList& partes, qint64 destino)
{
    if (!m_transferir || m_transferindo || !m_fichaAtual || !m_client || destino <= 0 || destino == m_fichaAtual->cod)
        return;
    QList<ParteMovida> lista;
    for (const QVariant& v : partes) {
        const QVariantMap m = v.toMap();
        const qint64 coditm = m.value(QStringLiteral("coditm")).toLongLong();
        if (coditm > 0)
            lista.append(ParteMovida{coditm, m.value(QStringLiteral("qtde")).toDouble()});
    }
    if (lista.isEmpty())
        return;
    setTransferindo(true);
    const qint64 origem = m_fichaAtual->cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, origem, destino, lista]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarTransferencia(origem, destino, lista);
        if (self)
            self->setTransferindo(false);
    });
}

QCoro::Task<bool> ConsumptionSlipViewModel::executarTransferencia(qint64 origem, qint64 destino, QList<ParteMovida> partes,
                                                                 QString rotuloDestino)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    QPointer<client::ServerClient> servidor = m_client;
    if (!servidor)
        co_return false;
    if (rotuloDestino.trimmed().isEmpty()) {
        rotuloDestino = QStringLiteral("Ficha #%1").arg(destino);
        for (const client::Ficha& f : m_fichas)
            if (f.cod == destino)
                rotuloDestino = rotulo(f);
    }
    auto tarefa = moverItens(*servidor, *m_comandos.conferencia(), origem, destino, std::move(partes));
    const ResultadoMovimento r = co_await std::move(tarefa);
    // What was announced of a moved line goes with it: a move prints nothing, and a later change on the
    // target slip prints against what the kitchen already has.
    if (client::OrderJournal* diario = client::OrderJournal::atual())
        for (const LinhaMovida& l : r.linhas)
            if (l.destino > 0)
                diario->mover(origem, l.origem, destino, l.destino, l.qtde);
    if (!self)
        co_return r.ok;
    // The slip on screen shows what the server holds now, whatever happened.
    if (r.origem && naTela(origem) && m_session)
        m_session->setVenda(r.origem);
    if (r.ok) {
        m_transferir = false;
        emit dialogosChanged();
        sucesso(r.movidas == 1 ? QStringLiteral("Item transferido para %1").arg(rotuloDestino)
                               : QStringLiteral("%1 itens transferidos para %2").arg(r.movidas).arg(rotuloDestino));
    } else {
        erro(r.falha);
    }
    carregarFichas(true);
    co_return r.ok;
}

void ConsumptionSlipViewModel::confirmarRenomear(const QString& texto)
{
    // Only from the open dialog: an Enter that lands after it closed renames nothing again.
    if (!m_fichaAtual || m_renomeando || !m_client || !m_renomear)
        return;
    setRenomeando(true);
    const qint64 cod = m_fichaAtual->cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod, texto]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarRenomear(cod, texto);
        if (self)
            self->setRenomeando(false);
    });
}

QCoro::Task<> ConsumptionSlipViewModel::conferirAbertura()
{
    QPointer<ConsumptionSlipViewModel> self(this);
    if (!m_session || !m_session->caixa())
        co_return;
    const client::CaixaSelecionado caixa = *m_session->caixa();
    QList<qint64> conhecidas;
    for (const client::Ficha& f : m_fichas)
        conhecidas.append(f.cod);
    std::optional<QList<client::Ficha>> lidas;
    QString falha;
    // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice.
    const QString textoEspera = QStringLiteral("A conexão caiu antes da resposta. Conferindo no servidor se a ficha foi aberta…");
    OutcomeCheck::Leitura leitura = [self, caixa, &lidas]() -> QCoro::Task<> {
        if (!self || !self->m_client)
            co_return;
        const client::CommandResponse r = co_await self->m_client->listarVendasAbertas(caixa.cod, caixa.codctrlcx);
        if (!r.ok())
            throw client::HostError(r.messageOr(QStringLiteral("Erro ao carregar fichas")));
        QList<client::Ficha> fichas;
        if (r.data.is_object()) {
            const auto it = r.data.find("fichas");
            if (it != r.data.end() && it->is_array())
                for (const auto& f : *it)
                    if (f.is_object())
                        fichas.push_back(client::Ficha::fromJson(f));
        }
        lidas = std::move(fichas);
    };
    auto tarefa = m_comandos.conferencia()->conferir(textoEspera, std::move(leitura), &falha);
    const bool conferida = co_await std::move(tarefa);
    if (!self)
        co_return;
    if (!conferida || !lidas) {
        erro(QStringLiteral("Não foi possível conferir as fichas no servidor: %1").arg(falha));
        co_return;
    }
    QList<qint64> novas;
    for (const client::Ficha& f : *lidas)
        if (!conhecidas.contains(f.cod) && f.qtdeitens == 0)
            novas.append(f.cod);
    setFichas(std::move(*lidas));
    if (novas.isEmpty()) {
        aviso(QStringLiteral("Conferido no servidor: nenhuma ficha nova foi aberta."));
        co_return;
    }
    // Opened for a move or a split from inside a slip: nothing was moved, and the operator is still on the
    // slip, so the message must not send them to the empty one.
    if (m_fichaAtual) {
        aviso(novas.size() == 1
                  ? QStringLiteral("Conferido no servidor: a ficha %1 foi aberta, vazia; nada foi movido.").arg(novas.first())
                  : QStringLiteral("Conferido no servidor: há fichas novas vazias na lista; nada foi movido."));
        co_return;
    }
    // Opened: it is on the list now. The operator enters it; a second one is not opened.
    fecharNovaFicha();
    aviso(novas.size() == 1
              ? QStringLiteral("Conferido no servidor: a ficha %1 foi aberta. Toque nela para continuar.").arg(novas.first())
              : QStringLiteral("Conferido no servidor: há fichas novas vazias na lista."));
}

QCoro::Task<> ConsumptionSlipViewModel::executarRenomear(qint64 cod, QString texto)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    if (!m_client)
        co_return;
    const QString padrao = QStringLiteral("Erro ao renomear");
    QString falha;
    bool falhou = false;
    bool desconhecido = false;
    try {
        // The label is sent exactly as typed.
        const client::CommandResponse r = co_await m_client->atualizarObsVenda(cod, texto);
        // A refusal is not a rename: the dialog stays with the text, and says why.
        if (!r.ok()) {
            falhou = true;
            falha = r.messageOr(padrao);
        }
    } catch (...) {
        falhou = true;
        falha = textoDaFalha(std::current_exception());
        desconhecido = OutcomeCheck::resultadoDesconhecido(std::current_exception());
    }
    if (!self)
        co_return;
    if (falhou) {
        erro(falha.isEmpty() ? padrao : falha);
        if (!desconhecido)
            co_return;
        // The label may have been stored: the slip read back tells.
        std::optional<QString> obsLida;
        QString falhaLeitura;
        // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice.
        const QString textoEspera = QStringLiteral("A conexão caiu antes da resposta. Conferindo a ficha %1 no servidor…").arg(cod);
        OutcomeCheck::Leitura leitura = [self, cod, &obsLida]() -> QCoro::Task<> {
            if (!self || !self->m_client)
                co_return;
            const client::CommandResponse r = co_await self->m_client->obterVenda(cod);
            if (!r.ok() || !r.data.is_object())
                throw client::HostError(r.messageOr(QStringLiteral("Erro ao ler a ficha")));
            obsLida = client::wire::readText(r.data, "obs");
        };
        auto tarefa = m_comandos.conferencia()->conferir(textoEspera, std::move(leitura), &falhaLeitura);
        const bool conferida = co_await std::move(tarefa);
        if (!self)
            co_return;
        if (!conferida || !obsLida) {
            erro(QStringLiteral("Não foi possível conferir a ficha %1 no servidor: %2").arg(cod).arg(falhaLeitura));
            co_return;
        }
        if (*obsLida != texto) {
            if (m_fichaAtual && m_fichaAtual->cod == cod && m_fichaAtual->obs != *obsLida) {
                m_fichaAtual->obs = *obsLida;
                emit fichaAtualChanged();
            }
            aviso(QStringLiteral("Conferido no servidor: a ficha %1 não foi renomeada.").arg(cod));
            co_return;
        }
    }
    if (m_fichaAtual && m_fichaAtual->cod == cod) {
        m_fichaAtual->obs = texto;
        emit fichaAtualChanged();
        sucesso(QStringLiteral("Ficha renomeada"));
        fecharRenomear();
    }
}

// ---- Selling: catalogue and views ----

void ConsumptionSlipViewModel::carregarProdutosDoGrupo()
{
    if (m_loaders && m_session)
        m_loaders->carregarProdutos(m_session->grupoAtivo());
}

// ---- Selling: adding ----

void ConsumptionSlipViewModel::adicionar(client::Produto produto, double quantidade, std::optional<double> preco)
{
    if (!m_fichaAtual)
        return;
    if (quantidade <= 0)
        quantidade = 1;
    // The add belongs to the slip it was asked on, even if the operator moves on meanwhile.
    const qint64 cod = m_fichaAtual->cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod, produto = std::move(produto), quantidade, preco]() -> QCoro::Task<> {
        if (self)
            co_await self->adicaoAnotada(cod, produto, quantidade, preco);
    });
}

// ---- Selling: lines ----

void ConsumptionSlipViewModel::alterarQuantidade(qint64 coditm, double qtde)
{
    if (!m_session || !m_session->codVendaAtual() || !m_session->vendaAtual())
        return;
    const qint64 cod = *m_session->codVendaAtual();
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod, coditm, qtde]() -> QCoro::Task<> {
        if (self)
            co_await self->alteracaoAnotada(cod, coditm, qtde);
    });
}

void ConsumptionSlipViewModel::removerItem(qint64 coditm)
{
    if (!m_session || !m_session->codVendaAtual() || !m_session->vendaAtual())
        return;
    const qint64 cod = *m_session->codVendaAtual();
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod, coditm]() -> QCoro::Task<> {
        if (self)
            co_await self->alteracaoAnotada(cod, coditm, std::nullopt);
    });
}

// ---- Selling: cancelling and paying ----

void ConsumptionSlipViewModel::responderCancelamento(bool sim)
{
    if (!m_confirmando)
        return;
    fecharConfirmacao();
    if (!sim || !m_session || !m_session->codVendaAtual())
        return;
    const qint64 cod = *m_session->codVendaAtual();
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, cod]() -> QCoro::Task<> {
        if (self)
            co_await self->executarCancelamento(cod);
    });
}

QCoro::Task<> ConsumptionSlipViewModel::executarCancelamento(qint64 cod)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    if (!m_client)
        co_return;
    client::CommandResponse r;
    std::exception_ptr falhou;
    try {
        r = co_await m_client->cancelarVenda(cod);
    } catch (...) {
        falhou = std::current_exception();
    }
    if (!self)
        co_return;
    if (falhou) {
        const QString falha = textoDaFalha(falhou);
        erro(falha.isEmpty() ? QStringLiteral("Erro ao cancelar ficha") : falha);
        // "Ficha cancelada" only once the server's sale reads back cancelled.
        if (OutcomeCheck::resultadoDesconhecido(falhou))
            co_await conferirVenda(cod);
        co_return;
    }
    // A refusal leaves the sale open on the server: saying it was cancelled would be untrue.
    if (!r.ok()) {
        erro(r.messageOr(QStringLiteral("Erro ao cancelar ficha")));
        co_return;
    }
    if (naTela(cod))
        sairDaFicha();
    sucesso(QStringLiteral("Ficha cancelada"));
}

void ConsumptionSlipViewModel::vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados)
{
    Q_UNUSED(dados);
    if (!naTela(codvnd))
        return;
    sairDaFicha();
    if (stavnd == kVendaCancelada)
        sucesso(QStringLiteral("Ficha cancelada"));
    else
        aviso(QStringLiteral("A ficha %1 já está finalizada no servidor.").arg(codvnd));
    carregarFichas(true);
}

void ConsumptionSlipViewModel::aoReconectar()
{
    if (ocupado())
        return; // the command under way settles or reads back itself
    SaleScreenViewModel::aoReconectar();
    if (m_modo == kModoFichas)
        carregarFichas(true);
}

void ConsumptionSlipViewModel::finalizar()
{
    if (!m_session || !m_fichaAtual || finalizando())
        return;
    const std::optional<qint64> cod = m_session->codVendaAtual();
    if (!cod || m_session->pagamentos().isEmpty())
        return;
    m_finalizacaoNaFila = true;
    emit finalizandoChanged();
    const qint64 codvnd = *cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, codvnd]() -> QCoro::Task<> {
        if (!self)
            co_return;
        if (self->naTela(codvnd))
            co_await self->m_finalizador.finalizarVenda();
        if (!self)
            co_return;
        self->m_finalizacaoNaFila = false;
        emit self->finalizandoChanged();
    });
}

void ConsumptionSlipViewModel::aoMudarSnapshot()
{
    if (m_finalizador.concluida()) {
        m_tinhaSnapshot = true;
        return;
    }
    // "Nova Venda" on the completion dialog: back to the list.
    if (m_tinhaSnapshot) {
        m_tinhaSnapshot = false;
        sairDaFicha();
    }
}

// ---- The slip's seller ----

void ConsumptionSlipViewModel::aoLerVenda(qint64 codvnd, const client::json& dados)
{
    // The back office keeps the seller a slip was opened with and takes no later change: whoever enters
    // the slip now, its seller row shows that one, never the operator who happens to enter it.
    if (!m_session || !naTela(codvnd) || !dados.is_object())
        return;
    const qint64 codfun = client::wire::readInt(dados, "codfun");
    if (codfun <= 0 || codfun == m_session->codVendedor())
        return;
    const QString nome = client::wire::readText(dados, "nomefun").trimmed();
    if (!nome.isEmpty()) {
        m_session->setVendedor(codfun, nome);
        return;
    }
    if (codfun == m_session->usuarioCod()) {
        m_session->setVendedor(codfun, m_session->usuario());
        return;
    }
    // Its code at once (the row never shows someone else meanwhile), its name from the employees next.
    m_session->setVendedor(codfun, QStringLiteral("Código %1").arg(codfun));
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, codvnd, codfun]() -> QCoro::Task<> {
        if (self)
            co_await self->nomearVendedor(codvnd, codfun);
    });
}

QCoro::Task<> ConsumptionSlipViewModel::nomearVendedor(qint64 cod, qint64 codfun)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    QPointer<client::ServerClient> server = m_client;
    if (!server)
        co_return;
    client::json funcionarios;
    try {
        const client::CommandResponse r = co_await server->buscarFuncionarios(QString());
        if (r.ok() && r.data.is_object())
            funcionarios = r.data.value("funcionarios", client::json());
    } catch (...) {
        co_return; // the row keeps the code
    }
    if (!self || !m_session || !naTela(cod) || m_session->codVendedor() != codfun || !funcionarios.is_array())
        co_return;
    for (const auto& f : funcionarios) {
        if (f.is_object() && client::wire::readInt(f, "cod") == codfun) {
            const QString nome = client::wire::readText(f, "nome").trimmed();
            if (!nome.isEmpty())
                m_session->setVendedor(codfun, nome);
            co_return;
        }
    }
}

void ConsumptionSlipViewModel::pedirCliente()
{
    aviso(QStringLiteral("O cliente da ficha é o da abertura e não pode ser alterado."));
}

void ConsumptionSlipViewModel::pedirVendedor()
{
    aviso(QStringLiteral("O vendedor da ficha é o da abertura e não pode ser alterado."));
}

// ---- Keys ----

bool ConsumptionSlipViewModel::teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo)
{
    if (m_modo != kModoPdv || !m_session)
        return false;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    if ((mods & Qt::ControlModifier) && key == Qt::Key_Q && !(mods & Qt::ShiftModifier)) {
        botaoQtdPrimeiro();
        return true;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (texto.size() != 1 || !teclaDeBusca(texto.at(0)) || emCampo)
        return false;
    const QString view = m_session->view();
    if (view == kCheckout)
        return false;
    if (view != kBusca)
        m_session->setView(kBusca);
    // The character belongs to what is being typed or scanned: it goes into the search field.
    emit textoParaBusca(texto);
    return true;
}

} // namespace tarvio::screens

#include "moc_ConsumptionSlipViewModel.cpp"
