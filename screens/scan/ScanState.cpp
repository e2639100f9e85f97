// The scan state a sale screen holds.
#include "screens/scan/ScanState.h"

#include "client/HostBridge.h"
#include "client/ServerClient.h"
#include "screens/scan/EtiquetaBalanca.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

namespace {

// Takes a scanned code to a product: codigoLido receives it, lerCodigo tells a scale label from an
// ordinary code, and the search's answer picks the card or, for a usable label, emits
// adicionarProduto at once. mudar replaces phase, products and error together and announces them.
// Codes read during a search wait in m_fila, and seguirFila takes the next one when the card shown
// needs no choice. Each lookup and each close raises m_pedido, so a coroutine that resumes with an
// older number changes nothing.
const QString kFalhaLeituraCodigo = QStringLiteral("Erro ao buscar produtos");

} // namespace

ScanState::ScanState(QObject* parent) : QObject(parent) {}

ScanState::Buscar ScanState::buscaDoServidor(client::ServerClient* server)
{
    QPointer<client::ServerClient> guarded(server);
    return [guarded](QString codigo) -> QCoro::Task<Resposta> {
        Resposta r;
        if (!guarded) {
            r.falha = kFalhaLeituraCodigo;
            co_return r;
        }
        try {
            // `guarded` is a capture and lives in the lambda object, not in the coroutine's frame.
            // It is read only before the wait, because setContext or setBuscar may replace that
            // object while the request runs.
            client::CommandResponse resposta = co_await guarded->buscarProdutos2(codigo, 50);
            if (!resposta.ok())
                r.falha = resposta.messageOr(kFalhaLeituraCodigo);
            else
                r.produtos = client::takeListFrom<client::Produto>(resposta.data, "produtos");
        } catch (const client::HostError& e) {
            r.falha = e.text().isEmpty() ? kFalhaLeituraCodigo : e.text();
        } catch (const std::exception& e) {
            const QString texto = QString::fromUtf8(e.what());
            r.falha = texto.isEmpty() ? kFalhaLeituraCodigo : texto;
        }
        co_return r;
    };
}

void ScanState::setBuscar(Buscar buscar)
{
    m_buscar = std::move(buscar);
}

AppContext* ScanState::context() const
{
    return m_context;
}

void ScanState::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    // Without a context the function is empty, which both searches report as a failure.
    m_buscar = context ? buscaDoServidor(&context->server()) : Buscar();
    emit contextChanged();
}

QVariant ScanState::produtoVariant() const
{
    return m_produto ? QVariant::fromValue(*m_produto) : QVariant();
}

// Arguments left out reset their fields, so mudar(kIdle) wipes the card; references into m_produto
// or m_produtos do not survive the call.
void ScanState::mudar(QString phase, QString barcode, std::optional<client::Produto> produto,
                      QList<client::Produto> produtos, QString erro)
{
    m_phase = std::move(phase);
    m_barcode = std::move(barcode);
    m_produto = std::move(produto);
    m_produtos = std::move(produtos);
    m_erro = std::move(erro);
    // Cleared on each change, so a caller with its own title sets it after mudar and emits
    // `changed` again.
    m_tituloFalha.clear();
    if (m_phase == kSingle)
        m_quantidadeCartao = 1.0;
    emit changed();
}

void ScanState::codigoLido(const QString& codigo)
{
    if (codigo.isEmpty())
        return;
    // Scanning item after item is the counter's everyday rhythm: a code never lands in the open card's
    // quantity, and neither the product shown nor the new one is lost.
    if (m_phase == kSearching) {
        m_fila << codigo;
        return;
    }
    if (m_phase == kSingle && m_produto) {
        // Copied first, because mudar(kIdle) clears m_produto. With 3 shown on the card, the
        // product goes out with quantity 3 before the new code is looked up.
        const client::Produto aberto = *m_produto;
        const double quantidade = m_quantidadeCartao;
        mudar(kIdle);
        emit adicionarProduto(aberto, quantidade);
    } else if (!idle()) {
        mudar(kIdle);
    }
    lerCodigo(codigo);
}

void ScanState::seguirFila()
{
    // A `multiple` card holds the queue until the operator chooses or closes. A `single` card does
    // not: codigoLido adds its product with the card's quantity and moves on.
    if (m_fila.isEmpty() || m_phase == kSearching || m_phase == kMultiple)
        return;
    codigoLido(m_fila.takeFirst());
}

