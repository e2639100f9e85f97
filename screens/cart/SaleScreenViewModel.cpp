// What the two sale screens share.
#include "screens/cart/SaleScreenViewModel.h"

#include "client/DataLoaders.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/common/Formats.h"
#include "screens/common/SaleStatus.h"
#include "screens/shell/AppContext.h"

#include <utility>

namespace tarvio::screens {

// Re-emits the signals of the command queue and of its outcome check as this object's own, so QML
// binds to the view-model alone and never needs to reach the queue.
SaleScreenViewModel::SaleScreenViewModel(QObject* parent) : QObject(parent)
{
    connect(&m_comandos, &SaleCommandQueue::ocupadoChanged, this, &SaleScreenViewModel::ocupadoChanged);
    connect(&m_comandos, &SaleCommandQueue::vazia, this, &SaleScreenViewModel::filaVazia);
    connect(m_comandos.conferencia(), &OutcomeCheck::conferindoChanged, this, &SaleScreenViewModel::conferindoChanged);
}

SaleScreenViewModel::~SaleScreenViewModel() = default;

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// hold an exception, since rethrowing a null one is undefined. An empty result means there is no
// text to show, and callers then put their own default message in its place.
QString SaleScreenViewModel::textoDaFalha(const std::exception_ptr& falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const Falha& f) {
        return f.texto;
    } catch (const client::HostError& h) {
        return h.text();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    return {};
}

bool SaleScreenViewModel::teclaDeBusca(QChar c)
{
    // Only ASCII letters and digits count, so an accented letter such as "é" gives false, which a
    // general Unicode letter test would accept.
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'*'
           || u == u'-' || u == u'+' || u == u'.';
}

// ---- The context ----

AppContext* SaleScreenViewModel::context() const
{
    return m_context;
}

// Moves every shared service to the new context in a fixed order: drop the old connections,
// replace the pointers, connect again, then let the subclass and QML know. A null context leaves
// all service pointers null and empties the catalogue.
void SaleScreenViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    // The old session and client must be disconnected while the pointers still name them.
    // Otherwise a former session could go on refilling the catalogue, and a former client could
    // trigger reads on the new one.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_context = context;
    m_client = context ? &context->server() : nullptr;
    m_session = context ? &context->session() : nullptr;
    m_loaders = context ? &context->loaders() : nullptr;
    m_notifications = context ? &context->notifications() : nullptr;
    m_settings = context ? &context->settings() : nullptr;
    m_comandos.conferencia()->setServidor(m_client);
    // With no server left there is nothing to check against, so a check under way is given up.
    // conferirVenda then finds m_client null and stays silent.
    if (!m_client)
        m_comandos.conferencia()->abandonar();
    if (m_client) {
        // (false, false) after a lost state: the connection is back.
        connect(m_client, &client::ServerClient::statusChanged, this, [this](bool perdida, bool reconectando) {
            if (perdida || reconectando) {
                m_conexaoPerdida = true;
                return;
            }
            // Only the first (false, false) after a loss passes. For example (true, false),
            // (false, true), (false, false) calls aoReconectar once, and a further (false, false)
            // does nothing, as does one that arrives with no loss before it.
            if (!std::exchange(m_conexaoPerdida, false))
                return;
            aoReconectar();
        });
    }
    if (m_session) {
        connect(m_session, &client::SessionStore::produtosChanged, this,
                [this] { m_produtos.setProdutos(m_session->produtos()); });
        // The signal reports later changes only, so the products the session already holds are
        // copied in here.
        m_produtos.setProdutos(m_session->produtos());
    } else {
        m_produtos.clear();
    }
    // Comes after all the service pointers are set, so an override can use them, and before
    // contextChanged, so listeners find the subclass already wired.
    aoMudarContexto();
    lerAjustes();
    emit contextChanged();
}

