// The touch sale screen's rules.
#include "screens/touchsale/TouchSaleViewModel.h"

#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/ContingencySettings.h"
#include "client/DataLoaders.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/common/SaleStatus.h"
#include "screens/common/SettingsText.h"
#include "screens/shell/AppContext.h"

#include <qcoro/qcorosignal.h>

namespace tarvio::screens {

TouchSaleViewModel::TouchSaleViewModel(QObject* parent) : SaleScreenViewModel(parent)
{
    // A scanned product is added like any other, with no unit price: the server's price applies.
    connect(&m_scan, &ScanState::adicionarProduto, this,
            [this](const client::Produto& produto, double quantidade) { adicionar(produto, quantidade, std::nullopt); });
}

TouchSaleViewModel::~TouchSaleViewModel() = default;

// ---- The context ----

void TouchSaleViewModel::aoMudarContexto()
{
    m_scan.setContext(context());
    if (m_session) {
        // A group change reaches the loaders through this signal alone; the slot itself decides
        // whether the catalogue is the view that needs it.
        connect(m_session, &client::SessionStore::grupoAtivoChanged, this,
                &TouchSaleViewModel::recarregarProdutosSeCatalogo);
        connect(m_session, &client::SessionStore::codVendaAtualChanged, this,
                &TouchSaleViewModel::bloqueioPessoasChanged);
        // The contingency button and banner are computed at each read from the open sale, the
        // register and the connection. A change in any of them must be announced here, or the QML
        // bindings keep showing the old text.
        connect(m_session, &client::SessionStore::codVendaAtualChanged, this, &TouchSaleViewModel::contingenciaChanged);
        connect(m_session, &client::SessionStore::caixaChanged, this, &TouchSaleViewModel::contingenciaChanged);
        connect(m_session, &client::SessionStore::connectionLostChanged, this, &TouchSaleViewModel::aoMudarConexao);
        connect(m_session, &client::SessionStore::contingenciaChanged, this, &TouchSaleViewModel::contingenciaChanged);
        connect(m_session, &client::SessionStore::contingenciaChanged, this,
                &TouchSaleViewModel::bloqueioPessoasChanged);
    }
    // A new context can change both answers without the session firing any of the signals above,
    // so they are announced once by hand.
    emit bloqueioPessoasChanged();
    emit contingenciaChanged();
}

void TouchSaleViewModel::lerAjustes()
{
    SaleScreenViewModel::lerAjustes();
    // Scale labels as the configuration screen left them when this screen was created.
    if (m_settings)
        m_scan.setBalanca(printing::carregarBalancaConfig(SettingsText(*m_settings)));
    else
        m_scan.setBalanca({});
}

bool TouchSaleViewModel::vendaNaTela(qint64 codvnd) const
{
    // With no open sale the optional is empty and compares unequal to any code, zero included.
    return m_session && m_session->codVendaAtual() == codvnd;
}

// ---- Simple state ----

QVariantList TouchSaleViewModel::produtosAdicionando() const
{
    QVariantList cods;
    for (qint64 cod : m_adicoesPendentes)
        cods << cod;
    return cods;
}

bool TouchSaleViewModel::pessoasFixas() const
{
    // m_abrindo covers the time in which abrirVenda has already sent the customer and the seller
    // but no sale code is stored yet.
    return m_abrindo || (m_session && (m_session->codVendaAtual() || m_session->emContingencia()));
}

QString TouchSaleViewModel::bloqueioPessoas() const
{
    // Tested first because pessoasFixas is also true in contingency and would give the text about
    // the server's sale.
    if (emContingencia())
        return kPessoasContingencia;
    return pessoasFixas() ? kPessoasDaVenda : QString();
}

void TouchSaleViewModel::setAbrindo(bool abrindo)
{
    if (m_abrindo == abrindo)
        return;
    m_abrindo = abrindo;
    emit bloqueioPessoasChanged();
}

QString TouchSaleViewModel::dicaQtdPrimeiro()
{
    return QStringLiteral("Ctrl+Q — Modo QTD Primeiro: digita a quantidade antes de ler o código de barras");
}

// ---- Opening and the catalogue ----

void TouchSaleViewModel::iniciar()
{
    if (!m_loaders || !m_session)
        return;
    // Started together; none waits for another.
    m_loaders->carregarGrupos();
    m_loaders->carregarPagamentos();
    m_loaders->carregarParametros();
    m_grupoCarregado = m_session->grupoAtivo();
    m_loaders->carregarProdutos(m_grupoCarregado);
}

void TouchSaleViewModel::recarregarProdutosSeCatalogo()
{
    // A group change while another view is showing loads nothing.
    if (!m_session || !m_loaders || m_session->view() != kProdutos)
        return;
    m_grupoCarregado = m_session->grupoAtivo();
    m_loaders->carregarProdutos(m_grupoCarregado);
}

// ---- Adding ----

void TouchSaleViewModel::adicionar(client::Produto produto, double quantidade, std::optional<double> preco)
{
    // Selling in contingency goes on from one sale to the next while the back office stays away.
    if (m_session && !m_session->emContingencia() && m_modoContingencia && !m_session->codVendaAtual()
        && !m_abrindo && m_adicoesPendentes.isEmpty() && contingenciaPermitida())
        comecarContingencia({}, std::nullopt);
    // Asked again after the automatic start above: if that worked, this product already goes into
    // the local sale. If no number could be had, the add goes on to the server's queue like any
    // other.
    if (emContingencia()) {
        adicionarLocal(produto, quantidade, preco);
        return;
    }
    QPointer<TouchSaleViewModel> self(this);
    // The card waits from the touch on, also while earlier commands still run.
    m_adicoesPendentes.append(produto.cod);
    emit produtoAdicionandoChanged();
    // The sale code is read when the task runs, not when the product is touched, so an add queued
    // behind the one that opens the sale finds the code stored by it. The view model may be gone
    // by then, hence the QPointer instead of a captured this.
    enfileirar([self, produto = std::move(produto), quantidade, preco]() -> QCoro::Task<> {
        if (self && self->m_session)
            co_await self->executarAdicao(self->m_session->codVendaAtual(), produto, quantidade, preco);
        if (self) {
            // Takes out one occurrence only: a product touched twice stays in the list, and its
            // card keeps waiting, until the second add is done too.
            self->m_adicoesPendentes.removeOne(produto.cod);
            emit self->produtoAdicionandoChanged();
        }
    });
}

// Checks the register, asks the server for a sale, empties it and stores its code last. A refusal
// is thrown as Falha with the text for the operator; an empty result means that the view model,
// the session or the client went away during one of the waits.
QCoro::Task<std::optional<qint64>> TouchSaleViewModel::abrirVenda()
{
    QPointer<TouchSaleViewModel> self(this);
    QPointer<client::SessionStore> session = m_session;
    QPointer<client::ServerClient> server = m_client;
    const auto& caixa = session->caixa();
    if (!caixa || caixa->cod == 0)
        throw Falha{QStringLiteral("Nenhum caixa selecionado. Faça login novamente.")};
    if (!caixa->codctrlcx || *caixa->codctrlcx == 0)
        throw Falha{QStringLiteral("O caixa não está aberto. Realize a abertura de caixa antes de iniciar vendas.")};
    // The chosen customer wins, then the default one from the parameters; 0 is sent when the
    // parameters are not there either.
    const qint64 codcli = session->clienteSelecionado()
                              ? session->clienteSelecionado()->cod
                              : (session->parametros() ? session->parametros()->idclientepadrao() : 0);
    // A seller code of 0 counts as nobody chosen, and the logged-in user is sent instead.
    const qint64 codfun = session->codVendedor() != 0 ? session->codVendedor() : session->usuarioCod();
    // From the request on, the customer and the seller are the sale's: nobody changes them until the
    // code is stored (then the open sale keeps them) or the opening has failed.
    struct Abrindo {
        QPointer<TouchSaleViewModel> vm;
        // A destructor rather than a call at the end, so that the lock is lifted on each way out:
        // the normal return, a thrown Falha and the early co_returns. The pointer is guarded
        // because the view model can be destroyed during a wait.
        ~Abrindo()
        {
            if (vm)
                vm->setAbrindo(false);
        }
    } abrindo{self};
    setAbrindo(true);
    const client::CommandResponse aberta = co_await server->abrirVenda(caixa->cod, *caixa->codctrlcx, codcli, codfun);
    // Any of the three may have been deleted while the coroutine was suspended, so they are tested
    // again after each wait before being used.
    if (!self || !session || !server)
        co_return std::nullopt;
    // An answer that is not an object counts as code 0, and code 0 is a failure below even when
    // the server answered ok.
    const qint64 novo = aberta.data.is_object() ? client::wire::readInt(aberta.data, "codvnd") : 0;
    if (!aberta.ok() || novo == 0)
        throw Falha{aberta.messageOr(QStringLiteral("Erro ao abrir venda"))};

    // A code the server hands back may already hold lines: the sale starts empty.
    const client::CommandResponse existente = co_await server->obterVenda(novo);
    if (!self || !session || !server)
        co_return std::nullopt;
    if (existente.ok()) {
        if (const auto venda = client::normalizarVenda(existente.data)) {
            for (const auto& item : venda->itens) {
                co_await server->removerItem(novo, item.cod);
                if (!self || !session || !server)
                    co_return std::nullopt;
            }
        }
    }
    // Stored after the old lines were dealt with, and before the guard above is destroyed.
    // pessoasFixas thus passes from m_abrindo to the stored code with no moment between them in
    // which the customer could be changed.
    session->setCodVenda(novo);
    co_return novo;
}

// ---- Lines ----

void TouchSaleViewModel::alterarQuantidade(qint64 coditm, double qtde)
{
    // A contingency sale lives in the session, so the change is made at once; only the server's
    // sale needs the queue.
    if (emContingencia()) {
        alterarLocal(coditm, qtde);
        return;
    }
    QPointer<TouchSaleViewModel> self(this);
    enfileirar([self, coditm, qtde]() -> QCoro::Task<> {
        if (self)
            co_await self->executarAlteracao(coditm, qtde);
    });
}

void TouchSaleViewModel::removerItem(qint64 coditm)
{
    if (emContingencia()) {
        // No quantity at all is how alterarLocal is told to remove the line.
        alterarLocal(coditm, std::nullopt);
        return;
    }
    QPointer<TouchSaleViewModel> self(this);
    enfileirar([self, coditm]() -> QCoro::Task<> {
        if (self)
            co_await self->executarAlteracao(coditm, std::nullopt);
    });
}

QCoro::Task<> TouchSaleViewModel::executarAlteracao(qint64 coditm, std::optional<double> qtde)
{
    // Tested when the command's turn comes: one queued before it may have closed or cancelled the
    // sale since the touch.
    if (!m_session || !m_client || !m_session->codVendaAtual() || !m_session->vendaAtual())
        co_return;
    co_await alterarLinha(*m_session->codVendaAtual(), coditm, qtde);
}

// ---- Cancelling ----

void TouchSaleViewModel::responderCancelamento(bool sim)
{
    // An answer counts only while the confirmation is open, so a stray one cannot cancel a sale.
    if (!m_confirmando)
        return;
    fecharConfirmacao();
    if (!sim)
        return;
    if (emContingencia()) {
        // Nothing of it was written anywhere yet. A back office's sale it replaced stays open there.
        m_session->resetVenda();
        sucesso(QStringLiteral("Venda cancelada"));
        return;
    }
    QPointer<TouchSaleViewModel> self(this);
    // Queued like the other commands: adds touched before the cancellation run first, and the sale
    // code is read only after them.
    enfileirar([self]() -> QCoro::Task<> {
        if (self)
            co_await self->executarCancelamento();
    });
}

QCoro::Task<> TouchSaleViewModel::executarCancelamento()
{
    QPointer<TouchSaleViewModel> self(this);
    if (!m_session || !m_client || !m_session->codVendaAtual())
        co_return;
    // Copied now, because the sale in the session can change during the wait and the answer must
    // be matched to the one that was sent.
    const qint64 cod = *m_session->codVendaAtual();
    const QString padrao = QStringLiteral("Erro ao cancelar venda");
    client::CommandResponse r;
    // C++ does not allow co_await inside a catch handler, and the check of a lost answer has to
    // wait. The exception is kept here and dealt with after the block.
    std::exception_ptr falhou;
    try {
        r = co_await m_client->cancelarVenda(cod);
    } catch (...) {
        falhou = std::current_exception();
    }
    if (!self || !self->m_session)
        co_return;
    if (falhou) {
        const QString falha = textoDaFalha(falhou);
        erro(falha.isEmpty() ? padrao : falha);
        // "Venda cancelada" only once the server's sale reads back cancelled.
        if (OutcomeCheck::resultadoDesconhecido(falhou))
            co_await conferirVenda(cod);
        co_return;
    }
    // A refusal leaves the sale open on the server: saying it was cancelled would be untrue.
    if (!r.ok()) {
        erro(r.messageOr(padrao));
        co_return;
    }
    // The screen is cleared only if it still shows the sale that was cancelled; another one that
    // took its place is left alone.
    if (vendaNaTela(cod))
        m_session->resetVenda();
    sucesso(QStringLiteral("Venda cancelada"));
}

void TouchSaleViewModel::vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados)
{
    // Only a cancelled sale is ended here, in the same way as a cancellation the server confirmed
    // directly; any other closing status is left to the base class.
    if (stavnd != kVendaCancelada) {
        SaleScreenViewModel::vendaEncerradaNoServidor(codvnd, stavnd, dados);
        return;
    }
    if (m_session && vendaNaTela(codvnd))
        m_session->resetVenda();
    sucesso(QStringLiteral("Venda cancelada"));
}

