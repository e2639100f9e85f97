// The cash panel's rules: the register's balance as the server computes it, how it is made up, the
// recent movements, and recording an entry or a withdrawal. The panel computes no figure of its own.
//
// QML: CashBalancePanelViewModel { context: AppContext; aberto: panel.open }
#pragma once

#include "client/Records.h"
#include "screens/common/OutcomeCheck.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvio::client {
class FinishedSales;
class ServerClient;
class SessionStore;
class Notifications;
} // namespace tarvio::client

namespace tarvio::printing {
class IHtmlPrinter;
class ISettingsText;
} // namespace tarvio::printing

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class CashBalancePanelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: the server, the session's register, notifications, and the host and
    // settings the cash drawer is opened through.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // Given by the owner; every opening reads the balance again.
    Q_PROPERTY(bool aberto READ aberto WRITE setAberto NOTIFY abertoChanged)
    // The control code of the session's register (0 when there is none).
    Q_PROPERTY(qint64 codctrlcx READ codctrlcx NOTIFY codctrlcxChanged)
    Q_PROPERTY(bool carregando READ carregando NOTIFY carregandoChanged)
    Q_PROPERTY(bool registrando READ registrando NOTIFY registrandoChanged)
    // What the body shows: "carregando" (nothing held yet), "saldo" or "vazio" ("Caixa não encontrado").
    Q_PROPERTY(QString estado READ estado NOTIFY estadoChanged)
    // The SaldoCaixa held, or null.
    Q_PROPERTY(QVariant saldo READ saldoVariant NOTIFY saldoChanged)
    Q_PROPERTY(bool temSaldo READ temSaldo NOTIFY saldoChanged)
    Q_PROPERTY(QString aberturaTexto READ aberturaTexto NOTIFY saldoChanged)
    Q_PROPERTY(QString saldoTexto READ saldoTexto NOTIFY saldoChanged)
    Q_PROPERTY(bool saldoNegativo READ saldoNegativo NOTIFY saldoChanged)
    // Rows {rotulo, texto, cor} of "Composição"; `cor` is a colour key (see corDoTipo).
    Q_PROPERTY(QVariantList composicao READ composicao NOTIFY saldoChanged)
    // Rows {tipo, icone, cor, historico, hora, valorTexto, corValor} of "Movimentos recentes".
    Q_PROPERTY(QVariantList movimentos READ movimentos NOTIFY saldoChanged)
    // The kind being entered in the movement dialog: "", "entrada" or "sangria" (dialog open).
    Q_PROPERTY(QString tipoMovimento READ tipoMovimento NOTIFY tipoMovimentoChanged)
    // A movement's answer was lost: the balance is being read back to tell whether it was recorded.
    Q_PROPERTY(bool conferindo READ conferindo NOTIFY conferindoChanged)
    Q_PROPERTY(tarvio::screens::OutcomeCheck* conferencia READ conferencia CONSTANT)
    Q_PROPERTY(QString textoConferencia READ textoConferencia NOTIFY conferindoChanged)
    // "Imprimir leitura X": from the tap until the report was handed to the printer (or failed).
    Q_PROPERTY(bool imprimindoLeitura READ imprimindoLeitura NOTIFY imprimindoLeituraChanged)