void SaleScreenViewModel::lerAjustes()
{
    // Uses the plain setter rather than alternarQtdPrimeiro, so reading the setting never writes
    // it back. Missing settings or a missing value turn the mode off.
    setQtdPrimeiro(m_settings && m_settings->value(kChaveQtdPrimeiro).value_or(QString()) == QStringLiteral("1"));
}

// ---- Simple state ----

QVariant SaleScreenViewModel::produtoAdicionando() const
{
    return m_produtoAdicionando ? QVariant(*m_produtoAdicionando) : QVariant();
}

QVariant SaleScreenViewModel::itemDialogProduto() const
{
    return m_itemDialogProduto ? QVariant::fromValue(*m_itemDialogProduto) : QVariant();
}

QString SaleScreenViewModel::rotuloQtdPrimeiro() const
{
    return m_qtdPrimeiro ? QStringLiteral("QTD 1° ✓") : QStringLiteral("QTD 1°");
}

void SaleScreenViewModel::setProdutoAdicionando(std::optional<qint64> cod)
{
    // Two empty optionals compare equal, so clearing a card that is already clear emits nothing.
    if (m_produtoAdicionando == cod)
        return;
    m_produtoAdicionando = cod;
    emit produtoAdicionandoChanged();
}

void SaleScreenViewModel::erro(const QString& texto)
{
    if (m_notifications)
        m_notifications->error(texto);
}

void SaleScreenViewModel::sucesso(const QString& texto)
{
    if (m_notifications)
        m_notifications->success(texto);
}

void SaleScreenViewModel::aviso(const QString& texto)
{
    if (m_notifications)
        m_notifications->warning(texto);
}

// ---- The command queue ----

void SaleScreenViewModel::enfileirar(Tarefa tarefa)
{
    m_comandos.enfileirar(std::move(tarefa));
}

QCoro::Task<> SaleScreenViewModel::aguardarFila()
{
    co_await m_comandos.aguardar();
}

// ---- The catalogue and the views ----

void SaleScreenViewModel::selecionarGrupo(const QVariant& id)
{
    if (!m_session)
        return;
    const std::optional<qint64> grupo =
        (id.isValid() && !id.isNull()) ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    // The view first, so the change of group is seen in the catalogue and reloads it.
    m_session->setView(kProdutos);
    // Choosing the group that is already active only switches the view; the group is not set
    // again.
    if (m_session->grupoAtivo() != grupo)
        m_session->setGrupoAtivo(grupo);
}

void SaleScreenViewModel::mostrarCatalogo()
{
    if (m_session)
        m_session->setView(kProdutos);
}

void SaleScreenViewModel::mostrarBusca()
{
    if (m_session)
        m_session->setView(kBusca);
}

void SaleScreenViewModel::irParaPagamento()
{
    // The payment view needs a sale with at least one line; otherwise the view stays as it is.
    if (m_session && m_session->vendaAtual() && !m_session->vendaAtual()->itens.isEmpty())
        m_session->setView(kCheckout);
}

// ---- Adding ----

void SaleScreenViewModel::abrirItemDialog(const QVariant& produto)
{
    // A null or foreign value is ignored and does not close the dialog; closing goes through
    // fecharItemDialog.
    if (!produto.canConvert<client::Produto>())
        return;
    m_itemDialogProduto = produto.value<client::Produto>();
    emit itemDialogProdutoChanged();
}

void SaleScreenViewModel::fecharItemDialog()
{
    if (!m_itemDialogProduto)
        return;
    m_itemDialogProduto.reset();
    emit itemDialogProdutoChanged();
}

void SaleScreenViewModel::adicionarComPreco(const QVariant& produto, double quantidade, double precoUnitario)
{
    if (produto.canConvert<client::Produto>())
        adicionar(produto.value<client::Produto>(), quantidade, precoUnitario);
}

void SaleScreenViewModel::adicionarDireto(const QVariant& produto, double quantidade)
{
    // Passing std::nullopt leaves the unit price out of the request, which differs from sending a
    // price of 0.
    if (produto.canConvert<client::Produto>())
        adicionar(produto.value<client::Produto>(), quantidade, std::nullopt);
}

