// The movement dialog's rules: the texts of its kind and reading what the cashier typed.
//
// QML: CashMovementDialogViewModel { context: AppContext; tipo: "sangria" }
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <optional>

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

// A movement ready to be recorded: the amount read, in centavos, and the history to send.
struct MovimentoDigitado {
    qint64 centavos = 0;
    QString historico;
};

class CashMovementDialogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "entrada" or "sangria".
    Q_PROPERTY(QString tipo READ tipo WRITE setTipo NOTIFY tipoChanged)
    Q_PROPERTY(QString titulo READ titulo NOTIFY tipoChanged)
    Q_PROPERTY(QString subtitulo READ subtitulo NOTIFY tipoChanged)
    Q_PROPERTY(QString placeholderHistorico READ placeholderHistorico NOTIFY tipoChanged)
    // Colour key of "Confirmar": "red" or "emerald".
    Q_PROPERTY(QString corConfirmar READ corConfirmar NOTIFY tipoChanged)
    // The terminal's services: "Informe um valor válido" goes to its notifications.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    static inline const QString kValorInvalido = QStringLiteral("Informe um valor válido");

    explicit CashMovementDialogViewModel(QObject* parent = nullptr);

    [[nodiscard]] QString tipo() const { return m_tipo; }
    void setTipo(const QString& tipo);
    [[nodiscard]] QString titulo() const { return tituloDoTipo(m_tipo); }
    [[nodiscard]] QString subtitulo() const;
    [[nodiscard]] QString placeholderHistorico() const;
    [[nodiscard]] QString corConfirmar() const;
    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

    // The title of a kind, which is also its history when the cashier leaves it empty.
    [[nodiscard]] static QString tituloDoTipo(const QString& tipo);
    // What the fields hold, read: nothing when the amount is not a positive number of centavos.
    [[nodiscard]] static std::optional<MovimentoDigitado> ler(const QString& tipo, const QString& valor,
                                                              const QString& historico);

    // "Confirmar" or Enter: emits `confirmado` with the movement, or shows "Informe um valor válido"
    // and stays. True when the movement was handed over.
    Q_INVOKABLE bool confirmar(const QString& valor, const QString& historico);
    // "Cancelar" or Escape.
    Q_INVOKABLE void fechar() { emit fechado(); }

Q_SIGNALS:
    void tipoChanged();
    void contextChanged();
    void confirmado(qint64 centavos, const QString& historico);
    void fechado();

private:
    QString m_tipo;
    QPointer<AppContext> m_context;
};

} // namespace tarvio::screens
