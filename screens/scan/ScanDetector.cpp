// Catches what a keyboard-wedge bar-code reader types into a window.
#include "screens/scan/ScanDetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickItem>

#include <algorithm>

namespace tarvio::screens {

namespace {

qint64 relogioMonotonico()
{
    static QElapsedTimer relogio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return relogio.elapsed();
}

bool marcado(const QQuickItem* item, const char* propriedade)
{
    for (; item; item = item->parentItem()) {
        const QVariant marca = item->property(propriedade);
        if (marca.isValid() && marca.toBool())
            return true;
    }
    return false;
}

} // namespace

// The filter sits on the application, not on the window: application filters run before any filter
// of the window itself (the sale screens' own key handling is one), whatever order they were made in.
ScanDetector::ScanDetector(QObject* parent)
    : QObject(parent), m_relogio(relogioMonotonico), m_agendador(qtDebounceScheduler())
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ScanDetector::~ScanDetector()
{
    cancelarPrazo();
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void ScanDetector::setRelogio(std::function<qint64()> relogio)
{
    m_relogio = std::move(relogio);
    m_ultimoTimestamp.reset();
}

void ScanDetector::setAgendador(DebounceScheduler agendador)
{
    cancelarPrazo();
    m_agendador = std::move(agendador);
}

void ScanDetector::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    // Keys held back belong to the window they were typed in.
    terminarRajada();
    m_window = window;
    emit windowChanged();
}

void ScanDetector::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    terminarRajada();
    m_enabled = on;
    emit enabledChanged();
}

bool ScanDetector::isento(const QQuickItem* item)
{
    return marcado(item, kPropriedadeIsenta);
}

bool ScanDetector::guardado(const QQuickItem* item)
{
    return marcado(item, kPropriedadeGuardada);
}

qint64 ScanDetector::tempoDaTecla(quint64 timestamp)
{
    const qint64 agora = m_relogio();
    if (m_ultimoTimestamp) {
        // Timestamps that do not advance say nothing about the gap (some platforms send 0 on every
        // key): our own clock measures it then, so a person's typing is never taken for a burst.
        const qint64 passo = timestamp > *m_ultimoTimestamp ? qint64(timestamp - *m_ultimoTimestamp)
                                                            : std::max<qint64>(0, agora - m_ultimoRelogio);
        m_tempo += passo;
    }
    m_ultimoTimestamp = timestamp;
    m_ultimoRelogio = agora;
    return m_tempo;
}

void ScanDetector::devolver(const QList<ScanBurst::Tecla>& teclas)
{
    if (teclas.isEmpty() || !m_window)
        return;
    QPointer<ScanDetector> self(this);
    QPointer<QQuickWindow> janela(m_window);
    m_devolvendo = true;
    for (const ScanBurst::Tecla& t : teclas) {
        // Through the window (and its key handling) when what had the keyboard still has it; straight
        // to that field when a tap moved the focus meanwhile.
        QPointer<QObject> destino = janela.data();
        if (t.alvo && t.alvo != janela->activeFocusItem())
            destino = t.alvo.data();
        QKeyEvent press(QEvent::KeyPress, t.key, t.mods, t.texto);
        QCoreApplication::sendEvent(destino, &press);
        QKeyEvent release(QEvent::KeyRelease, t.key, t.mods, t.texto);
        if (destino)
            QCoreApplication::sendEvent(destino, &release);
        if (!self)
            return; // a handler removed the detector
        if (!janela)
            break; // or closed the window
    }
    m_devolvendo = false;
}

void ScanDetector::cancelarPrazo()
{
    if (auto cancelar = std::exchange(m_cancelarPrazo, nullptr))
        cancelar();
}

void ScanDetector::agendarPrazo()
{
    cancelarPrazo();
    const std::optional<qint64> prazo = m_rajada.prazo();
    if (!prazo || !m_agendador)
        return;
    QPointer<ScanDetector> self(this);
    const qint64 quando = *prazo;
    m_cancelarPrazo = m_agendador(int(std::max<qint64>(0, quando - m_tempo)), [self, quando] {
        if (!self)
            return;
        self->m_cancelarPrazo = nullptr;
        self->devolver(self->m_rajada.passou(quando));
    });
}

void ScanDetector::terminarRajada()
{
    cancelarPrazo();
    devolver(m_rajada.reset());
}

bool ScanDetector::eventFilter(QObject* watched, QEvent* event)
{
    // Text composed by an input method (a dead key's "ã") goes to the field without a key press: the
    // keys held back before it reach the field first.
    if (event->type() == QEvent::InputMethod && !m_devolvendo && !m_rajada.retidas().isEmpty()) {
        terminarRajada();
        return false;
    }
    if (event->type() != QEvent::KeyPress || m_devolvendo || !m_enabled || !m_window || watched != m_window)
        return QObject::eventFilter(watched, event);
    if (isento(m_window->activeFocusItem()))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const qint64 ms = tempoDaTecla(key->timestamp());
    QQuickItem* foco = m_window->activeFocusItem();
    const ScanBurst::Decisao d = m_rajada.pressionada(key->key(), key->text(), key->modifiers(), ms, guardado(foco), foco);
    QPointer<ScanDetector> self(this);
    agendarPrazo();
    devolver(d.devolver);
    if (!self)
        return false;
    if (d.consumida)
        key->accept();
    // Reported last: a handler may switch the detector off or even destroy it.
    if (d.codigo)
        emit scan(*d.codigo);
    return d.consumida;
}

} // namespace tarvio::screens

#include "moc_ScanDetector.cpp"
