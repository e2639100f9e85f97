// The customer and seller pickers.
#include "screens/pickers/PickerViewModels.h"

#include "client/DataLoaders.h"
#include "client/HostBridge.h"
#include "client/ServerClient.h"
#include "screens/shell/AppContext.h"

#include <QPointer>

namespace tarvio::screens {

namespace {
// Runs the searches behind the two pickers and reports the chosen row. Typing passes through
// setTexto to a pause; when it ends, esperaTerminou lets the subclass decide, and buscar awaits
// the query that consultaDe built from the context. m_seq ties an answer to its search: a new
// search or esquecerBuscas raises it, so an older answer finds a mismatch and changes nothing. A
// lock set with setBloqueio drops the pending pause and search, and no choice is reported while it
// lasts.
const QString kFalhaBuscaSeletor = QStringLiteral("Erro ao buscar");
} // namespace

QCoro::Task<QList<client::Funcionario>> buscarFuncionarios(client::ServerClient& client, QString termo)
{
    const QString padrao = QStringLiteral("Erro ao buscar funcionários");
    client::CommandResponse resposta;
    try {
        resposta = co_await client.buscarFuncionarios(std::move(termo));
    } catch (const client::HostError& e) {
        throw client::HostError(e.text().isEmpty() ? padrao : e.text());
    }
    // A refused reply becomes the same exception as a failed request, so buscar handles both in
    // one catch.
    if (!resposta.ok())
        throw client::HostError(resposta.messageOr(padrao));
    co_return client::listFrom<client::Funcionario>(resposta.data, "funcionarios");
}

// ---- PickerSearchBase ----

PickerSearchBase::PickerSearchBase(int esperaMs, QObject* parent)
    : QObject(parent), m_esperaMs(esperaMs),
      m_espera(std::make_unique<Debounce<>>(esperaMs, [this] { esperaTerminou(); }))
{
    // mostrarNenhum can depend on these three and notifies through estadoChanged, so a change in
    // one must raise that signal too. setFalha emits it directly.
    connect(this, &PickerSearchBase::resultadosChanged, this, &PickerSearchBase::estadoChanged);
    connect(this, &PickerSearchBase::buscandoChanged, this, &PickerSearchBase::estadoChanged);
    connect(this, &PickerSearchBase::textoChanged, this, &PickerSearchBase::estadoChanged);
}

AppContext* PickerSearchBase::context() const
{
    return m_context;
}

void PickerSearchBase::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    if (context)
        setConsulta(consultaDe(*context));
    emit contextChanged();
}

void PickerSearchBase::setScheduler(DebounceScheduler scheduler)
{
    m_espera = std::make_unique<Debounce<>>(m_esperaMs, [this] { esperaTerminou(); }, std::move(scheduler));
}

void PickerSearchBase::setTexto(const QString& texto)
{
    if (m_texto == texto)
        return;
    m_texto = texto;
    emit textoChanged();
    agendar();
}

// Used on opening: the field changes and notifies, but no pause starts.
void PickerSearchBase::setTextoSemBusca(const QString& texto)
{
    if (m_texto == texto)
        return;
    m_texto = texto;
    emit textoChanged();
}

void PickerSearchBase::agendar()
{
    if (!bloqueado())
        (*m_espera)();
}

void PickerSearchBase::setBloqueio(const QString& bloqueio)
{
    if (m_bloqueio == bloqueio)
        return;
    m_bloqueio = bloqueio;
    // Both the pause and an answer under way are dropped, so neither can change the list once the
    // lock is set.
    if (bloqueado()) {
        cancelarEspera();
        esquecerBuscas();
    }
    emit bloqueioChanged();
}

void PickerSearchBase::setFalha(const QString& falha)
{
    if (m_falha == falha)
        return;
    m_falha = falha;
    emit estadoChanged();
}

void PickerSearchBase::cancelarEspera()
{
    m_espera->cancel();
}

void PickerSearchBase::setResultados(QVariantList resultados)
{
    m_resultados = std::move(resultados);
    emit resultadosChanged();
}

void PickerSearchBase::setBuscando(bool on)
{
    if (m_buscando == on)
        return;
    m_buscando = on;
    emit buscandoChanged();
}

void PickerSearchBase::esquecerBuscas()
{
    // A search still awaiting its answer now holds an old number and returns before its own
    // setBuscando(false), so the flag has to be cleared here.
    ++m_seq;
    setBuscando(false);
}

