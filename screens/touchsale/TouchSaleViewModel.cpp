// The touch sale screen's rules.
#include "screens/touchsale/TouchSaleViewModel.h"

#include "client/DataLoaders.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/completion/SettingsText.h"
#include "screens/shell/AppContext.h"

#include <qcoro/qcorosignal.h>

namespace tarvio::screens {

namespace {

const QString kProdutos = QStringLiteral("produtos");
const QString kBusca = QStringLiteral("busca");
const QString kCheckout = QStringLiteral("checkout");

// A step of a sale command that failed with a text for the operator.
struct FalhaVenda {
    QString texto;
};

bool teclaDeBusca(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'*'
           || u == u'-' || u == u'+' || u == u'.';
}

} // namespace

TouchSaleViewModel::TouchSaleViewModel(QObject* parent) : QObject(parent)
{
    // A scanned product is added like any other, with no unit price: the server's price applies.
    connect(&m_scan, &ScanState::adicionarProduto, this,
            [this](const client::Produto& produto, double quantidade) { adicionar(produto, quantidade, std::nullopt); });
    connect(&m_comandos, &SaleCommandQueue::ocupadoChanged, this, &TouchSaleViewModel::ocupadoChanged);
    connect(&m_comandos, &SaleCommandQueue::vazia, this, &TouchSaleViewModel::filaVazia);
}

TouchSaleViewModel::~TouchSaleViewModel() = default;

// ---- Dependencies ----

void TouchSaleViewModel::setContexto(QObject* contexto)
{
    if (m_contexto == contexto)
        return;
    m_contexto = contexto;
    if (auto* app = qobject_cast<AppContext*>(contexto)) {
        setClient(&app->server());
        setSession(&app->session());
        setLoaders(&app->loaders());
        setNotifications(&app->notifications());
        setSettings(&app->settings());
    }
    emit dependenciesChanged();
}

QObject* TouchSaleViewModel::client() const
{
    return m_client;
}

void TouchSaleViewModel::setClient(QObject* c)
{
    m_client = qobject_cast<client::ServerClient*>(c);
    m_scan.setClient(m_client);
    emit dependenciesChanged();
}

QObject* TouchSaleViewModel::session() const
{
    return m_session;
}

void TouchSaleViewModel::setSession(QObject* s)
{
    auto* store = qobject_cast<client::SessionStore*>(s);
    if (m_session == store)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = store;
    if (store) {
        connect(store, &client::SessionStore::produtosChanged, this,
                [this] { m_produtos.setProdutos(m_session->produtos()); });
        connect(store, &client::SessionStore::grupoAtivoChanged, this,
                &TouchSaleViewModel::recarregarProdutosSeCatalogo);
        connect(store, &client::SessionStore::codVendaAtualChanged, this,
                &TouchSaleViewModel::bloqueioPessoasChanged);
        m_produtos.setProdutos(store->produtos());
    } else {
        m_produtos.clear();
    }
    emit dependenciesChanged();
    emit bloqueioPessoasChanged();
}

QObject* TouchSaleViewModel::loaders() const
{
    return m_loaders;
}

void TouchSaleViewModel::setLoaders(QObject* l)
{
    m_loaders = qobject_cast<client::DataLoaders*>(l);
    emit dependenciesChanged();
}

QObject* TouchSaleViewModel::notifications() const
{
    return m_notifications;
}

void TouchSaleViewModel::setNotifications(QObject* n)
{
    m_notifications = qobject_cast<client::Notifications*>(n);
    emit dependenciesChanged();
}

void TouchSaleViewModel::setSettings(client::SettingsStore* settings)
{
    m_settings = settings;
    // Only the text "1" means on; a missing key or anything else is off.
    setQtdPrimeiro(settings && settings->value(kChaveQtdPrimeiro).value_or(QString()) == QStringLiteral("1"));
    // Scale labels as the configuration screen left them when this screen was created.
    if (settings)
        m_scan.setBalanca(printing::carregarBalancaConfig(SettingsText(*settings)));
    else
        m_scan.setBalanca({});
}

// ---- Simple state ----

QVariant TouchSaleViewModel::produtoAdicionando() const
{
    return m_produtoAdicionando ? QVariant(*m_produtoAdicionando) : QVariant();
}

QVariantList TouchSaleViewModel::produtosAdicionando() const
{
    QVariantList cods;
    for (qint64 cod : m_adicoesPendentes)
        cods << cod;
    return cods;
}

bool TouchSaleViewModel::pessoasFixas() const
{
    return m_abrindo || (m_session && m_session->codVendaAtual());
}

QString TouchSaleViewModel::bloqueioPessoas() const
{
    return pessoasFixas() ? kPessoasDaVenda : QString();
}

void TouchSaleViewModel::setAbrindo(bool abrindo)
{
    if (m_abrindo == abrindo)
        return;
    m_abrindo = abrindo;
    emit bloqueioPessoasChanged();
}

QVariant TouchSaleViewModel::itemDialogProduto() const
{
    return m_itemDialogProduto ? QVariant::fromValue(*m_itemDialogProduto) : QVariant();
}

QString TouchSaleViewModel::rotuloQtdPrimeiro() const
{
    return m_qtdPrimeiro ? QStringLiteral("QTD 1° ✓") : QStringLiteral("QTD 1°");
}

QString TouchSaleViewModel::dicaQtdPrimeiro()
{
    return QStringLiteral("Ctrl+Q — Modo QTD Primeiro: digita a quantidade antes de ler o código de barras");
}

void TouchSaleViewModel::setProdutoAdicionando(std::optional<qint64> cod)
{
    if (m_produtoAdicionando == cod)
        return;
    m_produtoAdicionando = cod;
    emit produtoAdicionandoChanged();
}

void TouchSaleViewModel::erro(const QString& texto)
{
    if (m_notifications)
        m_notifications->error(texto);
}

void TouchSaleViewModel::aviso(const QString& texto)
{
    if (m_notifications)
        m_notifications->warning(texto);
}

void TouchSaleViewModel::sucesso(const QString& texto)
{
    if (m_notifications)
        m_notifications->success(texto);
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
    if (!m_session || !m_loaders || m_session->view() != kProdutos)
        return;
    m_grupoCarregado = m_session->grupoAtivo();
    m_loaders->carregarProdutos(m_grupoCarregado);
}

void TouchSaleViewModel::selecionarGrupo(const QVariant& id)
{
    if (!m_session)
        return;
    const std::optional<qint64> grupo =
        (id.isValid() && !id.isNull()) ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    // The view first, so the change of group is seen in the catalogue and reloads it.
    m_session->setView(kProdutos);
    if (m_session->grupoAtivo() != grupo)
        m_session->setGrupoAtivo(grupo);
}

void TouchSaleViewModel::mostrarCatalogo()
{
    if (m_session)
        m_session->setView(kProdutos);
}

void TouchSaleViewModel::mostrarBusca()
{
    if (m_session)
        m_session->setView(kBusca);
}

void TouchSaleViewModel::irParaPagamento()
{
    if (m_session && m_session->vendaAtual() && !m_session->vendaAtual()->itens.isEmpty())
        m_session->setView(kCheckout);
}

// ---- The sale command queue ----

void TouchSaleViewModel::enfileirar(Tarefa tarefa)
{
    m_comandos.enfileirar(std::move(tarefa));
}

QCoro::Task<> TouchSaleViewModel::aguardarFila()
{
    co_await m_comandos.aguardar();
}

// ---- Adding ----

void TouchSaleViewModel::abrirItemDialog(const QVariant& produto)
{
    if (!produto.canConvert<client::Produto>())
        return;
    m_itemDialogProduto = produto.value<client::Produto>();
    emit itemDialogProdutoChanged();
}

void TouchSaleViewModel::fecharItemDialog()
{
    if (!m_itemDialogProduto)
        return;
    m_itemDialogProduto.reset();
    emit itemDialogProdutoChanged();
}

void TouchSaleViewModel::adicionarComPreco(const QVariant& produto, double quantidade, double precoUnitario)
{
    if (produto.canConvert<client::Produto>())
        adicionar(produto.value<client::Produto>(), quantidade, precoUnitario);
}

void TouchSaleViewModel::adicionarDireto(const QVariant& produto, double quantidade)
{
    if (produto.canConvert<client::Produto>())
        adicionar(produto.value<client::Produto>(), quantidade, std::nullopt);
}

void TouchSaleViewModel::adicionar(client::Produto produto, double quantidade, std::optional<double> preco)
{
    QPointer<TouchSaleViewModel> self(this);
    // The card waits from the touch on, also while earlier commands still run.
    m_adicoesPendentes.append(produto.cod);
    emit produtoAdicionandoChanged();
    enfileirar([self, produto = std::move(produto), quantidade, preco]() -> QCoro::Task<> {
        if (self)
            co_await self->executarAdicao(produto, quantidade, preco);
        if (self) {
            self->m_adicoesPendentes.removeOne(produto.cod);
            emit self->produtoAdicionandoChanged();
        }
    });
}

QCoro::Task<> TouchSaleViewModel::executarAdicao(client::Produto produto, double quantidade,
                                                 std::optional<double> preco)
{
    QPointer<TouchSaleViewModel> self(this);
    if (!m_session || !m_client)
        co_return;
    QPointer<client::SessionStore> session = m_session;
    QPointer<client::ServerClient> server = m_client;
    setProdutoAdicionando(produto.cod);

    QString falha;
    bool falhou = false;
    try {
        std::optional<qint64> codvnd = session->codVendaAtual();
        if (!codvnd) {
            const auto& caixa = session->caixa();
            if (!caixa || caixa->cod == 0)
                throw FalhaVenda{QStringLiteral("Nenhum caixa selecionado. Faça login novamente.")};
            if (!caixa->codctrlcx || *caixa->codctrlcx == 0)
                throw FalhaVenda{QStringLiteral(
                    "O caixa não está aberto. Realize a abertura de caixa antes de iniciar vendas.")};
            const qint64 codcli = session->clienteSelecionado()
                                      ? session->clienteSelecionado()->cod
                                      : (session->parametros() ? session->parametros()->idclientepadrao() : 0);
            const qint64 codfun = session->codVendedor() != 0 ? session->codVendedor() : session->usuarioCod();
            // From the request on, the customer and the seller are the sale's: nobody changes them until the
            // code is stored (then the open sale keeps them) or the opening has failed.
            struct Abrindo {
                QPointer<TouchSaleViewModel> vm;
                ~Abrindo()
                {
                    if (vm)
                        vm->setAbrindo(false);
                }
            } abrindo{self};
            setAbrindo(true);
            const client::CommandResponse aberta =
                co_await server->abrirVenda(caixa->cod, *caixa->codctrlcx, codcli, codfun);
            if (!self || !session || !server)
                co_return;
            const qint64 novo = aberta.data.is_object() ? client::wire::readInt(aberta.data, "codvnd") : 0;
            if (!aberta.ok() || novo == 0)
                throw FalhaVenda{aberta.messageOr(QStringLiteral("Erro ao abrir venda"))};

            // A code the server hands back may already hold lines: the sale starts empty.
            const client::CommandResponse existente = co_await server->obterVenda(novo);
            if (!self || !session || !server)
                co_return;
            if (existente.ok()) {
                if (const auto venda = client::normalizarVenda(existente.data)) {
                    for (const auto& item : venda->itens) {
                        co_await server->removerItem(novo, item.cod);
                        if (!self || !session || !server)
                            co_return;
                    }
                }
            }
            session->setCodVenda(novo);
            codvnd = novo;
        }

        const client::CommandResponse adicionado =
            co_await server->adicionarItem(*codvnd, produto.cod, quantidade, preco);
        if (!self || !session || !server)
            co_return;
        if (!adicionado.ok())
            throw FalhaVenda{adicionado.messageOr(QStringLiteral("Erro ao adicionar item"))};

        co_await releitura(*codvnd);
        if (!self)
            co_return;
    } catch (const FalhaVenda& f) {
        falhou = true;
        falha = f.texto;
    } catch (const client::HostError& e) {
        falhou = true;
        falha = e.text();
    } catch (const std::exception& e) {
        falhou = true;
        falha = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (falhou)
        erro(falha.isEmpty() ? QStringLiteral("Erro ao adicionar produto") : falha);
    setProdutoAdicionando(std::nullopt);
}

QCoro::Task<> TouchSaleViewModel::releitura(qint64 codvnd)
{
    QPointer<TouchSaleViewModel> self(this);
    QPointer<client::SessionStore> session = m_session;
    if (!m_client)
        co_return;
    const client::CommandResponse lida = co_await m_client->obterVenda(codvnd);
    if (!self || !session)
        co_return;
    // A sale closed or cancelled meanwhile is not brought back.
    if (session->codVendaAtual() != codvnd)
        co_return;
    if (lida.ok() && lida.hasData()) {
        if (auto venda = client::normalizarVenda(lida.data))
            session->setVenda(std::move(venda));
    }
}

// ---- Lines ----

void TouchSaleViewModel::alterarQuantidade(qint64 coditm, double qtde)
{
    QPointer<TouchSaleViewModel> self(this);
    enfileirar([self, coditm, qtde]() -> QCoro::Task<> {
        if (self)
            co_await self->executarAlteracao(coditm, qtde);
    });
}

void TouchSaleViewModel::removerItem(qint64 coditm)
{
    QPointer<TouchSaleViewModel> self(this);
    enfileirar([self, coditm]() -> QCoro::Task<> {
        if (self)
            co_await self->executarAlteracao(coditm, std::nullopt);
    });
}

QCoro::Task<> TouchSaleViewModel::executarAlteracao(qint64 coditm, std::optional<double> qtde)
{
    QPointer<TouchSaleViewModel> self(this);
    if (!m_session || !m_client || !m_session->codVendaAtual() || !m_session->vendaAtual())
        co_return;
    const qint64 codvnd = *m_session->codVendaAtual();
    try {
        // The reply is not examined: the sale read back shows what the server kept.
        if (qtde)
            co_await m_client->alterarItemQtde(codvnd, coditm, *qtde);
        else
            co_await m_client->removerItem(codvnd, coditm);
        if (!self || !self->m_client)
            co_return;
        co_await releitura(codvnd);
    } catch (...) {
        // A request that fails outright leaves the cart as it was, without a message.
    }
}

// ---- Cancelling ----

void TouchSaleViewModel::pedirCancelamento()
{
    if (!m_session || !m_session->codVendaAtual() || m_confirmando)
        return;
    m_confirmando = true;
    emit confirmandoCancelamentoChanged();
}

void TouchSaleViewModel::responderCancelamento(bool sim)
{
    if (!m_confirmando)
        return;
    m_confirmando = false;
    emit confirmandoCancelamentoChanged();
    if (!sim)
        return;
    QPointer<TouchSaleViewModel> self(this);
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
    try {
        co_await m_client->cancelarVenda(*m_session->codVendaAtual());
    } catch (...) {
        co_return; // failed outright: the sale stays as it was, without a message
    }
    if (!self || !self->m_session)
        co_return;
    // Whatever the reply's status, the terminal starts afresh.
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
    if (pessoasFixas()) {
        // The server's sale keeps the customer it was opened with; the cart and the payment locks too.
        aviso(kPessoasDaVenda);
        return;
    }
    if (cliente.isValid() && !cliente.isNull() && cliente.canConvert<client::Cliente>()) {
        const auto c = cliente.value<client::Cliente>();
        m_session->setCliente(c);
        fecharClientePicker();
        sucesso(QStringLiteral("Cliente: ") + c.nome);
    } else {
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
    if (!m_session || !funcionario.canConvert<client::Funcionario>())
        return;
    if (pessoasFixas()) {
        aviso(kPessoasDaVenda);
        return;
    }
    const auto f = funcionario.value<client::Funcionario>();
    m_session->setVendedor(f.cod, f.nome);
    fecharVendedorPicker();
    sucesso(QStringLiteral("Vendedor: ") + f.nome);
}

// ---- Quantity-first mode and keys ----

void TouchSaleViewModel::setQtdPrimeiro(bool on)
{
    if (m_qtdPrimeiro == on)
        return;
    m_qtdPrimeiro = on;
    emit qtdPrimeiroChanged();
}

void TouchSaleViewModel::alternarQtdPrimeiro()
{
    setQtdPrimeiro(!m_qtdPrimeiro);
    if (m_settings)
        m_settings->setValue(kChaveQtdPrimeiro, m_qtdPrimeiro ? QStringLiteral("1") : QStringLiteral("0"));
}

void TouchSaleViewModel::botaoQtdPrimeiro()
{
    alternarQtdPrimeiro();
    if (m_qtdPrimeiro)
        mostrarBusca();
}

bool TouchSaleViewModel::teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo)
{
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // Ctrl+Q with a lower-case q: works everywhere, also inside fields.
    if ((mods & Qt::ControlModifier) && key == Qt::Key_Q && !(mods & Qt::ShiftModifier)) {
        alternarQtdPrimeiro();
        return true;
    }
    if (!m_session)
        return false;
    const QString view = m_session->view();
    if (view == kBusca || view == kCheckout)
        return false;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (texto.size() != 1 || !teclaDeBusca(texto.at(0)))
        return false;
    if (emCampo)
        return false;
    // The key only switches the view; it is not typed into the search field.
    m_session->setView(kBusca);
    return true;
}

} // namespace tarvio::screens
