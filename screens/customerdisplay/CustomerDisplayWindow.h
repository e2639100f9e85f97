// The customer display's window: frameless and full screen on the screen the station chose (never the
// one the cashier's window is on), never taking the focus or any input. It opens when that screen is connected, closes when the screen goes
// away (the terminal goes on), and opens again when a screen of that name comes back.
//
// C++: CustomerDisplayWindow display(context, engine);   (after the main window is loaded)
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickWindow;
class QScreen;
class QWindow;

namespace tarvio::client {
class Timing;
}

namespace tarvio::screens {

class AppContext;
class CustomerDisplayViewModel;

class CustomerDisplayWindow : public QObject {
    Q_OBJECT

public:
    static inline const QString kQml = QStringLiteral("qrc:/Tarvio/customerdisplay/CustomerDisplay.qml");

    // `context` and `engine` must outlive this object. `timing` null: real timers.
    CustomerDisplayWindow(AppContext& context, QQmlEngine& engine, client::Timing* timing = nullptr,
                          QObject* parent = nullptr);
    ~CustomerDisplayWindow() override;

    // The open window, or null.
    [[nodiscard]] QQuickWindow* janela() const { return m_janela; }
    [[nodiscard]] CustomerDisplayViewModel& viewModel() { return *m_vm; }
    // Why the window could not be made, when it could not; empty otherwise.
    [[nodiscard]] QString falha() const { return m_falha; }

    // Opens, moves or closes the window after the stored choice and the connected screens.
    void reavaliar();

Q_SIGNALS:
    void janelaChanged();

private:
    void abrir(QScreen& tela);
    void fechar();
    void aoRemoverTela(QScreen* tela);
    void aoMudarFoco(QWindow* foco);

    AppContext& m_context;
    QQmlEngine& m_engine;
    std::unique_ptr<CustomerDisplayViewModel> m_vm;
    QPointer<QQuickWindow> m_janela;
    QPointer<QScreen> m_tela;
    // The window that had the focus before the display showed: it gets it back if the platform hands
    // the focus to the display anyway.
    QPointer<QWindow> m_focoAnterior;
    QString m_falha;
};

} // namespace tarvio::screens
