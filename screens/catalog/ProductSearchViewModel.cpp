// The search view's rules.
#include "screens/catalog/ProductSearchViewModel.h"

#include "client/DataLoaders.h"
#include "client/HostBridge.h"
#include "screens/catalog/Quantidade.h"
#include "screens/shell/AppContext.h"

#include <QPointer>

namespace tarvio::screens {

namespace {
// Drives product search from typed text to a product being added. Typing arms a debounce that ends
// in buscar, while Enter either adds the single current result or searches at once. buscar is a
// coroutine, so answers can arrive late or out of order, and each is checked against the text and
// the last applied sequence number before it reaches the result list. The view follows through
// change signals and is told by focus signals which field to enter next.
const QString kFalhaBuscaProdutos = QStringLiteral("Erro ao buscar produtos");

// Comparisons ignore surrounding blanks, so results for "arroz" still count once the field reads
// "arroz ".
QString normal(const QString& texto)
{
    return texto.trimmed();
}
} // namespace

ProductSearchViewModel::ProductSearchViewModel(QObject* parent)
    : QObject(parent), m_espera(std::make_unique<Debounce<>>(kEsperaMs, [this] { buscaAgendada(); }))
{
    // The state depends on the number of results, so it must be re-read whenever that changes.
    connect(&m_resultados, &ProductListModel::countChanged, this, &ProductSearchViewModel::estadoChanged);
}

void ProductSearchViewModel::setScheduler(DebounceScheduler scheduler)
{
    m_espera = std::make_unique<Debounce<>>(kEsperaMs, [this] { buscaAgendada(); }, std::move(scheduler));
}

void ProductSearchViewModel::setBuscador(Buscador buscador)
{
    m_buscador = std::move(buscador);
}

AppContext* ProductSearchViewModel::context() const
{
    return m_context;
}

void ProductSearchViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    if (context) {
        // The searcher is kept when the context is set to null and may outlast the loaders; the
        // guard then makes it answer with an empty list.
        QPointer<client::DataLoaders> guard(&context->loaders());
        setBuscador([guard](QString termo) -> QCoro::Task<QList<client::Produto>> {
            if (!guard)
                co_return QList<client::Produto>{};
            co_return co_await guard->buscarProdutos(std::move(termo));
        });
    }
    emit contextChanged();
}

void ProductSearchViewModel::setQtdPrimeiro(bool on)
{
    if (m_qtdPrimeiro == on)
        return;
    m_qtdPrimeiro = on;
    // The quantity field belongs to this mode only, so a leftover number must not come back when
    // the mode is next switched on.
    if (!on)
        setTextoQuantidade(QStringLiteral("1"));
    emit qtdPrimeiroChanged();
    emit estadoChanged();
    focarConformeModo();
}

void ProductSearchViewModel::setAbreDialogo(bool on)
{
    if (m_abreDialogo == on)
        return;
    m_abreDialogo = on;
    emit abreDialogoChanged();
}

void ProductSearchViewModel::setTextoBusca(const QString& texto)
{
    if (m_texto == texto)
        return;
    // Earlier results stay in the list until the next search or reset replaces them;
    // resultadosDoTextoAtual tells whether they still match.
    m_texto = texto;
    emit textoBuscaChanged();
    emit estadoChanged();
    emit buscandoChanged();
    (*m_espera)();
}

void ProductSearchViewModel::setTextoQuantidade(const QString& texto)
{
    if (m_textoQtd == texto)
        return;
    m_textoQtd = texto;
    emit textoQuantidadeChanged();
    emit estadoChanged();
}

bool ProductSearchViewModel::resultadosDoTextoAtual() const
{
    // The blank test matters after a reset, when both texts are empty and would compare as equal.
    return !normal(m_texto).isEmpty() && normal(m_resultadosDe) == normal(m_texto);
}

bool ProductSearchViewModel::dicaVisivel() const
{
    // Matches the condition under which enter adds at once, so the hint promises only what Enter
    // will do.
    return !m_texto.isEmpty() && m_resultados.count() == 1 && resultadosDoTextoAtual();
}

QString ProductSearchViewModel::dica() const
{
    QString texto = QStringLiteral("✓ 1 produto encontrado — pressione Enter para adicionar");
    if (m_qtdPrimeiro)
        texto += QStringLiteral(" (qtd: ") + m_textoQtd + QLatin1Char(')');
    return texto;
}

QString ProductSearchViewModel::estado() const
{
    if (m_texto.isEmpty())
        return QStringLiteral("vazio");
    // With no results and a search still running, the state falls through to "lista", so "nenhum"
    // does not flash up before the answer.
    if (m_resultados.count() == 0 && !buscando())
        return mensagemFalha().isEmpty() ? QStringLiteral("nenhum") : QStringLiteral("falha");
    return QStringLiteral("lista");
}

QString ProductSearchViewModel::mensagemNenhum() const
{
    return QStringLiteral("Nenhum produto encontrado para \"") + m_texto + QLatin1Char('"');
}

QString ProductSearchViewModel::mensagemFalha() const
{
    // An error is tied to the text that caused it and disappears as soon as another text is typed.
    return resultadosDoTextoAtual() ? m_falha : QString();
}

QString ProductSearchViewModel::placeholder() const
{
    return m_qtdPrimeiro ? QStringLiteral("Código de barras (Enter = adicionar)")
                         : QStringLiteral("Nome do produto ou código de barras (Enter = adicionar)...");
}

QString ProductSearchViewModel::convite() const
{
    return m_qtdPrimeiro ? QStringLiteral("Digite a quantidade e depois leia/digite o código do produto")
                         : QStringLiteral("Digite o nome ou código de barras para buscar");
}

