// The burst detector in a real window: key presses with their times go to the window as the platform
// would send them; what it reports, what it takes away and what the focused field receives.
#include "screens/scan/ScanDetector.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <optional>
#include <random>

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
        } else if (t.nome == QLatin1String("Backspace")) {
            t.key = Qt::Key_Backspace;
            t.texto = QStringLiteral("\b");
        } else if (t.nome.startsWith(QLatin1String("Alt+")) || t.nome.startsWith(QLatin1String("Ctrl+"))) {
            // A chord with a letter; Alt keeps the letter's text, Ctrl gives its control character.
            const bool alt = t.nome.startsWith(QLatin1String("Alt+"));
            const QChar c = t.nome.back();
            t.key = Qt::Key_A + (c.toUpper().unicode() - u'A');
            t.mods = alt ? Qt::AltModifier : Qt::ControlModifier;
            t.texto = alt ? QString(c) : QString(QChar(c.toUpper().unicode() - u'A' + 1));
        } else {
            Q_ASSERT(t.nome.size() == 1);
            const QChar c = t.nome.at(0);
            t.texto = t.nome;
            t.key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A')
                    : c.isDigit() ? Qt::Key_0 + (c.unicode() - u'0')
                                  : int(c.unicode());
            if (c.isUpper())
                t.mods = Qt::ShiftModifier;
        }
        out << t;
    }
    return out;
}

// Records the key presses that reach the window's own handling (the detector acts before it), by name.
class Testemunha : public QObject {
public:
    QStringList vistas;

    static QString nome(const QKeyEvent* k)
    {
        const bool alt = k->modifiers() & Qt::AltModifier;
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("Enter");
        case Qt::Key_Shift:
            return QStringLiteral("Shift");
        case Qt::Key_F2:
            return QStringLiteral("F2");
        case Qt::Key_Backspace:
            return QStringLiteral("Backspace");
        case Qt::Key_Right:
            return ctrl ? QStringLiteral("Ctrl+Right") : QStringLiteral("Right");
        default:
            break;
        }
        if (alt)
            return QStringLiteral("Alt+") + k->text();
        if (ctrl)
            return QStringLiteral("Ctrl+") + QChar(u'a' + (k->key() - Qt::Key_A));
        return k->text();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            vistas << nome(static_cast<QKeyEvent*>(event));
        return false;
    }
};

// Time that moves only when the test says so: the detector's clock and its timer.
class Relogio {
public:
    qint64 agora = 0;

    tarvio::screens::DebounceScheduler agendador()
    {
        return [this](int ms, std::function<void()> fire) {
            auto e = std::make_shared<Entrada>(Entrada{agora + ms, std::move(fire), false});
            m_entradas.push_back(e);
            return [e] { e->cancelada = true; };
        };
    }
    // Moves to `ms`, firing what falls due on the way, in time order.
    void ate(qint64 ms)
    {
        for (;;) {
            std::shared_ptr<Entrada> proxima;
            for (const auto& e : m_entradas)
                if (!e->cancelada && e->quando <= ms && (!proxima || e->quando < proxima->quando))
                    proxima = e;
            if (!proxima)
                break;
            agora = std::max(agora, proxima->quando);
            proxima->cancelada = true;
            proxima->fire();
        }
        m_entradas.removeIf([](const auto& e) { return e->cancelada; });
        agora = std::max(agora, ms);
    }

private:
    struct Entrada {
        qint64 quando;
        std::function<void()> fire;
        bool cancelada;
    };
    QList<std::shared_ptr<Entrada>> m_entradas;
};

// A window with one text field, the detector on it and a witness behind it. The field is a plain one
// (a search box), a guarded one (an amount, a quantity) or an exempt one; or the focus sits on the
// screen, whose own key handling moves a typed character into the field (type-to-search).
struct Janela {
    enum class Alvo { Campo, Isento, Guardado, DigitarParaBuscar };

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* campo = nullptr;
    ScanDetector detector;
    Testemunha testemunha;
    Relogio relogio;

    bool abrir(bool isento) { return abrir(isento ? Alvo::Isento : Alvo::Campo); }

