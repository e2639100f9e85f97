/*
 * Lets the operator pick the screen for the customer display and stores the pick. Free functions
 * turn a screen into a text identifier, find it again from that text, and read or write it in the
 * settings. The class offers the choices as two parallel lists, values and labels, which listar
 * rebuilds when a screen comes or goes or the choice changes. escolher takes an index into them,
 * writes the setting first, and only after that succeeds updates its state and tells CustomerFeed.
 */
#include "screens/customerdisplay/CustomerDisplaySetting.h"

#include "client/SettingsStore.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/shell/AppContext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <QWindow>

namespace tarvio::screens {

QString telaClienteEscolhida(const client::SettingsStore& settings)
{
    return settings.value(kChaveTelaCliente).value_or(QString()).trimmed();
}

bool gravarTelaCliente(client::SettingsStore& settings, const QString& nome)
{
    const QString texto = nome.trimmed();
    // No choice is stored as a missing key, which telaClienteEscolhida reads back as an empty
    // text.
    if (texto.isEmpty())
        return settings.remove(kChaveTelaCliente);
    return settings.setValue(kChaveTelaCliente, texto);
}

QString identificadorTela(const QScreen& tela)
{
    const QString nome = tela.name();
    if (nome.isEmpty())
        return {};
    // The number is added only when a name repeats, so the whole list is counted first. Two
    // screens named "HDMI" become "HDMI #1" and "HDMI #2" in the order of screens(); a single one
    // stays "HDMI".
    int mesmoNome = 0;
    int posicao = 0;
    for (QScreen* outra : QGuiApplication::screens())
        if (outra->name() == nome) {
            ++mesmoNome;
            if (outra == &tela)
                posicao = mesmoNome;
        }
    return mesmoNome > 1 ? QStringLiteral("%1 #%2").arg(nome).arg(posicao) : nome;
}

QScreen* telaIdentificada(const QString& identificador)
{
    if (identificador.isEmpty())
        return nullptr;
    // Builds each identifier afresh instead of taking "#2" apart, so the match follows
    // identificadorTela whatever its format.
    for (QScreen* tela : QGuiApplication::screens())
        if (identificadorTela(*tela) == identificador)
            return tela;
    return nullptr;
}

bool telaDoCaixa(const QScreen& tela, const QWindow* exceto)
{
    // Counts only visible plain windows that accept focus; dialogs, popups and the window passed
    // as exceto do not make it the till's screen.
    for (QWindow* janela : QGuiApplication::topLevelWindows())
        if (janela != exceto && janela->type() == Qt::Window && janela->isVisible()
            && !(janela->flags() & Qt::WindowDoesNotAcceptFocus) && janela->screen() == &tela)
            return true;
    return false;
}

QString rotuloTela(const QScreen& tela)
{
    const QSize tamanho = tela.size();
    return QStringLiteral("%1 — %2 × %3").arg(identificadorTela(tela)).arg(tamanho.width()).arg(tamanho.height());
}

CustomerDisplaySetting::CustomerDisplaySetting(QObject* parent)
    : QObject(parent)
{
    // A screen plugged in or out shows in the list at once.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &CustomerDisplaySetting::listar);
    // Queued, so the list is rebuilt from the event loop once the code reporting the removal has
    // returned.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CustomerDisplaySetting::listar, Qt::QueuedConnection);
    listar();
}

AppContext* CustomerDisplaySetting::context() const
{
    return m_context;
}

void CustomerDisplaySetting::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    // Must precede listar, which adds a row for a choice that is not connected.
    m_escolhida = context ? telaClienteEscolhida(context->settings()) : QString();
    setErro({});
    listar();
    emit contextChanged();
}

void CustomerDisplaySetting::listar()
{
    // Row 0 is "none", with an empty value, so an empty m_escolhida gives index 0.
    QStringList valores{QString()};
    QStringList rotulos{kNenhuma};
    bool escolhidaListada = m_escolhida.isEmpty();
    for (QScreen* tela : QGuiApplication::screens()) {
        // A screen without a name could not be found again once stored.
        const QString id = identificadorTela(*tela);
        if (id.isEmpty() || valores.contains(id))
            continue;
        valores << id;
        rotulos << rotuloTela(*tela);
        escolhidaListada = escolhidaListada || id == m_escolhida;
    }
    // A chosen screen that is unplugged keeps a last row of its own, so indice still finds it and
    // the choice is not lost.
    if (!escolhidaListada) {
        valores << m_escolhida;
        rotulos << kDesconectada.arg(m_escolhida);
    }
    if (valores == m_valores && rotulos == m_rotulos)
        return;
    m_valores = valores;
    m_rotulos = rotulos;
    emit opcoesChanged();
}

QVariantList CustomerDisplaySetting::opcoes() const
{
    QVariantList out;
    for (qsizetype i = 0; i < m_valores.size(); ++i)
        out << QVariantMap{{QStringLiteral("value"), m_valores.at(i)}, {QStringLiteral("label"), m_rotulos.at(i)}};
    return out;
}

int CustomerDisplaySetting::indice() const
{
    return int(m_valores.indexOf(m_escolhida));
}

void CustomerDisplaySetting::escolher(int indice)
{
    if (!m_context || indice < 0 || indice >= m_valores.size())
        return;
    const QString nome = m_valores.at(indice);
    if (nome == m_escolhida)
        return;
    if (!gravarTelaCliente(m_context->settings(), nome)) {
        // The stored choice stays as it was, and so does the list.
        setErro(kGravacaoFalhou);
        // Nothing changed, but a view following this signal reads indice again and drops the row
        // just picked.
        emit opcoesChanged();
        return;
    }
    m_escolhida = nome;
    const QScreen* tela = telaIdentificada(nome);
    // The till's screen is accepted with a warning, not refused. For "none" or an unplugged screen
    // tela is null and the error is cleared.
    setErro(tela && telaDoCaixa(*tela) ? kTelaDoCaixa : QString());
    listar();
    // listar emits only when the lists differ; usually just the index has moved, so the signal is
    // sent here as well.
    emit opcoesChanged();
    CustomerFeed::of(*m_context).avisarTelaEscolhida();
}

void CustomerDisplaySetting::setErro(const QString& erro)
{
    if (erro == m_erro)
        return;
    m_erro = erro;
    emit erroChanged();
}

} // namespace tarvio::screens

#include "moc_CustomerDisplaySetting.cpp"
