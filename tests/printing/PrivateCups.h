// A private CUPS scheduler for tests and benchmarks: its own folders and domain socket, raw queues
// whose socket:// device is a loopback port served by the test itself (RawSink).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// Runs a cupsd child process on configuration generated into a temporary folder, and controls it
// by running CUPS client programs that are pointed at its socket. start() has to succeed before
// addRawQueue() or run(), because it finds the executables and sets the socket path they use. A
// job goes from a client through a queue's socket backend to the port of RawSink, where the bytes
// of one connection become one entry in its jobs list. RawSink works through Qt signals, so the
// test's thread must keep its event loop turning for jobs to arrive.
class PrivateCups {
public:
    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups() { stop(); }

    // Starts the scheduler; false with the reason when CUPS cannot run here.
    bool start(QString* why)
    {
        // The sbin folders are often absent from an ordinary user's PATH, so they are searched
        // first and PATH is only the fallback.
        const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
        m_cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), sbin);
        m_lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), sbin);
        if (m_cupsd.isEmpty())
            m_cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
        if (m_lpadmin.isEmpty())
            m_lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"));
        if (m_cupsd.isEmpty() || m_lpadmin.isEmpty())
            return fail(why, QStringLiteral("cupsd or lpadmin is not installed"));
        if (!m_dir.isValid())
            return fail(why, QStringLiteral("no temporary folder"));
        const QString d = m_dir.path();
        for (const char* sub : {"cache", "state", "spool", "tmp", "log"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        m_socket = d + QStringLiteral("/cups.sock");
        // arg() replaces every %1, so all state stays below the temporary folder, while the
        // backends and data come from the installed CUPS. ErrorPolicy abort-job drops a job that
        // fails instead of stopping the queue for the jobs behind it.
        if (!write(d + QStringLiteral("/cupsd.conf"),
                   QStringLiteral("Listen %1\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                  "ErrorPolicy abort-job\nPreserveJobHistory No\nPreserveJobFiles No\nMaxJobs 0\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                                  "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                                  "  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n"
                                  "DefaultPolicy default\n")
                       .arg(m_socket))
            || !write(d + QStringLiteral("/cups-files.conf"),
                      QStringLiteral("ServerRoot %1\nCacheDir %1/cache\nStateDir %1/state\nRequestRoot %1/spool\n"
                                     "TempDir %1/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                     "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                     "PageLog %1/log/page_log\nFileDevice No\nSystemGroup root\n")
                          .arg(d)))
            return fail(why, QStringLiteral("cannot write the scheduler's configuration"));

        m_proc = std::make_unique<QProcess>();
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground. Without it the scheduler would detach, and m_proc
        // would report an ended process while the real one ran on.
        m_proc->start(m_cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                                QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
        if (!m_proc->waitForStarted(10000))
            return fail(why, QStringLiteral("cupsd did not start: ") + m_proc->errorString());
        // Ready when the scheduler answers on its socket.
        QDeadlineTimer deadline(30000);
        // The deadline is checked only between rounds, and one lpstat run may take up to 30
        // seconds itself, so the wait can last longer than the bound. A start that fails here
        // leaves m_proc set, and stop() or the destructor ends it.
        while (!deadline.hasExpired()) {
            if (m_proc->state() != QProcess::Running)
                return fail(why, QStringLiteral("cupsd ended: ") + QString::fromLocal8Bit(m_proc->readAll()) + log());
            if (QFile::exists(m_socket) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).first == 0)
                return true;
            QThread::msleep(50);
        }
        return fail(why, QStringLiteral("cupsd did not answer in time") + log());
    }

    // Asks cupsd to terminate and kills it if it is still there after 15 seconds. Does nothing
    // when no process was started or it was already stopped, so the destructor can call it after
    // an explicit stop().
    void stop()
    {
        if (m_proc && m_proc->state() != QProcess::NotRunning) {
            m_proc->terminate();
            if (!m_proc->waitForFinished(15000)) {
                m_proc->kill();
                m_proc->waitForFinished(5000);
            }
        }
        m_proc.reset();
    }

    [[nodiscard]] QString socketPath() const { return m_socket; }

    // A raw queue printing to 127.0.0.1:port.
    bool addRawQueue(const QString& name, quint16 port, QString* why)
    {
        // -E must follow -p: there it enables the queue and makes it accept jobs, while before -p
        // it would ask for encryption. The raw model passes the bytes on unfiltered, so the sink
        // can be compared with what was sent.
        const auto [code, out] = run(m_lpadmin, {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                 QStringLiteral("socket://127.0.0.1:%1").arg(port),
                                                 QStringLiteral("-m"), QStringLiteral("raw")});
        if (code != 0)
            return fail(why, QStringLiteral("lpadmin failed: ") + out + log());
        return true;
    }

    // Runs a CUPS client program against this scheduler; exit code and merged output.
    std::pair<int, QString> run(const QString& program, QStringList args) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Prepending in reverse order gives "-h socket" before the caller's arguments: {"-r"}
        // becomes {"-h", socket, "-r"}. lpstat handles its options in order, so the server has to
        // be named first.
        args.prepend(m_socket);
        args.prepend(QStringLiteral("-h"));
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return {-1, QStringLiteral("timed out")};
        // A crash gives -1, as a time-out does, so callers need only compare with 0.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
    }

    // The last 2000 bytes of the error log, led by a line break so that it can be appended to a
    // message; empty when the log cannot be opened.
    [[nodiscard]] QString log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QStringLiteral("\n") + QString::fromLocal8Bit(f.readAll().right(2000))
                                           : QString();
    }

private:
    static bool fail(QString* why, const QString& text)
    {
        if (why)
            *why = text;
        return false;
    }
    static bool write(const QString& path, const QString& text)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
    }

    // Declared first and so destroyed last: the folder is removed after the process that writes
    // into it is gone.
    QTemporaryDir m_dir;
    QString m_cupsd;
    QString m_lpadmin;
    QString m_socket;
    std::unique_ptr<QProcess> m_proc;
};

// The "printer": a loopback port that keeps every connection's bytes as one finished job.
class RawSink : public QObject {
public:
    RawSink()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all are taken. Each gets
            // its own buffer, shared by its two handlers.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                auto buf = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, buf] { buf->append(s->readAll()); });
                // The socket backend half-closes after the job and waits for the printer to close.
                QObject::connect(s, &QTcpSocket::readChannelFinished, this, [this, s, buf] {
                    // Takes bytes still unread at the close, before the job is stored.
                    buf->append(s->readAll());
                    jobs.push_back(*buf);
                    s->disconnectFromHost();
                    // Deletion is deferred because this handler runs inside a signal of the same
                    // socket.
                    s->deleteLater();
                });
            }
        });
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Waits until `count` jobs have arrived, or the bound has passed (then the caller's compare reports
    // what arrived). Only jobs the spooler already accepted are waited for.
    void waitForJobs(qsizetype count, int boundMs) const
    {
        // qWait runs the event loop that fills jobs; a plain sleep would block the sink, which
        // lives in this thread.
        QDeadlineTimer deadline(boundMs);
        while (jobs.size() < count && !deadline.hasExpired())
            QTest::qWait(20);
    }

    QList<QByteArray> jobs;

private:
    QTcpServer m_server;
};
