// What the sale screens tell the customer display beyond the session store: the PIX payment being set
// up on the payment screen, the sale just finalised, and a new choice of screen for the display.
// One per AppContext, kept as its child: screens and the display find it with CustomerFeed::of(context).
#pragma once

#include <QObject>
#include <QString>

namespace tarvio::screens {

class CustomerFeed : public QObject {
    Q_OBJECT

public:
    // The feed of `context` (made on first use, owned by it).
    [[nodiscard]] static CustomerFeed& of(QObject& context);

    [[nodiscard]] bool pixAtivo() const { return m_pixAtivo; }
    // The payment screen's amount field while PIX is the chosen form.
    [[nodiscard]] QString pixTextoValor() const { return m_pixTextoValor; }
    // The payment screen's PIX form chosen or not, with its amount field.
    void setPix(bool ativo, const QString& textoValor);
    // A sale was finalised on the server: its total, what was paid and the change.
    void vendaConcluida(double total, double pago, double troco);
    // The station's screen for the display was chosen anew.
    void avisarTelaEscolhida();

Q_SIGNALS:
    void pixChanged();
    void concluida(double total, double pago, double troco);
    void telaEscolhidaChanged();

private:
    explicit CustomerFeed(QObject* parent);

    bool m_pixAtivo = false;
    QString m_pixTextoValor;
};

} // namespace tarvio::screens
