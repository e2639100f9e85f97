// The payment screen's rules: summary, form grid, entry panel, F-keys and adding payment entries.
//
// QML: PaymentViewModel { context: AppContext; janela: root.Window.window; loading: ... }
#pragma once

#include "client/Records.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarvio::client {
class SessionStore;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class PaymentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: the forms, terms, entries and payment locks are its session's.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The window whose F1 to F6 select forms while this screen is shown; nothing is filtered without it.
    Q_PROPERTY(QObject* janela READ janela WRITE setJanela NOTIFY janelaChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)

    // Summary and footer.
    Q_PROPERTY(double totalVenda READ totalVenda NOTIFY totaisChanged)
    Q_PROPERTY(double pago READ pago NOTIFY totaisChanged)
    Q_PROPERTY(double restante READ restante NOTIFY totaisChanged)
    Q_PROPERTY(double troco READ troco NOTIFY totaisChanged)
    Q_PROPERTY(bool coberto READ coberto NOTIFY totaisChanged)
    Q_PROPERTY(QString textoFinalizar READ textoFinalizar NOTIFY totaisChanged)

    // Entries: {cor, nomeforma, nomeprazo, vencimento (dd/MM/yyyy or ""), valor}.
    Q_PROPERTY(QVariantList entradas READ entradas NOTIFY entradasChanged)
    // Form buttons: {nome, cor, atalho ("F1".."F6" or ""), dica, bloqueada, selecionada}.
    Q_PROPERTY(QVariantList formas READ formas NOTIFY formasChanged)

    // Entry panel.
    Q_PROPERTY(int formaSelecionada READ formaSelecionada NOTIFY selecaoChanged)
    Q_PROPERTY(bool painelAberto READ painelAberto NOTIFY selecaoChanged)
    Q_PROPERTY(bool mostrarVencimento READ mostrarVencimento NOTIFY selecaoChanged)
    // The selected form is of the PIX class (its QR code may be shown).
    Q_PROPERTY(bool formaPix READ formaPix NOTIFY selecaoChanged)
    Q_PROPERTY(bool mostrarPrazos READ mostrarPrazos NOTIFY selecaoChanged)
    // Term buttons: {cod, nome, selecionado}; "À vista" (cod 0) first.
    Q_PROPERTY(QVariantList prazos READ prazos NOTIFY selecaoChanged)
    Q_PROPERTY(qint64 prazoSelecionado READ prazoSelecionado NOTIFY selecaoChanged)
    Q_PROPERTY(QString textoValor READ textoValor WRITE setTextoValor NOTIFY textoValorChanged)
    // Due date as YYYY-MM-DD ("" when the field holds no valid date) and as the field shows it.
    Q_PROPERTY(QString vencimento READ vencimento WRITE setVencimento NOTIFY vencimentoChanged)
    Q_PROPERTY(QString vencimentoTexto READ vencimentoTexto WRITE setVencimentoTexto NOTIFY vencimentoChanged)
    Q_PROPERTY(QString vencimentoMinimo READ vencimentoMinimo NOTIFY vencimentoChanged)
    Q_PROPERTY(bool mostrarTrocoPrevia READ mostrarTrocoPrevia NOTIFY previaChanged)
    Q_PROPERTY(double trocoPrevia READ trocoPrevia NOTIFY previaChanged)
    Q_PROPERTY(bool mostrarConfirmar READ mostrarConfirmar NOTIFY previaChanged)
    Q_PROPERTY(QString textoConfirmar READ textoConfirmar NOTIFY previaChanged)

