// The scan dialog's rules: which card shows, the quantity of the single-product card, the total line,
// adding and closing, and the not-found card closing by itself.
#pragma once

#include "screens/common/Debounce.h"
#include "screens/scan/ScanState.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>

namespace tarvio::screens {

class ScanDialogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The host's scan state (the dialog is open while its phase is not `idle`).
    Q_PROPERTY(tarvio::screens::ScanState* scanState READ scanState WRITE setScanState NOTIFY scanStateChanged)
    Q_PROPERTY(bool aberto READ aberto NOTIFY abertoChanged)
    // The card shown: "lendo", "naoEncontrado", "falha", "unico", "varios"; empty while closed.
    Q_PROPERTY(QString cartao READ cartao NOTIFY estadoChanged)
    // The single-product card's quantity field: "1" at each new showing.
    Q_PROPERTY(QString quantidadeTexto READ quantidadeTexto WRITE setQuantidadeTexto NOTIFY quantidadeTextoChanged)
    // "Total: R$ 9,98 · Enter = adicionar · Esc = cancelar".
    Q_PROPERTY(QString linhaTotal READ linhaTotal NOTIFY quantidadeTextoChanged)
    // "3 produtos encontrados".
    Q_PROPERTY(QString tituloVarios READ tituloVarios NOTIFY estadoChanged)
    // Touching the backdrop closes (not while the code is being read).
    Q_PROPERTY(bool fundoFecha READ fundoFecha NOTIFY estadoChanged)
    // The not-found card will close by itself.
    Q_PROPERTY(bool fechamentoAgendado READ fechamentoAgendado NOTIFY fechamentoAgendadoChanged)

public:
    static constexpr int kFecharAutomaticoMs = 2200;

    explicit ScanDialogViewModel(QObject* parent = nullptr);
    explicit ScanDialogViewModel(DebounceScheduler scheduler, QObject* parent = nullptr);
    ~ScanDialogViewModel() override;

    [[nodiscard]] ScanState* scanState() const { return m_state; }
    void setScanState(ScanState* state);

    [[nodiscard]] bool aberto() const { return m_state && !m_state->idle(); }
    [[nodiscard]] QString cartao() const;
    [[nodiscard]] const QString& quantidadeTexto() const { return m_quantidade; }
    void setQuantidadeTexto(const QString& texto);
    [[nodiscard]] QString linhaTotal() const;
    [[nodiscard]] QString tituloVarios() const;
    [[nodiscard]] bool fundoFecha() const;
    [[nodiscard]] bool fechamentoAgendado() const { return bool(m_cancelarFechamento); }

    // The quantity the field says, for the buttons and the total: a text that cannot be read, or
    // reads 0, counts as 1.
    [[nodiscard]] static double quantidadeLida(const QString& texto);
    // The quantity an add takes: as read, raised to at least 0.001.
    [[nodiscard]] static double quantidadeParaAdicionar(const QString& texto);

    Q_INVOKABLE void mais();
    Q_INVOKABLE void menos();
    // Enter in the field or "Adicionar ao carrinho": the single product with the field's quantity.
    Q_INVOKABLE void adicionar();
    // A row of the multiple-products card: that product, one unit.
    Q_INVOKABLE void escolher(const QVariant& produto);
    // ×, "Cancelar", "Fechar", Escape.
    Q_INVOKABLE void fechar();
    Q_INVOKABLE void tocarFundo();

Q_SIGNALS:
    void scanStateChanged();
    void estadoChanged();
    void abertoChanged();
    void quantidadeTextoChanged();
    void fechamentoAgendadoChanged();
    // A product is shown anew: the view focuses the quantity field (after its short delay).
    void produtoMostrado();

private:
    void estadoMudou();
    void cancelarFechamento();

    DebounceScheduler m_scheduler;
    QPointer<ScanState> m_state;
    QString m_fase;
    bool m_aberto = false;
    QString m_quantidade = QStringLiteral("1");
    std::function<void()> m_cancelarFechamento;
};

} // namespace tarvio::screens
