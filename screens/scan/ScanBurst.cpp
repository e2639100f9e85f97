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

bool editaOuMove(int key, const QString& texto)
{
    if (texto.size() == 1 && !texto.at(0).isPrint())
        return true; // Backspace, Tab, Escape, Delete
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

QList<ScanBurst::Tecla> ScanBurst::reset()
{
    m_buffer.clear();
    m_rajada = false;
    QList<Tecla> devolver;
    devolver.swap(m_retidas);
    return devolver;
}

std::optional<qint64> ScanBurst::prazo() const
{
    if (m_retidas.isEmpty() || !m_ultimoCaractere)
        return std::nullopt;
    // A burst can still end in a scan until its idle reset. A guarded field's lone first key cannot
    // once the burst gap has passed: the next key would start a new buffer anyway.
    return *m_ultimoCaractere + (m_rajada ? kIdleResetMs : kBurstGapMs);
}

QList<ScanBurst::Tecla> ScanBurst::passou(qint64 ms)
{
    if (m_buffer.isEmpty() || !m_ultimoCaractere)
        return {};
    // A clock that went backwards (events from another source) also ends the burst.
    if (ms < *m_ultimoCaractere || ms - *m_ultimoCaractere >= kIdleResetMs)
        return encerrar();
    const std::optional<qint64> limite = prazo();
    if (limite && ms >= *limite)
        return encerrar();
    return {};
}

QList<ScanBurst::Tecla> ScanBurst::encerrar()
{
    const bool leitor = m_guardado && m_buffer.size() >= kMinCodeLength && ritmoDeLeitor();
    QList<Tecla> devolver = reset();
    if (leitor)
        devolver.clear();
    return devolver;
}

bool ScanBurst::ritmoDeLeitor() const
{
    // The average gap must be under half the burst gap: readers send a key every 5 to 20 ms, while
    // a person typing "feijao" with pairs at 45-55 ms, or anything at a steady 50 ms, stays above it.
    const qint64 gaps = m_buffer.size() - 1;
    return m_ultimoCaractere && gaps > 0 && (*m_ultimoCaractere - m_inicio) * 2 < kBurstGapMs * gaps;
}

ScanBurst::Decisao ScanBurst::pressionada(int key, const QString& texto, Qt::KeyboardModifiers mods, qint64 ms,
                                          bool guardado, QObject* alvo)
{
    Decisao d;
    d.devolver = passou(ms);

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_rajada && m_buffer.size() >= kMinCodeLength && ritmoDeLeitor()) {
            d.consumida = true;
            d.codigo = m_buffer;
            m_retidas.clear(); // they are the code
        }
        d.devolver += reset();
        return d;
    }

    // A chord with Ctrl, Alt or Meta is a shortcut, never part of a code, even when the platform gives
    // it a printable text (Alt+letter does on some): it ends the burst, and the key passes on.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        d.devolver += encerrar();
        return d;
    }
    if (!umCaractere(texto)) {
        // A key that edits or moves (Backspace, Tab, Escape, the arrows) is no part of a code, and it must
        // act after the keys typed before it: the burst ends and gives them back first. Shift and the
        // function keys keep a burst. The key passes on.
        if (editaOuMove(key, texto))
            d.devolver += encerrar();
        return d;
    }

    const bool continua = !m_buffer.isEmpty() && m_ultimoCaractere && ms >= *m_ultimoCaractere
                          && ms - *m_ultimoCaractere < kBurstGapMs;
    m_ultimoCaractere = ms;
    if (continua) {
        m_buffer += texto;
        m_rajada = true;
        m_retidas.append({key, texto, mods, alvo});
        d.consumida = true;
        return d;
    }
    // A new buffer; an earlier one that never became a scan gives back what it held first.
    d.devolver += encerrar();
    m_buffer = texto;
    m_inicio = ms;
    m_guardado = guardado;
    if (guardado) {
        m_retidas.append({key, texto, mods, alvo});
        d.consumida = true;
    }
    return d;
}

} // namespace tarvio::screens