// ---- Customer and seller ----

void TouchSaleViewModel::abrirClientePicker()
{
    m_clientePicker = true;
    emit pickersChanged();
}

void TouchSaleViewModel::fecharClientePicker()
{
    m_clientePicker = false;
    emit pickersChanged();
}

void TouchSaleViewModel::escolherCliente(const QVariant& cliente)
{
    if (!m_session)
        return;
    // Tested here as well as shown in the interface, since the picker may have been opened before
    // the sale was. A refusal leaves the picker open and the choice as it was.
    if (pessoasFixas()) {
        // The server's sale keeps the customer it was opened with; the cart and the payment locks too.
        aviso(bloqueioPessoas());
        return;
    }
    if (cliente.isValid() && !cliente.isNull() && cliente.canConvert<client::Cliente>()) {
        const auto c = cliente.value<client::Cliente>();
        m_session->setCliente(c);
        fecharClientePicker();
        sucesso(QStringLiteral("Cliente: ") + c.nome);
    } else {
        // An empty choice, or a value that is not a Cliente, clears the selection; abrirVenda then
        // falls back on the default customer.
        m_session->setCliente(std::nullopt);
        fecharClientePicker();
    }
}

void TouchSaleViewModel::abrirVendedorPicker()
{
    m_vendedorPicker = true;
    emit pickersChanged();
}

