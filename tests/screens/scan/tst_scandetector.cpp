// The burst detector in a real window: key presses with their times go to the window as the platform
// would send them; what it reports, what it takes away and what the focused field receives.
#include "screens/scan/ScanDetector.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using tarvio::screens::ScanDetector;

namespace {

struct Tecla {
    int key = 0;
    QString texto;
    Qt::KeyboardModifiers mods;
    qint64 ms = 0;
    QString nome;
};

// "7@0 8@10 Enter@20 Shift@5 Ctrl+Right@15": a key and the millisecond it is pressed.
QList<Tecla> teclas(const QString& sequencia)
{
    QList<Tecla> out;
    for (const QString& token : sequencia.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype at = token.lastIndexOf(QLatin1Char('@'));
        Tecla t;
        t.nome = token.left(at);
        t.ms = token.mid(at + 1).toLongLong();
        if (t.nome == QLatin1String("Enter")) {
            t.key = Qt::Key_Return;
            t.texto = QStringLiteral("\r");
        } else if (t.nome == QLatin1String("Shift")) {
            t.key = Qt::Key_Shift;
            t.mods = Qt::ShiftModifier;
        } else if (t.nome == QLatin1String("Ctrl+Right")) {
            t.key = Qt::Key_Right;
            t.mods = Qt::ControlModifier;
        } else if (t.nome == QLatin1String("F2")) {
            t.key = Qt::Key_F2;
        } else {
            Q_ASSERT(t.nome.size() == 1);
            const QChar c = t.nome.at(0);
            t.texto = t.nome;
            t.key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : Qt::Key_0 + (c.unicode() - u'0');
            if (c.isUpper())
                t.mods = Qt::ShiftModifier;
        }
        out << t;
    }
    return out;
}

// Records the key presses that reach the window's own handling (the detector acts before it).
class Testemunha : public QObject {
public:
    QStringList vistas;
    QString proxima;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            vistas << proxima;
        return false;
    }
};

// A window with one focused text field, the detector on it and a witness behind it.
struct Janela {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* campo = nullptr;
    ScanDetector detector;
    Testemunha testemunha;

    bool abrir(bool isento)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\n"
                                            "Item { width: 300; height: 80\n"
                                            "  TextInput { objectName: 'campo'; width: 200; height: 30; focus: true\n"
                                            "    property bool scannerInput: false } }"),
                          QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            return false;
        root->setParentItem(window.contentItem());
        campo = root->findChild<QQuickItem*>(QStringLiteral("campo"));
        campo->setProperty(ScanDetector::kPropriedadeIsenta, isento);
        window.resize(300, 80);
        window.installEventFilter(&testemunha);
        detector.setWindow(&window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        campo->forceActiveFocus();
        return campo->hasActiveFocus();
    }

    void enviar(const Tecla& t)
    {
        testemunha.proxima = t.nome;
        QKeyEvent press(QEvent::KeyPress, t.key, t.mods, t.texto);
        press.setTimestamp(quint64(t.ms));
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, t.key, t.mods, t.texto);
        release.setTimestamp(quint64(t.ms + 1));
        QCoreApplication::sendEvent(&window, &release);
    }

    [[nodiscard]] QString texto() const { return campo->property("text").toString(); }
};

} // namespace

