#include "screens/customerdisplay/CustomerDisplaySetting.h"

#include "client/SettingsStore.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/shell/AppContext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace tarvio::screens {

QString telaClienteEscolhida(const client::SettingsStore& settings)
{
    return settings.value(kChaveTelaCliente).value_or(QString()).trimmed();
}

bool gravarTelaCliente(client::SettingsStore& settings, const QString& nome)
{
    const QString texto = nome.trimmed();
    if (texto.isEmpty())
        return settings.remove(kChaveTelaCliente);
    return settings.setValue(kChaveTelaCliente, texto);
}

QString rotuloTela(const QScreen& tela)
{
    const QSize tamanho = tela.size();
    return QStringLiteral("%1 — %2 × %3").arg(tela.name()).arg(tamanho.width()).arg(tamanho.height());
}

CustomerDisplaySetting::CustomerDisplaySetting(QObject* parent)
    : QObject(parent)
{
    // A screen plugged in or out shows in the list at once.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &CustomerDisplaySetting::listar);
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
    m_escolhida = context ? telaClienteEscolhida(context->settings()) : QString();
    setErro({});
    listar();
    emit contextChanged();
}

void CustomerDisplaySetting::listar()
{
    QStringList valores{QString()};
    QStringList rotulos{kNenhuma};
    bool escolhidaListada = m_escolhida.isEmpty();
    for (QScreen* tela : QGuiApplication::screens()) {
        // A screen without a name could not be found again once stored.
        if (tela->name().isEmpty() || valores.contains(tela->name()))
            continue;
        valores << tela->name();
        rotulos << rotuloTela(*tela);
        escolhidaListada = escolhidaListada || tela->name() == m_escolhida;
    }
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
        emit opcoesChanged();
        return;
    }
    setErro({});
    m_escolhida = nome;
    listar();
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