void TouchSaleViewModel::fecharVendedorPicker()
{
    m_vendedorPicker = false;
    emit pickersChanged();
}

void TouchSaleViewModel::escolherVendedor(const QVariant& funcionario)
{
    // Unlike the customer, the seller cannot be cleared from here: a value that is not a
    // Funcionario is ignored and the picker stays open.
    if (!m_session || !funcionario.canConvert<client::Funcionario>())
        return;
    if (pessoasFixas()) {
        aviso(bloqueioPessoas());
        return;
    }
    const auto f = funcionario.value<client::Funcionario>();
    m_session->setVendedor(f.cod, f.nome);
    fecharVendedorPicker();
    sucesso(QStringLiteral("Vendedor: ") + f.nome);
}

// ---- Contingency ----

namespace {

// Rounds to whole centavos and so removes the residue of binary sums: 0.1 + 0.2 comes back as 0.3.
double centavos(double valor)
{
    return double(qRound64(valor * 100.0)) / 100.0;
}

// A line's amount as the journal counts it: quantity in thousandths times the price in centavos.
double totalDaLinha(double qtde, double vlrunit)
{
    // The product is in thousandths of a centavo, and adding 500 before the integer division
    // rounds half up for amounts from zero on. For 0.335 at 9.99: 335 × 999 = 334665, plus 500 is
    // 335165, divided by 1000 is 335, that is 3.35.
    const qint64 p = qRound64(qtde * 1000.0) * qRound64(vlrunit * 100.0);
    return double((p + 500) / 1000) / 100.0;
}

// The sale's total is derived from its lines, so this must run after each change to them and
// before the sale is handed to the session.
void somar(client::Venda& venda)
{
    double total = 0;
    for (const client::ItemVenda& item : venda.itens)
        total += item.vlrtot;
    venda.vlrtotliq = centavos(total);
}

} // namespace

