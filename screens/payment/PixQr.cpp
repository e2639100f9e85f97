// The PIX QR code of the payment screen.
#include "screens/payment/PixQr.h"

#include "printing/Pix.h"
#include "screens/common/Formats.h"
#include "screens/common/SettingsText.h"
#include "screens/payment/PaymentRules.h"
#include "screens/shell/AppContext.h"

#include <QPainter>

#include <cmath>

namespace tarvio::screens {

PixViewModel::PixViewModel(QObject* parent)
    : QObject(parent)
{
    // The receiver as stored when the payment screen is shown; the configuration screen's changes
    // apply the next time it is.
    if (AppContext* app = AppContext::current()) {
        const SettingsText texto(app->settings());
        m_cfg = printing::carregarPixConfig(texto);
    }
}

PixViewModel::PixViewModel(printing::PixConfig cfg, QObject* parent)
    : QObject(parent)
    , m_cfg(std::move(cfg))
{
}

void PixViewModel::setConfig(printing::PixConfig cfg)
{
    if (cfg == m_cfg)
        return;
    m_cfg = std::move(cfg);
    emit mudou();
}

void PixViewModel::setAtivo(bool ativo)
{
    if (m_ativo == ativo)
        return;
    m_ativo = ativo;
    emit mudou();
}

void PixViewModel::setTextoValor(const QString& texto)
{
    if (m_textoValor == texto)
        return;
    m_textoValor = texto;
    emit mudou();
}

double PixViewModel::valor() const
{
    const auto v = lerValor(m_textoValor);
    // The code carries whole centavos, as the payment entry will.
    return v && *v > 0 ? std::round(*v * 100.0) / 100.0 : 0.0;
}

bool PixViewModel::mostrar() const
{
    return m_ativo && valor() > 0 && !payload().isEmpty();
}

QString PixViewModel::payload() const
{
    if (!m_ativo || valor() <= 0)
        return {};
    return printing::pixPayload(m_cfg, valor());
}

QString PixViewModel::valorTexto() const
{
    return formatMoney(valor());
}

PixQrCode::PixQrCode(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void PixQrCode::setTexto(const QString& texto)
{
    if (m_texto == texto)
        return;
    m_texto = texto;
    m_qr = printing::qrCodeImage(texto);
    emit textoChanged();
    update();
}

void PixQrCode::paint(QPainter* painter)
{
    const qreal lado = std::min(width(), height());
    painter->fillRect(QRectF((width() - lado) / 2, (height() - lado) / 2, lado, lado), Qt::white);
    if (m_qr.isNull())
        return;
    // The symbol fills the square: on a 320 px column whole pixels per module would leave a third of
    // it white, and a phone reads modules a pixel apart in width as well as equal ones.
    const QRectF alvo((width() - lado) / 2, (height() - lado) / 2, lado, lado);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(alvo, m_qr);
}

} // namespace tarvio::screens

#include "moc_PixQr.cpp"
