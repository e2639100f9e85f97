// The PIX QR code of the payment screen: the view-model that builds the static code for the amount
// being added with the PIX form, and the item that draws a QR symbol sharp at any size.
//
// QML: PixViewModel { ativo: vm.formaPix; textoValor: vm.textoValor }   (reads the station's PIX
//      receiver from the AppContext's settings when created)
//      PixQrCode { texto: pix.payload }
#pragma once

#include "printing/PrintConfig.h"

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvio::screens {

class PixViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The PIX form is the one selected on the payment screen.
    Q_PROPERTY(bool ativo READ ativo WRITE setAtivo NOTIFY mudou)
    // The amount field's text, read as the payment screen reads it.
    Q_PROPERTY(QString textoValor READ textoValor WRITE setTextoValor NOTIFY mudou)
    // A receiver is set up (key, name and city).
    Q_PROPERTY(bool configurado READ configurado NOTIFY mudou)
    // The code is shown: PIX selected, a receiver set up and an amount above zero.
    Q_PROPERTY(bool mostrar READ mostrar NOTIFY mudou)
    Q_PROPERTY(QString payload READ payload NOTIFY mudou)
    Q_PROPERTY(QString chave READ chave NOTIFY mudou)
    // "R$ 37,50".
    Q_PROPERTY(QString valorTexto READ valorTexto NOTIFY mudou)

public:
    explicit PixViewModel(QObject* parent = nullptr);
    PixViewModel(printing::PixConfig cfg, QObject* parent = nullptr);

    void setConfig(printing::PixConfig cfg);
    [[nodiscard]] bool ativo() const { return m_ativo; }
    void setAtivo(bool ativo);
    [[nodiscard]] QString textoValor() const { return m_textoValor; }
    void setTextoValor(const QString& texto);
    [[nodiscard]] bool configurado() const { return m_cfg.ativo(); }
    [[nodiscard]] bool mostrar() const;
    [[nodiscard]] QString payload() const;
    [[nodiscard]] QString chave() const { return m_cfg.chave().trimmed(); }
    [[nodiscard]] QString valorTexto() const;
    // The amount read from the field, or 0 when it holds none.
    [[nodiscard]] double valor() const;

Q_SIGNALS:
    void mudou();

private:
    printing::PixConfig m_cfg;
    bool m_ativo = false;
    QString m_textoValor;
};

class PixQrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString texto READ texto WRITE setTexto NOTIFY textoChanged)
    // Modules across, quiet zone included (0 without a symbol).
    Q_PROPERTY(int modulos READ modulos NOTIFY textoChanged)

public:
    explicit PixQrCode(QQuickItem* parent = nullptr);
    [[nodiscard]] QString texto() const { return m_texto; }
    void setTexto(const QString& texto);
    [[nodiscard]] int modulos() const { return m_qr.width(); }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textoChanged();

private:
    QString m_texto;
    QImage m_qr;
};

} // namespace tarvio::screens