// The base opens nothing and returns no code, on which executarAdicao stops before sending any
// line. A screen that queues adds without a sale code has to override this.
QCoro::Task<std::optional<qint64>> SaleScreenViewModel::abrirVenda()
{
    co_return std::nullopt;
}

// Checks run from cheapest to most specific: still on screen, readable, then the sale's status.
// Only an open sale reaches setVenda and aoLerVenda; a finished or cancelled one is handed to
// vendaEncerradaNoServidor, so it never replaces the cart.
SaleScreenViewModel::Leitura SaleScreenViewModel::aplicarLeitura(qint64 codvnd, const client::CommandResponse& lida)
{
    if (!m_session || !vendaNaTela(codvnd))
        return Leitura::foraDaTela;
    if (!lida.ok() || !lida.hasData())
        return Leitura::ilegivel;
    auto venda = client::normalizarVenda(lida.data);
    if (!venda)
        return Leitura::ilegivel;
    if (venda->stavnd == kVendaFinalizada || venda->stavnd == kVendaCancelada) {
        const qint64 stavnd = venda->stavnd;
        vendaEncerradaNoServidor(codvnd, stavnd, lida.data);
        return stavnd == kVendaFinalizada ? Leitura::finalizada : Leitura::cancelada;
    }
    // The record is moved into the session and must not be used after this line, which is why
    // aoLerVenda gets the code and the raw reply instead.
    m_session->setVenda(std::move(venda));
    aoLerVenda(codvnd, lida.data);
    return Leitura::aberta;
}

void SaleScreenViewModel::vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados)
{
    Q_UNUSED(dados);
    // Checked again here because the sale may only be reset while it is the one on screen; ending
    // another sale must not clear the cart.
    if (!m_session || !vendaNaTela(codvnd))
        return;
    m_session->resetVenda();
    aviso(stavnd == kVendaFinalizada
              ? QStringLiteral("A venda %1 já está finalizada no servidor.").arg(codvnd)
              : QStringLiteral("A venda %1 está cancelada no servidor.").arg(codvnd));
}

QCoro::Task<> SaleScreenViewModel::conferirVenda(qint64 codvnd)
{
    QPointer<SaleScreenViewModel> self(this);
    // Starts as unreadable, so a reading that returns early, without a client for instance, leads
    // to no summary below.
    Leitura resultado = Leitura::ilegivel;
    QString falha;
    // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice.
    const QString textoEspera = QStringLiteral("A conexão caiu antes da resposta. Conferindo a venda %1 no servidor…").arg(codvnd);
    OutcomeCheck::Leitura leitura = [self, codvnd, &resultado]() -> QCoro::Task<> {
        if (!self || !self->m_client)
            co_return;
        const client::CommandResponse lida = co_await self->m_client->obterVenda(codvnd);
        if (!self)
            co_return;
        // A refusal leaves as an exception, so it is reported as a failed reading and never passed
        // to aplicarLeitura.
        if (!lida.ok())
            throw client::HostError(lida.messageOr(QStringLiteral("Erro ao ler a venda")));
        resultado = self->aplicarLeitura(codvnd, lida);
    };
    auto tarefa = m_comandos.conferencia()->conferir(textoEspera, std::move(leitura), &falha);
    const bool conferida = co_await std::move(tarefa);
    if (!self)
        co_return;
    if (!conferida) {
        // No client means the context was cleared while waiting, and there is then nothing to tell
        // the operator.
        if (m_client)
            erro(QStringLiteral("Não foi possível conferir a venda %1 no servidor: %2").arg(codvnd).arg(falha));
        co_return;
    }
    // Only an open sale gets the summary. A finished or cancelled one was already announced
    // through vendaEncerradaNoServidor, and one no longer on screen needs no message.
    if (resultado == Leitura::aberta && m_session && m_session->vendaAtual()) {
        const client::Venda& venda = *m_session->vendaAtual();
        const qsizetype n = venda.itens.size();
        // Count and total come from the cart just replaced by the reading, so one line reads "tem
        // 1 item" and three read "tem 3 itens".
        aviso(QStringLiteral("Conferido no servidor: a venda %1 tem %2 %3, total %4.")
                  .arg(codvnd)
                  .arg(n)
                  .arg(n == 1 ? QStringLiteral("item") : QStringLiteral("itens"))
                  .arg(formatMoney(venda.vlrtotliq)));
    }
}