QCoro::Task<> PickerSearchBase::buscar(QString termo)
{
    // The picker can be destroyed while the search is suspended; after the wait, members are
    // reached only through this pointer, once checked.
    QPointer<PickerSearchBase> self(this);
    // If "ma" takes number 1 and "mar" number 2, and 1 answers last, it differs from m_seq and is
    // dropped.
    const quint64 seq = ++m_seq;
    setBuscando(true);
    QVariantList achados;
    QString falha;
    if (m_consulta) {
        try {
            achados = co_await m_consulta(termo);
        } catch (const client::HostError& e) {
            // A failure says so: "nothing found" is only for an answer.
            falha = e.text().isEmpty() ? kFalhaBuscaSeletor : e.text();
        } catch (const std::exception& e) {
            falha = QString::fromUtf8(e.what());
            if (falha.isEmpty())
                falha = kFalhaBuscaSeletor;
        }
    }
    // Only the newest search's answer is shown; an older one arriving late is dropped.
    if (!self || seq != self->m_seq)
        co_return;
    // The flag falls last: mostrarNenhum is false while buscando is true, so bindings do not read
    // an empty list as "nothing found" before the failure text and the rows are both in place.
    self->setFalha(falha);
    self->setResultados(std::move(achados));
    self->setBuscando(false);
}

// ---- CustomerPickerViewModel ----

CustomerPickerViewModel::CustomerPickerViewModel(QObject* parent) : PickerSearchBase(kEsperaMs, parent) {}

PickerSearchBase::Consulta CustomerPickerViewModel::consultaDe(AppContext& context) const
{
    QPointer<client::DataLoaders> guard(&context.loaders());
    return [guard](QString termo) -> QCoro::Task<QVariantList> {
        if (!guard)
            co_return QVariantList{};
        co_return client::toVariantList(co_await guard->buscarCliente(std::move(termo)));
    };
}

void CustomerPickerViewModel::setClienteAtual(const QVariant& cliente)
{
    if (m_clienteAtual == cliente)
        return;
    m_clienteAtual = cliente;
    emit clienteAtualChanged();
}

bool CustomerPickerViewModel::consumidorFinalMarcado() const
{
    return !m_clienteAtual.isValid() || m_clienteAtual.isNull() || !m_clienteAtual.canConvert<client::Cliente>();
}

bool CustomerPickerViewModel::marcado(qint64 cod) const
{
    // value<client::Cliente>() gives a default Cliente when none is held, and its code could match
    // cod, hence the check before it.
    return !consumidorFinalMarcado() && m_clienteAtual.value<client::Cliente>().cod == cod;
}

bool CustomerPickerViewModel::mostrarNenhum() const
{
    // An empty field has asked nothing, so its empty list is not reported as a search without
    // matches.
    return !texto().isEmpty() && resultados().isEmpty() && !buscando() && falha().isEmpty();
}

void CustomerPickerViewModel::abrir()
{
    // The pause and the running search go first; otherwise one left from the last opening could
    // fill the list after it is emptied.
    cancelarEspera();
    esquecerBuscas();
    setTextoSemBusca(QString());
    setFalha(QString());
    setResultados({});
}

void CustomerPickerViewModel::esperaTerminou()
{
    if (texto().trimmed().isEmpty()) {
        esquecerBuscas();
        setFalha(QString());
        setResultados({});
        return;
    }
    buscar(texto());
}

void CustomerPickerViewModel::escolher(int row)
{
    if (bloqueado() || row < 0 || row >= resultados().size())
        return;
    emit escolhido(resultados().at(row));
}

void CustomerPickerViewModel::escolherConsumidorFinal()
{
    if (!bloqueado())
        emit escolhido(QVariant());
}

QString CustomerPickerViewModel::inicial(const QString& nome)
{
    // " maria" gives "M"; a blank name gives an empty string.
    const QString t = nome.trimmed();
    return t.isEmpty() ? QString() : t.left(1).toUpper();
}

// ---- SellerPickerViewModel ----

SellerPickerViewModel::SellerPickerViewModel(QObject* parent) : PickerSearchBase(kEsperaMs, parent) {}

PickerSearchBase::Consulta SellerPickerViewModel::consultaDe(AppContext& context) const
{
    QPointer<client::ServerClient> guard(&context.server());
    return [guard](QString termo) -> QCoro::Task<QVariantList> {
        if (!guard)
            co_return QVariantList{};
        co_return client::toVariantList(co_await buscarFuncionarios(*guard, std::move(termo)));
    };
}

void SellerPickerViewModel::setCodAtual(qint64 cod)
{
    if (m_codAtual == cod)
        return;
    m_codAtual = cod;
    emit codAtualChanged();
}

void SellerPickerViewModel::setNomeAtual(const QString& nome)
{
    if (m_nomeAtual == nome)
        return;
    m_nomeAtual = nome;
    emit codAtualChanged();
}

bool SellerPickerViewModel::mostrarNenhum() const
{
    return resultados().isEmpty() && !buscando() && falha().isEmpty();
}

void SellerPickerViewModel::abrir()
{
    setTextoSemBusca(QString());
    // Started directly, since setTexto would start nothing when the field is already empty.
    agendar();
}

void SellerPickerViewModel::esperaTerminou()
{
    // Unlike in the customer picker, an empty term is searched too, which is what fills the list
    // on opening.
    buscar(texto());
}

void SellerPickerViewModel::escolher(int row)
{
    if (bloqueado() || row < 0 || row >= resultados().size())
        return;
    emit escolhido(resultados().at(row));
}

} // namespace tarvio::screens

#include "moc_PickerViewModels.cpp"