void ScanState::lerCodigo(const QString& codigo)
{
    // If this lookup is number 1 and a close raises m_pedido to 2, the answer still carrying 1 is
    // dropped.
    const quint64 pedido = ++m_pedido;
    const EtiquetaBalanca etiqueta = lerEtiquetaBalanca(codigo, m_balanca);
    if (etiqueta.tipo == EtiquetaBalanca::Tipo::DigitoErrado) {
        mudar(kNotFound, codigo, std::nullopt, {}, kDigitoErrado);
        m_tituloFalha = kTituloEtiquetaInvalida;
        emit changed();
        return;
    }
    // Set before the search starts: both coroutines require this phase after their wait, and with
    // no search function they get there without suspending.
    mudar(kSearching, codigo);
    if (etiqueta.tipo == EtiquetaBalanca::Tipo::Valida)
        buscarEtiqueta(codigo, etiqueta.codigo, etiqueta.valor, pedido);
    else
        buscar(codigo, pedido);
}

QCoro::Task<> ScanState::buscarEtiqueta(QString codigo, qint64 codProduto, qint64 valor, quint64 pedido)
{
    QPointer<ScanState> self(this);
    Resposta r;
    // The search finds a product by its code as well as by bar code and name; only the one whose code
    // is the label's counts.
    if (m_buscar)
        r = co_await m_buscar(QString::number(codProduto));
    else
        r.falha = kFalhaLeituraCodigo;
    // `self` is tested first, since the state may have been destroyed during the wait and its
    // members can be read only if it still exists.
    if (!self || m_pedido != pedido || m_phase != kSearching)
        co_return;
    if (r.falha) {
        mudar(kNotFound, codigo, std::nullopt, {}, *r.falha);
        seguirFila();
        co_return;
    }
    const client::Produto* achado = nullptr;
    for (const auto& p : r.produtos)
        if (p.cod == codProduto) {
            achado = &p;
            break;
        }
    if (!achado) {
        mudar(kNotFound, codigo);
        seguirFila();
        co_return;
    }
    EtiquetaBalanca etiqueta;
    etiqueta.tipo = EtiquetaBalanca::Tipo::Valida;
    etiqueta.codigo = codProduto;
    etiqueta.valor = valor;
    // The calculation takes the product's price, so it has to wait for the search's answer.
    const auto quantidade = quantidadeDaEtiqueta(etiqueta, m_balanca, achado->vlrvnd);
    if (!quantidade) {
        mudar(kNotFound, codigo, std::nullopt, {}, kEtiquetaSemQuantidade);
        m_tituloFalha = kTituloEtiquetaInvalida;
        emit changed();
        seguirFila();
        co_return;
    }
    const client::Produto produto = *achado;
    fechar();
    emit adicionarProduto(produto, *quantidade);
}

QCoro::Task<> ScanState::buscar(QString codigo, quint64 pedido)
{
    QPointer<ScanState> self(this);
    Resposta r;
    if (m_buscar)
        r = co_await m_buscar(codigo);
    else
        r.falha = kFalhaLeituraCodigo;
    if (!self || m_pedido != pedido || m_phase != kSearching)
        co_return;
    if (r.falha)
        mudar(kNotFound, codigo, std::nullopt, {}, *r.falha);
    else if (r.produtos.isEmpty())
        mudar(kNotFound, codigo);
    else if (r.produtos.size() == 1)
        mudar(kSingle, codigo, r.produtos.constFirst());
    else
        mudar(kMultiple, codigo, std::nullopt, std::move(r.produtos));
    seguirFila();
}

void ScanState::adicionar(const QVariant& produto, double quantidade)
{
    if (produto.canConvert<client::Produto>())
        adicionar(produto.value<client::Produto>(), quantidade);
}

void ScanState::adicionar(const client::Produto& produto, double quantidade)
{
    // In `idle` there is no card to add from, so a repeated add after closing does nothing.
    if (idle())
        return;
    const client::Produto escolhido = produto; // `produto` may live in the state cleared below
    // fechar also starts on the next waiting code, so the phase may already be `searching` when
    // the signal below goes out.
    fechar();
    emit adicionarProduto(escolhido, quantidade);
}

void ScanState::fechar()
{
    // Raised even in `idle`, so any answer still on its way is outdated.
    ++m_pedido;
    if (!idle())
        mudar(kIdle);
    seguirFila();
}

} // namespace tarvio::screens

#include "moc_ScanState.cpp"
