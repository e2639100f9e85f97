// A short pause after a cart line is removed.
#include "screens/cart/RemovalGuard.h"

#include <QElapsedTimer>

namespace tarvio::screens {

RemovalGuard::RemovalGuard(QObject* parent) : QObject(parent)
{
    auto relogio = std::make_shared<QElapsedTimer>();
    relogio->start();
    m_relogio = [relogio] { return relogio->elapsed(); };
}

bool RemovalGuard::permitir()
{
    const qint64 agora = m_relogio();
    if (m_ultima && agora >= *m_ultima && agora - *m_ultima < kPausaMs)
        return false;
    m_ultima = agora;
    return true;
}

} // namespace tarvio::screens

#include "moc_RemovalGuard.cpp"
