// What the screen facing the customer shows: it only mirrors the terminal's session, never acts on it.
//   livre     the store's name and "Caixa livre"
//   venda     the store's name, the sale's lines (the latest one added or changed highlighted), the total
//   pagamento the total, each payment, what is still missing or the change
//   pix       the PIX code for the amount on the payment screen and "Pague com PIX", filling the screen
//   obrigado  "Obrigado!" and the change, for a few seconds after the sale is finalised; then livre
//
// QML: CustomerDisplay { vm: <a CustomerDisplayViewModel given by C++> }
#pragma once

#include "client/Records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvio::client {
class SessionStore;
class Timing;
}

namespace tarvio::screens {

class AppContext;
class CustomerFeed;
class PixViewModel;

class CustomerDisplayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the terminal for its customer display")
    Q_PROPERTY(QString estado READ estado NOTIFY mudou)
    Q_PROPERTY(QString nomeLoja READ nomeLoja NOTIFY mudou)
    Q_PROPERTY(QString textoLivre READ textoLivre CONSTANT)
    // {nome, qtde, valor, destaque}: quantity and amount as texts.
    Q_PROPERTY(QVariantList linhas READ linhas NOTIFY mudou)
    // The highlighted line's position, or -1.
    Q_PROPERTY(int indiceDestaque READ indiceDestaque NOTIFY mudou)
    Q_PROPERTY(QString total READ total NOTIFY mudou)
    // {nome, valor} of each payment entered.
    Q_PROPERTY(QVariantList pagamentos READ pagamentos NOTIFY mudou)
    Q_PROPERTY(QString pago READ pago NOTIFY mudou)
    Q_PROPERTY(QString restante READ restante NOTIFY mudou)
    Q_PROPERTY(bool temRestante READ temRestante NOTIFY mudou)
    Q_PROPERTY(QString troco READ troco NOTIFY mudou)
    Q_PROPERTY(bool temTroco READ temTroco NOTIFY mudou)
    Q_PROPERTY(QString textoPix READ textoPix CONSTANT)
    Q_PROPERTY(QString pixPayload READ pixPayload NOTIFY mudou)
    Q_PROPERTY(QString pixValor READ pixValor NOTIFY mudou)
    Q_PROPERTY(QString textoObrigado READ textoObrigado CONSTANT)

public:
    static inline const QString kLivre = QStringLiteral("livre");
    static inline const QString kVenda = QStringLiteral("venda");
    static inline const QString kPagamento = QStringLiteral("pagamento");
    static inline const QString kPix = QStringLiteral("pix");
    static inline const QString kObrigado = QStringLiteral("obrigado");
    // How long "Obrigado!" stays after a sale.
    static constexpr std::chrono::milliseconds kTempoObrigado{6000};

    // `timing` null: real timers. The context must outlive this object, or be cleared first.
    explicit CustomerDisplayViewModel(client::Timing* timing = nullptr, QObject* parent = nullptr);
    ~CustomerDisplayViewModel() override;

    void setContext(AppContext* context);

    [[nodiscard]] QString estado() const;
    [[nodiscard]] QString nomeLoja() const;
    [[nodiscard]] static QString textoLivre() { return QStringLiteral("Caixa livre"); }
    [[nodiscard]] QVariantList linhas() const;
    [[nodiscard]] int indiceDestaque() const { return m_destaque; }
    [[nodiscard]] QString total() const;
    [[nodiscard]] QVariantList pagamentos() const;
    [[nodiscard]] QString pago() const;
    [[nodiscard]] QString restante() const;
    [[nodiscard]] bool temRestante() const;
    [[nodiscard]] QString troco() const;
    [[nodiscard]] bool temTroco() const;
    [[nodiscard]] static QString textoPix() { return QStringLiteral("Pague com PIX"); }
    [[nodiscard]] QString pixPayload() const;
    [[nodiscard]] QString pixValor() const;
    [[nodiscard]] static QString textoObrigado() { return QStringLiteral("Obrigado!"); }

Q_SIGNALS:
    void mudou();

private:
    struct Concluida {
        double total = 0;
        double pago = 0;
        double troco = 0;
        qint64 cod = 0; // the sale still in the session when it was finalised
    };

    void aoMudarVenda();
    void aoMudarPix();
    void aoConcluir(double total, double pago, double troco);
    [[nodiscard]] bool temLinhas() const;

    QPointer<AppContext> m_context;
    QPointer<client::SessionStore> m_session;
    QPointer<CustomerFeed> m_feed;
    client::Timing* m_timing;
    std::unique_ptr<client::Timing> m_timingProprio;
    std::unique_ptr<PixViewModel> m_pix;
    // What each line was when last seen, to tell the one just added or changed.
    QHash<qint64, std::pair<double, double>> m_vistas;
    int m_destaque = -1;
    qint64 m_codDestaque = 0;
    std::optional<Concluida> m_concluida;
    quint64 m_geracao = 0; // a newer "Obrigado!" outlives the wait of an older one
};

} // namespace tarvio::screens
