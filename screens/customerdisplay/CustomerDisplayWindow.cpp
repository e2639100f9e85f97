#include "screens/customerdisplay/CustomerDisplayWindow.h"

#include "screens/customerdisplay/CustomerDisplaySetting.h"
#include "screens/customerdisplay/CustomerDisplayViewModel.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/shell/AppContext.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace tarvio::screens {

CustomerDisplayWindow::CustomerDisplayWindow(AppContext& context, QQmlEngine& engine, client::Timing* timing,
                                             QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_engine(engine)
    , m_vm(std::make_unique<CustomerDisplayViewModel>(timing))
{
    QQmlEngine::setObjectOwnership(m_vm.get(), QQmlEngine::CppOwnership);
    m_vm->setContext(&context);
    connect(&CustomerFeed::of(context), &CustomerFeed::telaEscolhidaChanged, this, &CustomerDisplayWindow::reavaliar);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &CustomerDisplayWindow::reavaliar);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CustomerDisplayWindow::aoRemoverTela);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &CustomerDisplayWindow::aoMudarFoco);
    reavaliar();
}

CustomerDisplayWindow::~CustomerDisplayWindow()
{
    fechar();
}

void CustomerDisplayWindow::reavaliar()
{
    QScreen* escolhida = telaIdentificada(telaClienteEscolhida(m_context.settings()));
    m_falha.clear();
    if (!escolhida) {
        fechar();
        return;
    }
    // A full-screen window over the cashier's own window would hide the whole terminal from the cashier.
    if (telaDoCaixa(*escolhida, m_janela)) {
        fechar();
        m_falha = kTelaDoCaixa;
        return;
    }
    if (m_janela && m_tela == escolhida)
        return;
    fechar();
    abrir(*escolhida);
}

void CustomerDisplayWindow::abrir(QScreen& tela)
{
    QQmlComponent componente(&m_engine, QUrl(kQml));
    std::unique_ptr<QObject> objeto(componente.createWithInitialProperties(
        {{QStringLiteral("vm"), QVariant::fromValue(m_vm.get())}}, m_engine.rootContext()));
    auto* janela = qobject_cast<QQuickWindow*>(objeto.get());
    if (!janela) {
        m_falha = componente.errorString();
        qWarning("Tela do cliente não pôde ser criada: %s", qPrintable(m_falha));
        return;
    }
    objeto.release();
    m_falha.clear();
    m_focoAnterior = QGuiApplication::focusWindow();
    // Only a mirror: no frame, no focus, every touch and click goes through it.
    janela->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                     | Qt::WindowTransparentForInput);
    janela->setScreen(&tela);
    janela->setGeometry(tela.geometry());
    m_tela = &tela;
    m_janela = janela;
    // Not showFullScreen() nor setVisibility(): both also ask for the focus.
    janela->setWindowStates(Qt::WindowFullScreen);
    janela->setVisible(true);
    emit janelaChanged();
}

void CustomerDisplayWindow::fechar()
{
    m_tela = nullptr;
    if (!m_janela)
        return;
    QQuickWindow* janela = m_janela;
    m_janela = nullptr;
    janela->hide();
    // At once, never later: its bindings must not outlive the view-model they read.
    delete janela;
    emit janelaChanged();
}

void CustomerDisplayWindow::aoRemoverTela(QScreen* tela)
{
    // Its screen is gone: the window goes too, and the choice stays for when the screen is back.
    if (m_janela && (tela == m_tela || m_tela.isNull()))
        fechar();
}

void CustomerDisplayWindow::aoMudarFoco(QWindow* foco)
{
    // Some platforms activate every window they show, whatever its flags: the cashier's window takes
    // the focus back.
    if (!m_janela || foco != m_janela)
        return;
    QWindow* devolver = m_focoAnterior;
    if (!devolver || devolver == m_janela)
        for (QWindow* outra : QGuiApplication::topLevelWindows())
            if (outra != m_janela && outra->isVisible() && !(outra->flags() & Qt::WindowDoesNotAcceptFocus)) {
                devolver = outra;
                break;
            }
    if (devolver && devolver != m_janela)
        devolver->requestActivate();
}

} // namespace tarvio::screens

#include "moc_CustomerDisplayWindow.cpp"
