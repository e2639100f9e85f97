// Sends the contingency sales to the back office once a session is valid again: in the order they were
// made, with the ordinary sale commands, each exactly once. Every step is journalled before it goes out
// and after its answer; a step whose answer was lost is settled by reading the back office, never by
// sending it again blindly. A sale the back office refuses waits on the attention list with its text.
#pragma once

#include "client/ContingencyJournal.h"
#include "client/ServerClient.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace tarvio::client {

class SessionStore;
class Notifications;

class ContingencySender : public QObject {
    Q_OBJECT
    // Sales still owed to the back office (waiting or half sent).
    Q_PROPERTY(int pendentes READ pendentes NOTIFY pendentesChanged)
    Q_PROPERTY(bool enviando READ enviando NOTIFY enviandoChanged)

public:
    struct Resumo {
        int enviadas = 0;
        int atencao = 0;
        int restantes = 0;
        // Stopped before the end: the connection or the session went away, or the journal could not be
        // written; `falha` says which. Sending resumes from the journal.
        bool interrompido = false;
        QString falha;
    };

    // `client` and `journal` must outlive the sender.
    ContingencySender(ServerClient& client, ContingencyJournal& journal, QObject* parent = nullptr);

    [[nodiscard]] ContingencyJournal& journal() { return m_journal; }
    [[nodiscard]] int pendentes() const { return m_pendentes; }
    [[nodiscard]] bool enviando() const { return m_enviando; }

    // Sends every waiting sale, oldest first, until each is sent or on the attention list, or sending
    // cannot go on. Called while a run is under way, it asks that run to look again and returns at once.
    QCoro::Task<Resumo> enviarPendentes();

    // With a valid session (after login): a run starts now and whenever the connection comes back.
    // Off at logout.
    void setAutomatico(bool automatico);
    [[nodiscard]] bool automatico() const { return m_automatico; }
    // Follows the session: automatic while logged in (also after a restart and a new login), off once
    // logged out. `session` must outlive the sender.
    void acompanharSessao(SessionStore& session);
    // Tells the operator when sending starts and how it ended. `notifications` must outlive the sender.
    void avisarEm(Notifications& notifications);
    // Re-reads the count, and starts a run without waiting for it when automatic (a sale was just
    // journalled, or someone asked).
    void solicitarEnvio();
    // "Tentar novamente" for a sale on the attention list.
    bool tentarNovamente(qint64 id);
    // What the operator is asked before logging out or closing the terminal while sales wait: how many,
    // and that they stay here; empty when none wait.
    Q_INVOKABLE QString textoSaida() const;
    // Re-reads the count (after the journal was written elsewhere).
    void atualizarPendentes();

Q_SIGNALS:
    void pendentesChanged();
    void enviandoChanged();
    void envioIniciado();
    void envioTerminado(int enviadas, int atencao, int restantes);
    void vendaEnviada(const QString& numero, qint64 codvnd);
    void vendaEmAtencao(const QString& numero, const QString& motivo);

private:
    enum class Seguir { mesmaVenda, proximaVenda, parar };
    QCoro::Task<Seguir> executar(qint64 id, Resumo& resumo);
    QCoro::Task<Seguir> recusada(qint64 id, QString motivo, Resumo& resumo);
    Seguir falhaDeEnvio(qint64 id, const QString& texto, bool escrita, Resumo& resumo);
    void setEnviando(bool enviando);

    ServerClient& m_client;
    ContingencyJournal& m_journal;
    int m_pendentes = 0;
    bool m_enviando = false;
    bool m_denovo = false;
    bool m_automatico = false;
    int m_pendentesNoInicio = 0;
};

} // namespace tarvio::client