public:
    using Relogio = std::function<QDate()>;

    static inline const QString kMensagemVencimento =
        QStringLiteral("Data de vencimento não pode ser anterior a hoje.");

    explicit PaymentViewModel(QObject* parent = nullptr);
    ~PaymentViewModel() override;

    // Today's local date; tests fix it.
    void setRelogio(Relogio hoje);

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    [[nodiscard]] QObject* janela() const { return m_janela; }
    void setJanela(QObject* janela);
    [[nodiscard]] bool loading() const { return m_loading; }
    void setLoading(bool loading);

    [[nodiscard]] double totalVenda() const;
    [[nodiscard]] double pago() const;
    [[nodiscard]] double restante() const;
    [[nodiscard]] double troco() const;
    [[nodiscard]] bool coberto() const;
    [[nodiscard]] QString textoFinalizar() const;
    [[nodiscard]] QVariantList entradas() const;
    [[nodiscard]] QVariantList formas() const;
    [[nodiscard]] int formaSelecionada() const { return m_forma; }
    [[nodiscard]] bool painelAberto() const { return m_forma >= 0; }
    [[nodiscard]] bool mostrarVencimento() const;
    [[nodiscard]] bool formaPix() const;
    [[nodiscard]] bool mostrarPrazos() const;
    [[nodiscard]] QVariantList prazos() const;
    [[nodiscard]] qint64 prazoSelecionado() const { return m_prazo; }
    [[nodiscard]] QString textoValor() const { return m_textoValor; }
    void setTextoValor(const QString& texto);
    [[nodiscard]] QString vencimento() const;
    void setVencimento(const QString& iso);
    [[nodiscard]] QString vencimentoTexto() const;
    void setVencimentoTexto(const QString& texto);
    [[nodiscard]] QString vencimentoMinimo() const;
    [[nodiscard]] bool mostrarTrocoPrevia() const;
    [[nodiscard]] double trocoPrevia() const;
    [[nodiscard]] bool mostrarConfirmar() const;
    [[nodiscard]] QString textoConfirmar() const;

    // Selects the form at that position (touch); a locked form is ignored.
    Q_INVOKABLE void selecionarForma(int indice);
    Q_INVOKABLE void selecionarPrazo(qint64 cod);
    Q_INVOKABLE void usarRestante();
    // The due-date picker: whether a day may be chosen (today or later), and choosing one (month 1-12).
    // A day before today is refused and the due date stays as it was.
    Q_INVOKABLE bool vencimentoPermitido(int ano, int mes, int dia) const;
    Q_INVOKABLE bool escolherVencimento(int ano, int mes, int dia);
    // Enter, "+" or "Confirmar". True when an entry was added.
    Q_INVOKABLE bool adicionar();
    Q_INVOKABLE void remover(int indice);
    // A key press anywhere in the window; true when it was consumed (F1..F6 that found a form).
    Q_INVOKABLE bool teclaPressionada(int key, int modifiers = 0);
    // "Finalizar Venda": asks the host screen to finalise, only when covered and not already running.
    Q_INVOKABLE void finalizar();
    Q_INVOKABLE void voltar();

Q_SIGNALS:
    void contextChanged();
    void janelaChanged();
    void loadingChanged();
    void totaisChanged();
    void entradasChanged();
    void formasChanged();
    void selecaoChanged();
    void textoValorChanged();
    void vencimentoChanged();
    void previaChanged();
    // A message the operator must acknowledge before going on.
    void mensagemBloqueante(const QString& texto);
    void confirmar();
    void voltarSolicitado();
    // The amount field was filled for the operator (a form chosen, "Restante"): the view selects the
    // text, so that what is typed next replaces it instead of being appended to it.
    void valorPreenchido();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] const client::FormaPgto* formaAtual() const;
    [[nodiscard]] bool bloqueada(const client::FormaPgto& forma) const;
    // Why a form cannot be used in the contingency sale under way; empty when it can (or none is).
    [[nodiscard]] QString motivoContingencia(const client::FormaPgto& forma) const;
    [[nodiscard]] QDate hoje() const;
    // The typed amount to the cent: what the confirm caption shows is what is added.
    [[nodiscard]] std::optional<double> valorDigitado() const;
    void limparSelecao();

    QPointer<AppContext> m_context;
    QPointer<client::SessionStore> m_store;
    QPointer<QObject> m_janela;
    Relogio m_hoje;
    bool m_loading = false;
    int m_forma = -1;
    qint64 m_prazo = 0;
    QString m_textoValor;
    QDate m_vencimento;
};

} // namespace tarvio::screens