void SaleScreenViewModel::aoReconectar()
{
    // A command under way met the loss (or meets the new connection): it settles or reads back itself.
    if (m_comandos.ocupado() || !m_session || !m_session->codVendaAtual())
        return;
    QPointer<SaleScreenViewModel> self(this);
    const qint64 codvnd = *m_session->codVendaAtual();
    enfileirar([self, codvnd]() -> QCoro::Task<> {
        // The code was taken when the task was queued. By the time it runs the operator may have
        // left that sale, so it is compared with the screen again before anything is sent.
        if (!self || !self->m_client || !self->vendaNaTela(codvnd))
            co_return;
        try {
            const client::CommandResponse lida = co_await self->m_client->obterVenda(codvnd);
            if (self)
                self->aplicarLeitura(codvnd, lida);
        } catch (...) {
            // Lost again: the next reconnection reads it back.
        }
    });
}

// Runs as a coroutine, so the product and sale code are taken by value and live in its frame
// across each wait. After every co_await, self is tested before any member is touched, since the
// screen may have been destroyed meanwhile.
QCoro::Task<> SaleScreenViewModel::executarAdicao(std::optional<qint64> codvnd, client::Produto produto,
                                                  double quantidade, std::optional<double> preco)
{
    QPointer<SaleScreenViewModel> self(this);
    if (!m_session || !m_client)
        co_return;
    // Keeps the add on the server that was current at the start, even if the context changes
    // during a wait; the pointer turns null if that server is destroyed.
    QPointer<client::ServerClient> server = m_client;
    setProdutoAdicionando(produto.cod);

    QString falha;
    bool falhou = false;
    bool conferir = false;
    try {
        if (!codvnd) {
            // Stored in the parameter itself, so the add, the reading back and the catch block all
            // use the new code. If opening throws, it stays empty and no check follows.
            codvnd = co_await abrirVenda();
            if (!self || !server || !codvnd)
                co_return;
        }
        const client::CommandResponse adicionado =
            co_await server->adicionarItem(*codvnd, produto.cod, quantidade, preco);
        if (!self || !server)
            co_return;
        if (!adicionado.ok())
            throw Falha{adicionado.messageOr(QStringLiteral("Erro ao adicionar item"))};
        // Inside the try on purpose: a connection lost while reading back is reported and checked
        // like one lost during the add.
        co_await releitura(*codvnd);
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the outcome is carried out in these
        // variables and the check runs below. falhou is separate from falha because a failure may
        // have no text.
        falhou = true;
        falha = textoDaFalha(std::current_exception());
        // The line may be on the server although no answer said so (a sale being opened is the opener's).
        conferir = codvnd && OutcomeCheck::resultadoDesconhecido(std::current_exception());
    }
    if (!self)
        co_return;
    if (falhou)
        erro(falha.isEmpty() ? QStringLiteral("Erro ao adicionar produto") : falha);
    if (conferir)
        co_await conferirVenda(*codvnd);
    if (!self)
        co_return;
    // Released only after the check has ended, so the product's card keeps waiting while the
    // server's answer is still in doubt.
    setProdutoAdicionando(std::nullopt);
}

