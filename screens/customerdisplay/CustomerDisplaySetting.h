// The station's choice of a screen facing the customer: none (the default) or a screen by its name,
// kept in the station's settings. The configuration screen's control lists the connected screens by
// name and size, and lists them again whenever a screen comes or goes.
//
// QML: CustomerDisplaySetting { context: AppContext }  then opcoes, indice, escolher(i), erro
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QScreen;
class QWindow;

namespace tarvio::client {
class SettingsStore;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

// The settings key; its text is the chosen screen's name, and no key (or an empty text) means none.
inline const QString kChaveTelaCliente = QStringLiteral("tarvio-tela-cliente");

[[nodiscard]] QString telaClienteEscolhida(const client::SettingsStore& settings);
// Keeps `nome` (empty: none); false when the settings could not be written.
bool gravarTelaCliente(client::SettingsStore& settings, const QString& nome);
// How the setting names a screen: its own name, or, where several screens share it (the X screens of
// one server may all be called "screen"), that name with its rank among them: "screen #2". Empty for
// a screen without a name.
[[nodiscard]] QString identificadorTela(const QScreen& tela);
// The connected screen so named, or null.
[[nodiscard]] QScreen* telaIdentificada(const QString& identificador);
// A visible window of the cashier's (one that takes the focus) is on `tela`; `exceto` is not counted.
[[nodiscard]] bool telaDoCaixa(const QScreen& tela, const QWindow* exceto = nullptr);
inline const QString kTelaDoCaixa =
    QStringLiteral("A tela do cliente não abre na tela do caixa. Escolha outra tela na configuração.");
// How a screen is listed: "HDMI-1 — 1024 × 600".
[[nodiscard]] QString rotuloTela(const QScreen& tela);

class CustomerDisplaySetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // {value, label}: "Nenhuma" first, then every connected screen with a name; a chosen screen that is
    // not connected now stays listed as such, so the choice is seen and kept.
    Q_PROPERTY(QVariantList opcoes READ opcoes NOTIFY opcoesChanged)
    Q_PROPERTY(int indice READ indice NOTIFY opcoesChanged)
    // The last choice could not be stored, or the chosen screen is the cashier's; empty otherwise.
    Q_PROPERTY(QString erro READ erro NOTIFY erroChanged)

public:
    static inline const QString kNenhuma = QStringLiteral("Nenhuma");
    static inline const QString kDesconectada = QStringLiteral("%1 (desconectada)");
    static inline const QString kGravacaoFalhou =
        QStringLiteral("Não foi possível gravar a tela do cliente neste computador.");

    explicit CustomerDisplaySetting(QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const;
    // The context must outlive this object, or be cleared first.
    void setContext(AppContext* context);
    [[nodiscard]] QVariantList opcoes() const;
    [[nodiscard]] int indice() const;
    [[nodiscard]] QString erro() const { return m_erro; }
    // The stored choice (empty: none).
    [[nodiscard]] QString escolhida() const { return m_escolhida; }

    // Stores the entry at `indice` at once and tells the display; an index outside the list changes nothing.
    Q_INVOKABLE void escolher(int indice);

Q_SIGNALS:
    void contextChanged();
    void opcoesChanged();
    void erroChanged();

private:
    void listar();
    void setErro(const QString& erro);

    QPointer<AppContext> m_context;
    QString m_escolhida;
    QStringList m_valores;
    QStringList m_rotulos;
    QString m_erro;
};

} // namespace tarvio::screens