bool TouchSaleViewModel::emContingencia() const
{
    return m_session && m_session->emContingencia();
}

bool TouchSaleViewModel::contingenciaPermitida() const
{
    // The register conditions below are the ones abrirVenda demands: contingency replaces the lost
    // connection, not an open register. The callers also rely on this test for the pointers and
    // the register they use afterwards.
    if (!m_session || !m_session->connectionLost() || !m_context || !m_context->contingencia() || !m_settings)
        return false;
    const auto& caixa = m_session->caixa();
    if (!caixa || caixa->cod == 0 || !caixa->codctrlcx || *caixa->codctrlcx == 0)
        return false;
    return client::ContingenciaConfig::fromJsonText(m_settings->value(client::ContingenciaConfig::kKey).value_or(QString()))
        .ativa();
}

QString TouchSaleViewModel::botaoContingencia() const
{
    if (emContingencia() || !contingenciaPermitida())
        return {};
    return m_session->codVendaAtual() ? QStringLiteral("Recomeçar em contingência")
                                      : QStringLiteral("Vender em contingência");
}

QString TouchSaleViewModel::textoContingencia() const
{
    if (emContingencia())
        return QStringLiteral("Venda em contingência %1: o servidor está fora do ar. A venda fica neste terminal e "
                              "será enviada quando a conexão voltar.")
            .arg(m_session->numeroContingencia());
    if (!contingenciaPermitida())
        return {};
    // The server's open sale comes before the chosen mode, because adicionar does not switch to
    // contingency by itself while such a sale is open; the operator has to restart it.
    if (m_session->codVendaAtual())
        return QStringLiteral("Servidor fora do ar. A venda #%1 está aberta no servidor: aguarde a conexão ou recomece "
                              "em contingência.")
            .arg(*m_session->codVendaAtual());
    if (m_modoContingencia)
        return QStringLiteral("Servidor fora do ar. A próxima venda será feita em contingência.");
    return QStringLiteral("Servidor fora do ar. É possível vender em contingência.");
}