    bool abrir(Alvo alvo)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral(
                              "import QtQuick\n"
                              "Item { width: 300; height: 80\n"
                              "  Keys.onPressed: (e) => { if (e.text.length === 1 && e.text >= ' ' && !(e.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {\n"
                              "      campo.forceActiveFocus(); campo.insert(campo.cursorPosition, e.text); e.accepted = true } }\n"
                              "  TextInput { id: campo; objectName: 'campo'; width: 200; height: 30\n"
                              "    property bool scannerInput: false\n"
                              "    property bool scannerGuard: false\n"
                              "    property string enviado\n"
                              "    property int enters: 0\n"
                              "    Keys.onReturnPressed: { enters += 1; enviado = text } } }"),
                          QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            return false;
        root->setParentItem(window.contentItem());
        campo = root->findChild<QQuickItem*>(QStringLiteral("campo"));
        campo->setProperty(ScanDetector::kPropriedadeIsenta, alvo == Alvo::Isento);
        campo->setProperty(ScanDetector::kPropriedadeGuardada, alvo == Alvo::Guardado);
        window.resize(300, 80);
        window.installEventFilter(&testemunha);
        detector.setAgendador(relogio.agendador());
        detector.setRelogio([this] { return relogio.agora; });
        detector.setWindow(&window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QQuickItem* foco = alvo == Alvo::DigitarParaBuscar ? root.get() : campo;
        foco->forceActiveFocus();
        return foco->hasActiveFocus();
    }

    // The key at its time: the clock gets there first (a burst may end on the way), then the platform
    // sends the key with `timestamp` (its own time unless told otherwise).
    void enviar(const Tecla& t, std::optional<quint64> timestamp = std::nullopt)
    {
        relogio.ate(t.ms);
        QKeyEvent press(QEvent::KeyPress, t.key, t.mods, t.texto);
        press.setTimestamp(timestamp.value_or(quint64(t.ms)));
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, t.key, t.mods, t.texto);
        release.setTimestamp(timestamp.value_or(quint64(t.ms + 1)));
        QCoreApplication::sendEvent(&window, &release);
    }

    // Time runs on well past every burst.
    void esperar() { relogio.ate(relogio.agora + 1000); }

    [[nodiscard]] QString texto() const { return campo->property("text").toString(); }
    [[nodiscard]] int enters() const { return campo->property("enters").toInt(); }
    [[nodiscard]] QString enviado() const { return campo->property("enviado").toString(); }
};

// Keys typed one by one at the given gaps (the first at 1000 ms); Enter last, when asked, after the
// last gap again.
QList<Tecla> digitar(const QString& texto, const QList<qint64>& gaps, bool enter)
{
    QStringList tokens;
    qint64 t = 1000;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (i > 0)
            t += gaps.at((i - 1) % gaps.size());
        tokens << QStringLiteral("%1@%2").arg(texto.at(i)).arg(t);
    }
    if (enter)
        tokens << QStringLiteral("Enter@%1").arg(t + gaps.at((texto.size() - 1) % gaps.size()));
    return teclas(tokens.join(u' '));
}

