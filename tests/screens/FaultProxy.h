// A TCP proxy between the terminal's server link and a real back office, for tests that lose answers on
// purpose. Everything passes through unchanged until a command is armed: the next request of that
// command still reaches the server (which acts on it), but its answer is thrown away and then either
// the terminal's connection is dropped, or it stalls (held open, silent) until the terminal gives up.
// Runs on the test's event loop (QTRY_* and the task helpers keep it turning).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

class FaultProxy : public QObject {
public:
    enum class Falha { derrubar, travar };

    explicit FaultProxy(quint16 portaServidor, QObject* parent = nullptr) : QObject(parent), m_portaServidor(portaServidor)
    {
        QObject::connect(&m_escuta, &QTcpServer::newConnection, this, [this] { aceitar(); });
    }
    ~FaultProxy() override
    {
        for (const auto& p : m_pares) {
            if (p->terminal)
                p->terminal->abort();
            if (p->servidor)
                p->servidor->abort();
        }
    }

    bool iniciar() { return m_escuta.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] quint16 porta() const { return m_escuta.serverPort(); }

    // The next request whose command is `comando` ("pdv.sangria") reaches the server; its answer does not.
    void armar(const QString& comando, Falha falha)
    {
        m_comando = comando;
        m_falha = falha;
    }
    [[nodiscard]] bool armado() const { return !m_comando.isEmpty(); }
    // Answers thrown away so far.
    [[nodiscard]] int disparos() const { return m_disparos; }
    // Requests of `comando` that reached the server so far.
    [[nodiscard]] int pedidos(const QString& comando) const { return m_pedidos.value(comando); }

private:
    struct Par {
        QPointer<QTcpSocket> terminal;
        QPointer<QTcpSocket> servidor;
        QByteArray doTerminal;  // request bytes not yet split into lines
        QByteArray doServidor;
        QByteArray pendente;    // for the server, until its connection is up
        int descartar = 0;      // answers to throw away
        bool travado = false;   // nothing more goes back to the terminal
    };

    void aceitar()
    {
        while (QTcpSocket* t = m_escuta.nextPendingConnection()) {
            auto par = std::make_shared<Par>();
            par->terminal = t;
            par->servidor = new QTcpSocket(this);
            t->setParent(this);
            std::weak_ptr<Par> fraco = par;
            QObject::connect(par->servidor, &QTcpSocket::connected, this, [fraco] {
                if (auto p = fraco.lock(); p && p->servidor) {
                    p->servidor->write(p->pendente);
                    p->pendente.clear();
                }
            });
            QObject::connect(t, &QTcpSocket::readyRead, this, [this, fraco] {
                if (auto p = fraco.lock())
                    doTerminal(*p);
            });
            QObject::connect(par->servidor, &QTcpSocket::readyRead, this, [this, fraco] {
                if (auto p = fraco.lock())
                    doServidor(*p);
            });
            // Either end closing closes the other (a stalled pair stays until the terminal closes it).
            QObject::connect(t, &QTcpSocket::disconnected, this, [fraco] {
                if (auto p = fraco.lock(); p && p->servidor)
                    p->servidor->disconnectFromHost();
            });
            QObject::connect(par->servidor, &QTcpSocket::disconnected, this, [fraco] {
                if (auto p = fraco.lock(); p && p->terminal && !p->travado)
                    p->terminal->disconnectFromHost();
            });
            par->servidor->connectToHost(QHostAddress::LocalHost, m_portaServidor);
            m_pares.append(par);
        }
    }

    void doTerminal(Par& p)
    {
        p.doTerminal += p.terminal->readAll();
        for (qsizetype fim = p.doTerminal.indexOf('\n'); fim >= 0; fim = p.doTerminal.indexOf('\n')) {
            const QByteArray linha = p.doTerminal.left(fim + 1);
            p.doTerminal.remove(0, fim + 1);
            const QString comando = QJsonDocument::fromJson(linha).object().value(QStringLiteral("command")).toString();
            m_pedidos[comando] += 1;
            if (!m_comando.isEmpty() && comando == m_comando) {
                m_comando.clear();
                ++p.descartar;
            }
            if (p.servidor->state() == QAbstractSocket::ConnectedState)
                p.servidor->write(linha);
            else
                p.pendente += linha;
        }
    }

    void doServidor(Par& p)
    {
        p.doServidor += p.servidor->readAll();
        for (qsizetype fim = p.doServidor.indexOf('\n'); fim >= 0; fim = p.doServidor.indexOf('\n')) {
            const QByteArray linha = p.doServidor.left(fim + 1);
            p.doServidor.remove(0, fim + 1);
            if (p.travado)
                continue;
            if (p.descartar > 0) {
                --p.descartar;
                ++m_disparos;
                if (m_falha == Falha::derrubar) {
                    // As a back office that went away: the terminal's end sees the stream close.
                    p.travado = true;
                    p.terminal->disconnectFromHost();
                    p.servidor->abort();
                    return;
                }
                p.travado = true;
                continue;
            }
            p.terminal->write(linha);
        }
    }

    QTcpServer m_escuta;
    quint16 m_portaServidor;
    QList<std::shared_ptr<Par>> m_pares;
    QString m_comando;
    Falha m_falha = Falha::derrubar;
    int m_disparos = 0;
    QHash<QString, int> m_pedidos;
};
