// A write whose answer was lost. When the connection breaks after a data-changing command went out,
// nobody knows whether the back office applied it, and sending it again could do it twice. Until the
// truth has been read back, the screen says that it is being checked and takes no further command on
// that sale or balance; as soon as the connection is up the read-back runs (reads are safe to resend),
// and again after every reconnection while it keeps failing for a lost connection.
//
// One per command queue (and one for the cash panel): screens show `conferindo` with a spinner and
// `texto` beside it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace tarvio::client {
class ServerClient;
}

namespace tarvio::screens {

class OutcomeCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a command queue or a panel")
    // A lost answer is being settled: nothing else may be sent for what it touched.
    Q_PROPERTY(bool conferindo READ conferindo NOTIFY conferindoChanged)
    // What is being checked, in the operator's words; empty when nothing is.
    Q_PROPERTY(QString texto READ texto NOTIFY conferindoChanged)
    // The check waits for a connection that nothing is bringing back any more (the reconnection series
    // ended): the operator may ask for another attempt.
    Q_PROPERTY(bool podeTentar READ podeTentar NOTIFY podeTentarChanged)

public:
    // Reads the truth back and settles the screen. Throws HostError when the read failed; a failure for
    // a lost connection is tried again once the connection is back, any other ends the check.
    using Leitura = std::function<QCoro::Task<>()>;

    explicit OutcomeCheck(QObject* parent = nullptr);
    ~OutcomeCheck() override;

    // The client whose connection is watched; must outlive the check or be cleared first.
    void setServidor(client::ServerClient* servidor);

    [[nodiscard]] bool conferindo() const { return m_conferindo; }
    [[nodiscard]] QString texto() const { return m_texto; }
    [[nodiscard]] bool podeTentar() const;

    // "Tentar novamente": one reconnection attempt now, when podeTentar.
    Q_INVOKABLE void tentarAgora();

    // Whether a command's failure leaves its outcome unknown: the connection was lost after the request
    // may have gone out. "Not connected" and a request that could not be written never reached the server.
    [[nodiscard]] static bool resultadoDesconhecido(const QString& falha);
    [[nodiscard]] static bool resultadoDesconhecido(const std::exception_ptr& falha);

    // Settles a write whose answer was lost: shows `texto`, waits for the connection, runs `leitura`
    // (again after each lost connection). True when the read-back ran to its end; false when it failed
    // otherwise, the client went away, or abandonar() was called; `falha` then holds the last failure's text.
    QCoro::Task<bool> conferir(QString texto, Leitura leitura, QString* falha = nullptr);

    // Gives up a check still waiting (the screen's context went away).
    void abandonar();

Q_SIGNALS:
    void conferindoChanged();
    void podeTentarChanged();
    // A check waits for the connection; emitted on abandonar() to wake it.
    void acordar();

private:
    void setEstado(bool conferindo, const QString& texto);
    QCoro::Task<bool> aguardarConexao();

    QPointer<client::ServerClient> m_servidor;
    bool m_conferindo = false;
    QString m_texto;
    quint64 m_geracao = 0;
};

} // namespace tarvio::screens