public:
    static inline const QString kEntrada = QStringLiteral("entrada");
    static inline const QString kSangria = QStringLiteral("sangria");

    // How a movement of a kind is drawn. Colour keys: "emerald", "blue", "red", "muted".
    struct Desenho {
        QString icone; // empty: no icon
        QString cor;
        QString sinal;
        QString corValor;
    };
    [[nodiscard]] static Desenho desenhoDoTipo(const QString& tipo);
    // The amount as money with the sign written directly before it ("+R$ 10,00"); a negative amount
    // turns the sign over instead of printing two.
    [[nodiscard]] static QString comSinal(const QString& sinal, double valor);

    explicit CashBalancePanelViewModel(QObject* parent = nullptr);
    ~CashBalancePanelViewModel() override;

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

    [[nodiscard]] bool aberto() const { return m_aberto; }
    void setAberto(bool aberto);
    [[nodiscard]] qint64 codctrlcx() const;
    [[nodiscard]] bool carregando() const { return m_carregando; }
    [[nodiscard]] bool registrando() const { return m_registrando; }
    [[nodiscard]] QString estado() const;
    [[nodiscard]] const std::optional<client::SaldoCaixa>& saldo() const { return m_saldo; }
    [[nodiscard]] QVariant saldoVariant() const;
    [[nodiscard]] bool temSaldo() const { return m_saldo.has_value(); }
    [[nodiscard]] QString aberturaTexto() const;
    [[nodiscard]] QString saldoTexto() const;
    [[nodiscard]] bool saldoNegativo() const { return m_saldo && m_saldo->saldo < 0; }
    [[nodiscard]] QVariantList composicao() const;
    [[nodiscard]] QVariantList movimentos() const;
    [[nodiscard]] QString tipoMovimento() const { return m_tipoMovimento; }
    [[nodiscard]] bool conferindo() const { return m_conferencia.conferindo(); }
    [[nodiscard]] OutcomeCheck* conferencia() { return &m_conferencia; }
    [[nodiscard]] QString textoConferencia() const { return m_conferencia.texto(); }

    // Whether `depois` holds a movement of this kind, amount and history that `antes` did not have (by
    // code): how a movement whose answer was lost is known to have been recorded.
    [[nodiscard]] static bool movimentoNovo(const QList<client::MovimentoCaixa>& antes,
                                            const QList<client::MovimentoCaixa>& depois, const QString& tipo,
                                            double valor, const QString& historico);

    // Reads the balance (opening, the refresh button, after a movement). Nothing without a control code.
    Q_INVOKABLE void carregar();
    // "Entrada" / "Sangria": opens the movement dialog of that kind.
    Q_INVOKABLE void abrirMovimento(const QString& tipo);
    Q_INVOKABLE void fecharMovimento();
    // The dialog's confirmed movement. Ignored while a movement is being recorded, so a second touch
    // of "Confirmar" never records it twice. The history is the one to send (already defaulted).
    Q_INVOKABLE void registrar(const QString& tipo, qint64 centavos, const QString& historico);

    // Opens the cash drawer after a recorded movement, when the station's settings ask for it; true
    // when the kick was sent, throws with the failure's text. The context sets the real one; tests count
    // the kicks or fail them.
    using AbrirGaveta = std::function<QCoro::Task<bool>()>;
    void setAbrirGaveta(AbrirGaveta abrir) { m_abrirGaveta = std::move(abrir); }

    [[nodiscard]] bool imprimindoLeitura() const { return m_imprimindoLeitura; }
    // "Imprimir leitura X": reads the balance again (the report carries the back office's figures as they
    // are now), adds what this terminal finished in the period from its own record, and prints it on the
    // thermal printer, or through the print dialog in browser mode. Ignored while one is printing.
    Q_INVOKABLE void imprimirLeituraX();
    QCoro::Task<> imprimirLeituraXTask();
    // What the report is printed with: the station's print settings, the record of finished sales and the
    // page printer. The context sets the terminal's; tests give their own (null: unchanged).
    void setLeituraX(printing::ISettingsText* settings, client::FinishedSales* vendas, printing::IHtmlPrinter* html);
    // The clock of the printed date and time (tests); the current time when empty.
    void setRelogio(std::function<QDateTime()> relogio) { m_relogio = std::move(relogio); }

    // Completes when the panel is idle: no balance read and no movement under way (tests and tools).
    QCoro::Task<> aguardar();

Q_SIGNALS:
    void contextChanged();
    void abertoChanged();
    void codctrlcxChanged();
    void carregandoChanged();
    void registrandoChanged();
    void estadoChanged();
    void saldoChanged();
    void tipoMovimentoChanged();
    void conferindoChanged();
    void imprimindoLeituraChanged();
    void ocioso();

private:
    // One `saldoCaixa`: the reply, or the failure's text.
    struct PedidoSaldo {
        std::optional<client::CommandResponse> resposta;
        bool falhou = false;
        QString falha;
    };
    static QCoro::Task<PedidoSaldo> pedirSaldo(client::ServerClient& server, qint64 codigo);
    QCoro::Task<> lerSaldo(qint64 codctrlcx);
    QCoro::Task<> gravar(QString tipo, qint64 centavos, QString historico, qint64 codctrlcx);
    void setCarregando(bool on);
    void setRegistrando(bool on);
    void setSaldo(std::optional<client::SaldoCaixa> saldo);
    void setTipoMovimento(const QString& tipo);
    void avisarSeOcioso();
    void erro(const QString& texto);
    QCoro::Task<> abrirGaveta();
    // A movement recorded (answered, or found in the balance read back): says so, closes the dialog.
    void registrado(const QString& tipo);

    QPointer<AppContext> m_context;
    QPointer<client::ServerClient> m_client;
    QPointer<client::SessionStore> m_session;
    QPointer<client::Notifications> m_notifications;
    AbrirGaveta m_abrirGaveta;

    bool m_aberto = false;
    bool m_carregando = false;
    bool m_registrando = false;
    std::optional<client::SaldoCaixa> m_saldo;
    QString m_tipoMovimento;
    quint64 m_leitura = 0; // only the latest balance read is kept
    int m_leiturasAbertas = 0;
    OutcomeCheck m_conferencia;
    bool m_conexaoPerdida = false;

    bool m_imprimindoLeitura = false;
    printing::ISettingsText* m_settingsLeitura = nullptr;
    client::FinishedSales* m_vendas = nullptr;
    printing::IHtmlPrinter* m_html = nullptr;
    std::unique_ptr<printing::ISettingsText> m_settingsProprio;
    std::unique_ptr<printing::IHtmlPrinter> m_htmlProprio;
    std::function<QDateTime()> m_relogio;
};

} // namespace tarvio::screens