// Reads the sale without judging its status, unlike aplicarLeitura. A refused, empty or unreadable
// reply leaves the cart untouched, while an exception from the request passes on to the caller.
QCoro::Task<> SaleScreenViewModel::releitura(qint64 codvnd)
{
    QPointer<SaleScreenViewModel> self(this);
    if (!m_client)
        co_return;
    const client::CommandResponse lida = co_await m_client->obterVenda(codvnd);
    // A sale closed, cancelled or left meanwhile is not brought back.
    if (!self || !m_session || !vendaNaTela(codvnd))
        co_return;
    if (lida.ok() && lida.hasData()) {
        if (auto venda = client::normalizarVenda(lida.data)) {
            m_session->setVenda(std::move(venda));
            aoLerVenda(codvnd, lida.data);
        }
    }
}

// ---- Lines ----

QCoro::Task<> SaleScreenViewModel::alterarLinha(qint64 codvnd, qint64 coditm, std::optional<double> qtde)
{
    QPointer<SaleScreenViewModel> self(this);
    if (!m_client)
        co_return;
    // The presence of qtde selects both the request and its default error text: a value changes
    // the line, no value removes it.
    const QString padrao = qtde ? QStringLiteral("Erro ao alterar quantidade") : QStringLiteral("Erro ao remover item");
    QString falha;
    bool conferir = false;
    try {
        // Two statements, not a conditional of two awaits: GCC 12 miscompiles `c ? co_await a : co_await b`.
        client::CommandResponse r;
        if (qtde)
            r = co_await m_client->alterarItemQtde(codvnd, coditm, *qtde);
        else
            r = co_await m_client->removerItem(codvnd, coditm);
        if (!self || !self->m_client)
            co_return;
        // The refusal is recorded rather than thrown, so that the reading back still takes place
        // and the message appears after the cart is up to date.
        if (!r.ok())
            falha = r.messageOr(padrao);
        // Refused or not, the sale read back shows what the server kept.
        co_await releitura(codvnd);
    } catch (...) {
        falha = textoDaFalha(std::current_exception());
        // The default text guarantees that falha is not empty after an exception, and falha alone
        // decides below whether an error is shown.
        if (falha.isEmpty())
            falha = padrao;
        conferir = OutcomeCheck::resultadoDesconhecido(std::current_exception());
    }
    if (!self)
        co_return;
    if (!falha.isEmpty())
        erro(falha);
    if (conferir)
        co_await conferirVenda(codvnd);
}

// ---- Cancelling ----

void SaleScreenViewModel::pedirCancelamento()
{
    // A sale in contingency may have no server code, so it is accepted by its own flag. A question
    // already on screen is not raised twice.
    if (!m_session || !(m_session->codVendaAtual() || m_session->emContingencia()) || m_confirmando)
        return;
    m_confirmando = true;
    emit confirmandoCancelamentoChanged();
}

void SaleScreenViewModel::fecharConfirmacao()
{
    if (!m_confirmando)
        return;
    m_confirmando = false;
    emit confirmandoCancelamentoChanged();
}

// ---- Quantity-first mode ----

void SaleScreenViewModel::setQtdPrimeiro(bool on)
{
    if (m_qtdPrimeiro == on)
        return;
    m_qtdPrimeiro = on;
    emit qtdPrimeiroChanged();
}

void SaleScreenViewModel::alternarQtdPrimeiro()
{
    setQtdPrimeiro(!m_qtdPrimeiro);
    // Writes the mode after the toggle, in the form lerAjustes reads: "1" for on, "0" for off.
    // Without settings the change lasts only as long as this object.
    if (m_settings)
        m_settings->setValue(kChaveQtdPrimeiro, m_qtdPrimeiro ? QStringLiteral("1") : QStringLiteral("0"));
}

void SaleScreenViewModel::botaoQtdPrimeiro()
{
    alternarQtdPrimeiro();
    // Tests the mode after the toggle, so only switching it on opens the search; switching it off
    // leaves the view alone.
    if (m_qtdPrimeiro)
        mostrarBusca();
}

} // namespace tarvio::screens

#include "moc_SaleScreenViewModel.cpp"