// A person: gaps drawn from 40 to 200 ms, always the same ones.
QList<qint64> pessoa()
{
    std::mt19937 gerador(26);
    std::uniform_int_distribution<int> gap(40, 200);
    QList<qint64> out;
    for (int i = 0; i < 32; ++i)
        out << gap(gerador);
    return out;
}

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
            << "7@0 8@10 9@20 1@100 2@105 3@110 Enter@115" << false << true << "123" << "7 8 9 1" << "7891";
        QTest::addRow("a slow last key: its Enter is no scan")
            << "7@0 8@10 9@20 0@90 Enter@95" << false << true << "" << "7 8 9 0 Enter" << "7890";
        QTest::addRow("a gap of exactly 60 ms is not fast")
            << "7@0 8@60 9@120 Enter@125" << false << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("Enter after two fast keys")
            << "7@0 8@10 Enter@20" << false << true << "" << "7 8 Enter" << "78";
        QTest::addRow("idle reset: Enter 130 ms after the burst")
            << "7@0 8@10 9@20 Enter@150" << false << true << "" << "7 8 9 Enter" << "789";
        QTest::addRow("Enter 119 ms after the burst still ends it")
            << "7@0 8@10 9@20 Enter@139" << false << true << "789" << "7" << "7";
        QTest::addRow("idle reset: the next burst starts afresh")
            << "7@0 8@10 9@200 1@205 2@210 Enter@215" << false << true << "912" << "7 8 9" << "789";
        QTest::addRow("Shift inside a burst keeps it")
            << "7@0 Shift@5 8@10 9@20 Enter@30" << false << true << "789" << "7 Shift" << "7";
        QTest::addRow("Ctrl with an arrow resets")
            << "7@0 8@10 Ctrl+Right@15 9@20 Enter@30" << false << true << "" << "7 8 Ctrl+Right 9 Enter" << "789";
        // A shortcut is never part of a code, even where Alt+letter types its letter.
        QTest::addRow("Alt with a letter resets")
            << "7@0 8@10 Alt+x@15 9@20 Enter@30" << false << true << "" << "7 8 Alt+x 9 Enter" << "78x9";
        QTest::addRow("Ctrl with a letter resets")
            << "7@0 8@10 Ctrl+b@15 9@20 Enter@30" << false << true << "" << "7 8 Ctrl+b 9 Enter" << "789";
        // Under the burst gap but at a person's pace: held while undecided, then given back in order.
        QTest::addRow("a steady 50 ms with Enter is no scan")
            << "a@0 b@50 c@100 Enter@150" << false << true << "" << "a b c Enter" << "abc";
        // An editing key acts after the keys typed before it, which come back first.
        QTest::addRow("Backspace after a fast pair")
            << "a@0 b@20 Backspace@40" << false << true << "" << "a b Backspace" << "a";
        QTest::addRow("a reader at 25 ms is")
            << "7@0 8@25 9@50 Enter@75" << false << true << "789" << "7" << "7";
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

    // What a field holds and what Enter sends, typed by people and by readers, into a search box, a
    // guarded field (an amount, the scan card's quantity) and the screen's type-to-search.
    void typing_data()
    {
        QTest::addColumn<int>("alvo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QList<qint64>>("gaps");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("codigo");  // the scan reported; empty: none
        QTest::addColumn<QString>("campo");   // what the field holds at the end
        QTest::addColumn<QString>("enviado"); // what the field held when Enter reached it; "-": no Enter

        const int busca = int(Janela::Alvo::Campo);
        const int guardado = int(Janela::Alvo::Guardado);
        const int digitar = int(Janela::Alvo::DigitarParaBuscar);
        const QList<qint64> gente = pessoa();
        const QList<qint64> pares{45, 150, 55, 120, 40, 90};  // rolled pairs under the burst gap
        const QList<qint64> a51{51};                           // a fast typist, every key 51 ms apart
        const QList<qint64> l5{5};
        const QList<qint64> l20{20};
        const QString ean = QStringLiteral("7891154095478");

        QTest::addRow("search: a person types banana") << busca << "banana" << gente << false << "" << "banana" << "-";
        QTest::addRow("search: banana at 51 ms") << busca << "banana" << a51 << false << "" << "banana" << "-";
        QTest::addRow("search: banana in rolled pairs") << busca << "banana" << pares << false << "" << "banana" << "-";
        QTest::addRow("search: a person types feijao, Enter")
            << busca << "feijao" << gente << true << "" << "feijao" << "feijao";
        QTest::addRow("search: feijao at 51 ms, Enter") << busca << "feijao" << a51 << true << "" << "feijao" << "feijao";
        QTest::addRow("search: feijao in rolled pairs, Enter")
            << busca << "feijao" << pares << true << "" << "feijao" << "feijao";
        QTest::addRow("search: reader at 5 ms") << busca << ean << l5 << true << ean << "7" << "-";
        QTest::addRow("search: reader at 20 ms") << busca << ean << l20 << true << ean << "7" << "-";
        QTest::addRow("search: reader without Enter is typing") << busca << ean << l5 << false << "" << ean << "-";

        QTest::addRow("type-to-search: banana at 51 ms") << digitar << "banana" << a51 << false << "" << "banana" << "-";
        QTest::addRow("type-to-search: a person types feijao, Enter")
            << digitar << "feijao" << gente << true << "" << "feijao" << "feijao";
        QTest::addRow("type-to-search: feijao in rolled pairs, Enter")
            << digitar << "feijao" << pares << true << "" << "feijao" << "feijao";
        QTest::addRow("type-to-search: reader at 5 ms") << digitar << ean << l5 << true << ean << "7" << "-";
        QTest::addRow("type-to-search: reader at 20 ms") << digitar << ean << l20 << true << ean << "7" << "-";

        QTest::addRow("amount: a person types 1.234,56, Enter")
            << guardado << "1.234,56" << gente << true << "" << "1.234,56" << "1.234,56";
        QTest::addRow("amount: 2,5 at 51 ms, Enter") << guardado << "2,5" << a51 << true << "" << "2,5" << "2,5";
        QTest::addRow("amount: 12 as a rolled pair, Enter") << guardado << "12" << pares << true << "" << "12" << "12";
        QTest::addRow("amount: one key") << guardado << "3" << gente << false << "" << "3" << "-";
        QTest::addRow("amount: one key, Enter at once") << guardado << "3" << l5 << true << "" << "3" << "3";
        QTest::addRow("amount: reader at 5 ms") << guardado << ean << l5 << true << ean << "" << "-";
        QTest::addRow("amount: reader at 20 ms") << guardado << ean << l20 << true << ean << "" << "-";
        QTest::addRow("amount: reader without Enter") << guardado << ean << l20 << false << "" << "" << "-";
    }

    void typing()
    {
        QFETCH(int, alvo);
        QFETCH(QString, texto);
        QFETCH(QList<qint64>, gaps);
        QFETCH(bool, enter);
        QFETCH(QString, codigo);
        QFETCH(QString, campo);
        QFETCH(QString, enviado);

        Janela j;
        QVERIFY(j.abrir(Janela::Alvo(alvo)));
        QSignalSpy scans(&j.detector, &ScanDetector::scan);
        for (const Tecla& t : digitar(texto, gaps, enter))
            j.enviar(t);
        j.esperar();

        QStringList reportados;
        for (const auto& args : scans)
            reportados << args.at(0).toString();
        QCOMPARE(reportados, codigo.isEmpty() ? QStringList() : QStringList{codigo});
        QCOMPARE(j.texto(), campo);
        QCOMPARE(j.enters(), enviado == QLatin1String("-") ? 0 : 1);
        if (enviado != QLatin1String("-"))
            QCOMPARE(j.enviado(), enviado);
        QVERIFY(j.detector.rajada().retidas().isEmpty());
    }

    // Timestamps that do not advance (a platform that stamps every key 0, or all the same): the
    // detector's own clock tells the gaps, so a person is still a person and a reader a reader.
    void timestampsThatDoNotAdvance_data()
    {
        QTest::addColumn<quint64>("timestamp");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("campo");
        QTest::addRow("zero, a person at 150 ms") << quint64(0) << qint64(150) << "" << "789";
        QTest::addRow("zero, a person at 61 ms") << quint64(0) << qint64(61) << "" << "789";
        QTest::addRow("zero, a reader at 5 ms") << quint64(0) << qint64(5) << "789" << "7";
        QTest::addRow("all equal, a person at 100 ms") << quint64(4242) << qint64(100) << "" << "789";
        QTest::addRow("all equal, a reader at 10 ms") << quint64(4242) << qint64(10) << "789" << "7";
    }

    void timestampsThatDoNotAdvance()
    {
        QFETCH(quint64, timestamp);
        QFETCH(qint64, gap);
        QFETCH(QString, codigo);
        QFETCH(QString, campo);

        Janela j;
        QVERIFY(j.abrir(Janela::Alvo::Campo));
        QSignalSpy scans(&j.detector, &ScanDetector::scan);
        for (const Tecla& t : digitar(QStringLiteral("789"), {gap}, true))
            j.enviar(t, timestamp);
        j.esperar();
        QStringList reportados;
        for (const auto& args : scans)
            reportados << args.at(0).toString();
        QCOMPARE(reportados, codigo.isEmpty() ? QStringList() : QStringList{codigo});
        QCOMPARE(j.texto(), campo);
    }

    // Switching the detector off ends a burst in progress (giving back what it held), and another window's keys are not its own.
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
        // The 8 held back when it was switched off came back to the field.
        QCOMPARE(j.texto(), QStringLiteral("789"));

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