void TouchSaleViewModel::iniciarContingencia()
{
    if (emContingencia() || !contingenciaPermitida())
        return;
    // A command still running (or being checked) could yet change the back office's sale under us.
    if (ocupado() || m_abrindo) {
        aviso(QStringLiteral("Aguarde o fim dos comandos em andamento para vender em contingência."));
        return;
    }
    QList<client::ItemVenda> linhas;
    // Kept even when the sale's lines were never read: the contingency sale then starts empty but
    // still records which server sale has to be cancelled first.
    std::optional<qint64> cancelarAntes = m_session->codVendaAtual();
    if (cancelarAntes && m_session->vendaAtual())
        linhas = m_session->vendaAtual()->itens;
    // From here on adicionar starts the following contingency sales by itself. A failed start
    // leaves the mode off, so the operator has to ask again.
    if (comecarContingencia(std::move(linhas), cancelarAntes))
        m_modoContingencia = true;
    emit contingenciaChanged();
}

// Call it only after contingenciaPermitida has said yes: the contingency object and the register
// are used without another test. When the journal gives no number, the error is shown and the
// session's sale stays untouched.
bool TouchSaleViewModel::comecarContingencia(QList<client::ItemVenda> linhas, std::optional<qint64> cancelarAntes)
{
    QString numero;
    try {
        numero = m_context->contingencia()->journal().proximoNumero(m_session->caixa()->cod);
    } catch (const client::TerminalRecordError& e) {
        erro(QStringLiteral("Não é possível vender em contingência: ") + QString::fromUtf8(e.what()));
        return false;
    }
    client::Venda venda;
    if (const auto& parametros = m_session->parametros()) {
        venda.codcli = parametros->idclientepadrao();
        venda.nomecli = parametros->nomeclipadrao();
    }
    qint64 cod = 0;
    for (client::ItemVenda item : linhas) {
        // Each line at the unit price it was charged; the contingency sale numbers its own lines.
        item.cod = ++cod;
        // The line's total is worked out again from quantity and unit price alone, the same rule
        // adicionarLocal and alterarLocal follow, so vlrdsc is cleared to agree with it.
        item.vlrdsc = 0;
        item.vlrtot = totalDaLinha(item.qtde, item.vlrunit);
        venda.itens.append(std::move(item));
    }
    somar(venda);
    // The sale is complete, total included, before the session changes over to it.
    m_session->iniciarContingencia({numero, cancelarAntes}, std::move(venda));
    return true;
}

