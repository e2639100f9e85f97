// Telling a keyboard-wedge reader from a person.
#include "screens/scan/ScanBurst.h"

namespace tarvio::screens {

namespace {

// A key that types one visible character. Control characters (Ctrl+letter on some platforms, Tab,
// Backspace, Escape) are keys like Shift or the arrows.
bool umCaractere(const QString& texto)
{
    return texto.size() == 1 && texto.at(0).isPrint();
}

} // namespace

void ScanBurst::reset()
{
    m_buffer.clear();
    m_rajada = false;
}

void ScanBurst::expirar(qint64 ms)
{
    if (m_buffer.isEmpty() || !m_ultimoCaractere)
        return;
    // A clock that went backwards (events from another source) also ends the burst.
    if (ms < *m_ultimoCaractere || ms - *m_ultimoCaractere >= kIdleResetMs)
        reset();
}

ScanBurst::Decisao ScanBurst::pressionada(int key, const QString& texto, Qt::KeyboardModifiers mods, qint64 ms)
{
    expirar(ms);
    Decisao d;

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_rajada && m_buffer.size() >= kMinCodeLength) {
            d.consumida = true;
            d.codigo = m_buffer;
        }
        reset();
        return d;
    }

    if (!umCaractere(texto)) {
        // Shift inside a burst keeps it; a shortcut chord ends it. The key always passes on.
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            reset();
        return d;
    }

    const qint64 gap = (m_ultimoCaractere && ms >= *m_ultimoCaractere) ? ms - *m_ultimoCaractere
                                                                        : std::numeric_limits<qint64>::max();
    m_ultimoCaractere = ms;
    if (m_buffer.isEmpty()) {
        m_buffer = texto;
        m_rajada = false;
    } else if (gap < kBurstGapMs) {
        m_buffer += texto;
        m_rajada = true;
    } else {
        m_buffer = texto;
        m_rajada = false;
    }
    d.consumida = m_rajada;
    return d;
}

} // namespace tarvio::screens