double ProductSearchViewModel::quantidade() const
{
    // Outside quantity-first mode the typed quantity is ignored and "1" is used.
    return quantidadeDaBusca(m_qtdPrimeiro ? m_textoQtd : QStringLiteral("1"));
}

void ProductSearchViewModel::mostrar()
{
    focarConformeModo();
}

void ProductSearchViewModel::focarConformeModo()
{
    if (m_qtdPrimeiro)
        emit focarQuantidade();
    else
        emit focarBusca();
}

void ProductSearchViewModel::buscaAgendada()
{
    // A blank field empties the list instead of searching for everything.
    if (normal(m_texto).isEmpty()) {
        esquecerBuscas();
        setResultados({}, QString());
        return;
    }
    buscar(m_texto, false);
}

void ProductSearchViewModel::enter()
{
    if (normal(m_texto).isEmpty())
        return;
    if (m_resultados.count() == 1 && resultadosDoTextoAtual()) {
        adicionarEResetar(m_resultados.produtos().constFirst());
        return;
    }
    // Enter does not wait for the typing pause; the search it starts is the one that counts.
    m_espera->cancel();
    buscar(normal(m_texto), true);
}

void ProductSearchViewModel::enterQuantidade()
{
    emit focarBusca();
}

void ProductSearchViewModel::tocarResultado(int row)
{
    if (row < 0 || row >= m_resultados.count())
        return;
    // Copied out, because setResultados below replaces the list the product lives in.
    const client::Produto produto = m_resultados.produtos().at(row);
    if (m_abreDialogo) {
        esquecerBuscas();
        m_espera->cancel();
        if (!m_texto.isEmpty()) {
            // Cleared directly rather than through setTextoBusca, which would arm the debounce
            // that was just cancelled.
            m_texto.clear();
            emit textoBuscaChanged();
        }
        setResultados({}, QString());
        emit produtoTocado(QVariant::fromValue(produto));
        return;
    }
    adicionarEResetar(produto);
}

void ProductSearchViewModel::limpar()
{
    esquecerBuscas();
    m_espera->cancel();
    if (!m_texto.isEmpty()) {
        m_texto.clear();
        emit textoBuscaChanged();
    }
    setResultados({}, QString());
    emit focarBusca();
}

void ProductSearchViewModel::esquecerBuscas()
{
    // Answers still on their way belong to texts that are gone: they will be dropped.
    ++m_seq;
    emit buscandoChanged();
    emit estadoChanged();
}

void ProductSearchViewModel::setResultados(QList<client::Produto> produtos, const QString& doTexto, QString falha)
{
    // The text and error are stored before the products, because setProdutos can emit
    // countChanged, which makes the view re-read the state at once.
    m_resultadosDe = doTexto;
    m_falha = std::move(falha);
    m_resultados.setProdutos(std::move(produtos));
    emit estadoChanged();
}

void ProductSearchViewModel::adicionarEResetar(const client::Produto& produto)
{
    // Read before the quantity text goes back to "1" further down.
    const double qtde = quantidade();
    esquecerBuscas();
    m_espera->cancel();
    if (!m_texto.isEmpty()) {
        m_texto.clear();
        emit textoBuscaChanged();
    }
    setResultados({}, QString());
    emit adicionar(QVariant::fromValue(produto), qtde);
    // In quantity-first mode the next item starts again at the quantity field; otherwise the
    // cursor returns to the search field.
    if (m_qtdPrimeiro) {
        setTextoQuantidade(QStringLiteral("1"));
        emit focarQuantidade();
    } else {
        emit focarBusca();
    }
}

// The term is taken by value so that the coroutine keeps its own copy while it is suspended.
QCoro::Task<> ProductSearchViewModel::buscar(QString termo, bool porEnter)
{
    // The view-model may be destroyed during the wait, so no member may be touched after co_await
    // until this has been tested.
    QPointer<ProductSearchViewModel> self(this);
    const quint64 seq = ++m_seq;
    m_pendentes.insert(seq);
    emit buscandoChanged();
    emit estadoChanged();

    QList<client::Produto> achados;
    QString falha;
    // Without a searcher the answer is an empty list with no error, which shows as nothing found.
    if (m_buscador) {
        try {
            achados = co_await m_buscador(termo);
        } catch (const client::HostError& e) {
            // A failed search is not "nothing found": the cashier would take the code for unregistered.
            falha = e.text().isEmpty() ? kFalhaBuscaProdutos : e.text();
        } catch (const std::exception& e) {
            falha = QString::fromUtf8(e.what());
            if (falha.isEmpty())
                falha = kFalhaBuscaProdutos;
        }
    }
    if (!self)
        co_return;
    m_pendentes.remove(seq);
    // An answer belongs to the text it was asked for, and never replaces a newer answer.
    const bool valida = seq > m_aplicada && !normal(m_texto).isEmpty() && normal(termo) == normal(m_texto);
    if (valida) {
        m_aplicada = seq;
        setResultados(std::move(achados), m_texto, std::move(falha));
        // Only a search started by Enter adds its single hit; one started by typing just lists it,
        // so a pause in typing cannot add a product.
        if (porEnter && m_resultados.count() == 1) {
            adicionarEResetar(m_resultados.produtos().constFirst());
            co_return;
        }
    }
    // Also reached by dropped answers, since the set of pending searches has changed for them too.
    emit buscandoChanged();
    emit estadoChanged();
}

} // namespace tarvio::screens

#include "moc_ProductSearchViewModel.cpp"