class TestScanDetector : public QObject {
    Q_OBJECT

private slots:
    void keySequences_data()
    {
        QTest::addColumn<QString>("sequencia");
        QTest::addColumn<bool>("isento");
        QTest::addColumn<bool>("ligado");
        QTest::addColumn<QString>("codigo");   // empty: no scan
        QTest::addColumn<QString>("passam");   // keys that reach the window's own handling
        QTest::addColumn<QString>("campo");    // what the focused field holds afterwards

        QTest::addRow("a person types at 150 ms a key")
            << "7@0 8@150 9@300 Enter@450" << false << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("the same keys 100 ms apart")
            << "7@0 8@100 9@200 Enter@300" << false << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("789 and Enter 10 ms apart")
            << "7@0 8@10 9@20 Enter@30" << false << true << "789" << "7" << "7";
        QTest::addRow("13 digits 5 ms apart")
            << "7@0 8@5 9@10 1@15 2@20 3@25 4@30 5@35 6@40 7@45 8@50 9@55 5@60 Enter@65" << false << true
            << "7891234567895" << "7" << "7";
        QTest::addRow("letters and a shifted capital in a burst")
            << "A@0 b@4 C@8 1@12 Enter@16" << false << true << "AbC1" << "A" << "A";
        QTest::addRow("one slow gap restarts the burst")
            << "7@0 8@10 9@20 1@100 2@105 3@110 Enter@115" << false << true << "123" << "7 1" << "71";
        QTest::addRow("a slow last key: its Enter is no scan")
            << "7@0 8@10 9@20 0@90 Enter@95" << false << true << "" << "7 0 Enter" << "70";
        QTest::addRow("a gap of exactly 60 ms is not fast")
            << "7@0 8@60 9@120 Enter@125" << false << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("Enter after two fast keys")
            << "7@0 8@10 Enter@20" << false << true << "" << "7 Enter" << "7";
        QTest::addRow("idle reset: Enter 130 ms after the burst")
            << "7@0 8@10 9@20 Enter@150" << false << true << "" << "7 Enter" << "7";
        QTest::addRow("Enter 119 ms after the burst still ends it")
            << "7@0 8@10 9@20 Enter@139" << false << true << "789" << "7" << "7";
        QTest::addRow("idle reset: the next burst starts afresh")
            << "7@0 8@10 9@200 1@205 2@210 Enter@215" << false << true << "912" << "7 9" << "79";
        QTest::addRow("Shift inside a burst keeps it")
            << "7@0 Shift@5 8@10 9@20 Enter@30" << false << true << "789" << "7 Shift" << "7";
        QTest::addRow("Ctrl with an arrow resets")
            << "7@0 8@10 Ctrl+Right@15 9@20 Enter@30" << false << true << "" << "7 Ctrl+Right 9 Enter" << "79";
        QTest::addRow("a function key passes and keeps the burst")
            << "7@0 F2@5 8@10 9@20 Enter@30" << false << true << "789" << "7 F2" << "7";
        QTest::addRow("scanner-exempt field keeps every key")
            << "7@0 8@10 9@20 Enter@30" << true << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("detector switched off")
            << "7@0 8@10 9@20 Enter@30" << false << false << "" << "7 8 9 Enter" << "789";
    }

    void keySequences()
    {
        QFETCH(QString, sequencia);
        QFETCH(bool, isento);
        QFETCH(bool, ligado);
        QFETCH(QString, codigo);
        QFETCH(QString, passam);
        QFETCH(QString, campo);

        Janela j;
        QVERIFY(j.abrir(isento));
        j.detector.setEnabled(ligado);
        QSignalSpy scans(&j.detector, &ScanDetector::scan);
        for (const Tecla& t : teclas(sequencia))
            j.enviar(t);

        QStringList esperados;
        if (!codigo.isEmpty())
            esperados << codigo;
        QStringList reportados;
        for (const auto& args : scans)
            reportados << args.at(0).toString();
        QCOMPARE(reportados, esperados);
        QCOMPARE(j.testemunha.vistas.join(QLatin1Char(' ')), passam);
        QCOMPARE(j.texto(), campo);
    }

    // Switching the detector off forgets a burst in progress, and another window's keys are not its own.
    void offForgetsTheBurstAndOtherWindowsAreNotWatched()
    {
        Janela j;
        QVERIFY(j.abrir(false));
        QSignalSpy scans(&j.detector, &ScanDetector::scan);
        const auto ks = teclas(QStringLiteral("7@0 8@10 9@20 Enter@30"));
        j.enviar(ks[0]);
        j.enviar(ks[1]);
        j.detector.setEnabled(false);
        j.detector.setEnabled(true);
        j.enviar(ks[2]);
        j.enviar(ks[3]);
        QCOMPARE(scans.count(), 0);
        QCOMPARE(j.texto(), QStringLiteral("79"));

        Janela outra;
        QVERIFY(outra.abrir(false));
        outra.detector.setWindow(nullptr);
        for (const Tecla& t : teclas(QStringLiteral("1@100 2@105 3@110 Enter@115")))
            outra.enviar(t);
        QCOMPARE(scans.count(), 0);
        QCOMPARE(outra.texto(), QStringLiteral("123"));
    }

    // The detector reports with the key that ended the scan; a handler that switches it off at once (as
    // the sale screens do when their dialog opens) leaves it without a half burst for later.
    void aHandlerMaySwitchItOff()
    {
        Janela j;
        QVERIFY(j.abrir(false));
        QStringList codigos;
        QObject::connect(&j.detector, &ScanDetector::scan, &j.detector, [&](const QString& c) {
            codigos << c;
            j.detector.setEnabled(false);
        });
        for (const Tecla& t : teclas(QStringLiteral("4@0 5@5 6@10 Enter@15")))
            j.enviar(t);
        QCOMPARE(codigos, QStringList{QStringLiteral("456")});
        QVERIFY(!j.detector.enabled());
        QVERIFY(j.detector.rajada().buffer().isEmpty());
        QCOMPARE(j.texto(), QStringLiteral("4"));
    }
};

QTEST_MAIN(TestScanDetector)
#include "tst_scandetector.moc"