void TouchSaleViewModel::adicionarLocal(const client::Produto& produto, double quantidade, std::optional<double> preco)
{
    // A price given by the caller wins over the product's own. It is rounded before the test
    // below, so 0.004 counts as no price.
    const double vlrunit = centavos(preco.value_or(produto.vlrvnd));
    // Quantities are kept in thousandths: 0.3336 becomes 0.334, while 0.0004 becomes 0 and the add
    // is dropped without a message.
    const double qtde = double(qRound64(quantidade * 1000.0)) / 1000.0;
    if (qtde <= 0)
        return;
    // Only a price this terminal already holds can be charged: the back office cannot be asked for one.
    if (vlrunit <= 0) {
        erro(QStringLiteral("%1 não tem preço neste terminal e não pode ser vendido em contingência.").arg(produto.nome));
        return;
    }
    // The change is made on a copy that is then set as a whole, so the session goes from one
    // consistent sale to the next. The first product starts from an empty sale.
    client::Venda venda = m_session->vendaAtual().value_or(client::Venda{});
    qint64 cod = 0;
    for (const client::ItemVenda& item : venda.itens)
        cod = std::max(cod, item.cod);
    client::ItemVenda item;
    item.cod = cod + 1;
    item.codprod = produto.cod;
    item.nome = produto.nome;
    item.qtde = qtde;
    item.vlrunit = vlrunit;
    item.vlrtot = totalDaLinha(qtde, vlrunit);
    item.codund = produto.codundText();
    venda.itens.append(std::move(item));
    somar(venda);
    m_session->setVenda(std::move(venda));
}

// Changes or removes one line of the contingency sale, keeping its unit price. A code that matches
// no line leaves the sale as it is.
void TouchSaleViewModel::alterarLocal(qint64 coditm, std::optional<double> qtde)
{
    if (!m_session->vendaAtual())
        return;
    client::Venda venda = *m_session->vendaAtual();
    for (qsizetype i = 0; i < venda.itens.size(); ++i) {
        client::ItemVenda& item = venda.itens[i];
        if (item.cod != coditm)
            continue;
        // No quantity, zero, a negative one and one that rounds to nothing, such as 0.0004, all
        // end up removing the line.
        const double nova = qtde ? double(qRound64(*qtde * 1000.0)) / 1000.0 : 0.0;
        if (nova <= 0) {
            venda.itens.removeAt(i);
        } else {
            item.qtde = nova;
            item.vlrtot = totalDaLinha(nova, item.vlrunit);
        }
        somar(venda);
        m_session->setVenda(std::move(venda));
        // Must leave the loop here: the sale has been moved into the session, and a removal has
        // shifted the lines behind the index.
        return;
    }
}

void TouchSaleViewModel::aoMudarConexao()
{
    // Back online: the sale under way ends as it began, and the next one is the back office's again.
    if (m_session && !m_session->connectionLost())
        m_modoContingencia = false;
    // Announced for a lost connection as much as for a restored one, since the button and the
    // banner depend on it either way.
    emit contingenciaChanged();
}

// ---- Keys ----

bool TouchSaleViewModel::teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo)
{
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // Ctrl+Q with a lower-case q: works everywhere, also inside fields.
    if ((mods & Qt::ControlModifier) && key == Qt::Key_Q && !(mods & Qt::ShiftModifier)) {
        // Handled before the tests of session and view, which is why it also works in the search
        // and at the checkout.
        alternarQtdPrimeiro();
        return true;
    }
    if (!m_session)
        return false;
    const QString view = m_session->view();
    // In these two views characters are left to the view itself, so typing there never switches
    // the screen.
    if (view == kBusca || view == kCheckout)
        return false;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Arrows and function keys normally bring no text, and the size test also keeps at(0) from
    // reading an empty string.
    if (texto.size() != 1 || !teclaDeBusca(texto.at(0)))
        return false;
    if (emCampo)
        return false;
    // The key only switches the view; it is not typed into the search field.
    m_session->setView(kBusca);
    return true;
}

} // namespace tarvio::screens

#include "moc_TouchSaleViewModel.cpp"
