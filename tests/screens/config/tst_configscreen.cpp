// The configuration screen offscreen inside the shell: where it appears, that its fields and buttons
// reach the view-model, the theme shown at once and restored, saving and leaving, Escape, the order of
// the sections, the token file shown, nothing moving while typing, accessible names.
#include "screens/config/ConfigurationViewModel.h"
#include "tests/screens/shell/ShotKit.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Replaces the host with fixed answers, so that no printer or server is needed. It has to be in
// place before the fixture is built, as start-up already sends commands.
void printers(ScreenFixture& f)
{
    f.bridge.script = [](const QString& command, const json&) -> json {
        if (command == QLatin1String("list_printers"))
            return json::array({"Balcao", "Cozinha"});
        // An "ok" with empty data is enough for the connection test to report the server as
        // reachable.
        if (command == QLatin1String("send_command"))
            return json{{"status", "ok"}, {"data", json::object()}};
        // The null answer also covers read_token_file, so a fixture with this script starts
        // without a token.
        return nullptr;
    };
}

} // namespace

// Each test makes its own Shown, so no state passes from one to the next. show() brings the shell
// to the configuration screen; the tests then find items by object name, send real clicks and keys
// to the window, and compare the view-model, the context and the items' own properties.
class TestConfigScreen : public QObject {
    Q_OBJECT

    struct Shown {
        // The window is declared after the fixture so that it is destroyed first, while the
        // context its items use still exists.
        ScreenFixture f;
        ShotWindow w;
        // Not owned here: it is read from the loaded screen, so it has to be fetched again after
        // the screen is closed and reopened.
        screens::ConfigurationViewModel* vm = nullptr;
    };

    // The shell started with neither token file nor stored configuration: the configuration screen.
    static bool show(Shown& s, const QString& stored = {})
    {
        printers(s.f);
        // The settings are filled before build(), because the shell reads them to choose its first
        // screen.
        if (!stored.isEmpty())
            s.f.settings->setValue(client::ConfigStore::kKey, stored);
        s.f.build();
        // The unusual height gives the long body room, so that its lower sections lie inside the
        // window.
        if (!s.w.open({1280, 2600}))
            return false;
        // With a stored configuration the shell does not stop at this screen by itself, so it is
        // opened here; without one the wait below is enough.
        if (!stored.isEmpty())
            s.f.context->shell().openConfig();
        // The shell's screen name and the loaded item are both awaited, since the next step reads
        // a property of the item.
        if (!QTest::qWaitFor([&] { return s.f.context->shell().screen() == QLatin1String("config") && s.w.screen(); }))
            return false;
        s.vm = qvariant_cast<screens::ConfigurationViewModel*>(s.w.screen()->property("viewModel"));
        return s.vm != nullptr;
    }
    static QQuickItem* fieldOf(Shown& s, const QString& name)
    {
        // The object name belongs to the whole control, label included; its "field" property is
        // the text input inside, which takes focus and holds the text.
        QQuickItem* input = s.w.find(name);
        return input ? qvariant_cast<QQuickItem*>(input->property("field")) : nullptr;
    }
    // Where an item of the body sits, whatever the body's scrolling.
    static qreal yOf(Shown& s, const QString& name)
    {
        QQuickItem* item = s.w.find(name);
        // Measured from the top of the screen. A missing item gives -1, which sectionOrder()
        // relies on to tell a missing section from one in the wrong place.
        return item ? item->mapToItem(s.w.screen(), QPointF(0, 0)).y() : -1;
    }
    static QString footer(Shown& s) { return s.w.find(QStringLiteral("estadoSalvo"))->property("text").toString(); }
    // The key goes to the window, so whichever item has the focus receives it, as with a real
    // keyboard.
    static void key(Shown& s, Qt::Key k) { QTest::keyClick(&s.w.window, k); }

private Q_SLOTS:
    // Set in init() and not once for the class, because Qt Test drops the rule when a test
    // function ends.
    void init()
    {
        // QML must not warn while the screen is used.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void fieldsReachTheViewModel()
    {
        Shown s;
        QVERIFY(show(s));
        // Comparing the whole list also proves that start-up wrote nothing else to the console.
        QCOMPARE(s.f.console, QStringList{screens::AppShell::kNoTokenNoConfigWarning});
        s.w.type(QStringLiteral("servidorField"), QStringLiteral("10.1.1.9"));
        QCOMPARE(s.vm->servidor(), QStringLiteral("10.1.1.9"));
        s.w.type(QStringLiteral("codempField"), QStringLiteral("12"));
        QCOMPARE(s.vm->codempTexto(), QStringLiteral("12"));
        s.w.type(QStringLiteral("dbuserField"), QStringLiteral("cli"));
        QCOMPARE(s.vm->dbuser(), QStringLiteral("cli"));

        // Clearing the port shows 4567 at once; letters cannot be typed into it.
        QQuickItem* porta = fieldOf(s, QStringLiteral("portaField"));
        QVERIFY(porta);
        porta->forceActiveFocus();
        // End puts the cursor behind 4567, so one Backspace leaves 456: a partly typed port
        // reaches the view-model as it stands.
        QTest::keyClick(&s.w.window, Qt::Key_End);
        QTest::keyClick(&s.w.window, Qt::Key_Backspace);
        QCOMPARE(s.vm->portaTexto(), QStringLiteral("456"));
        QTest::keyClick(&s.w.window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&s.w.window, Qt::Key_Backspace);
        QCOMPARE(s.vm->portaTexto(), QStringLiteral("4567"));
        // The input's own text is compared as well as the view-model's, because the two could
        // differ after the view-model has replaced what was typed.
        QCOMPARE(porta->property("text").toString(), QStringLiteral("4567"));
        QTest::keyClick(&s.w.window, 'x');
        QCOMPARE(porta->property("text").toString(), QStringLiteral("4567"));

        // The database user's characters are hidden until the eye shows them.
        QQuickItem* dbuser = fieldOf(s, QStringLiteral("dbuserField"));
        QCOMPARE(dbuser->property("echoMode").toInt(), 2); // TextInput.Password
        // The eye is searched for inside its own control, so a button of the same name in another
        // field cannot be hit.
        s.w.click(s.w.find(QStringLiteral("dbuserField"))->findChild<QQuickItem*>(QStringLiteral("revealButton")));
        QVERIFY(s.vm->mostrarUsuarioBanco());
        // 0 is TextInput.Normal, so the text is now readable.
        QCOMPARE(dbuser->property("echoMode").toInt(), 0);

        s.w.click(s.w.find(QStringLiteral("layout-FichaConsumo")));
        QCOMPARE(s.vm->layoutPDV(), QStringLiteral("FichaConsumo"));
        s.w.click(s.w.find(QStringLiteral("largura-58mm")));
        QCOMPARE(s.vm->largura(), QStringLiteral("58mm"));
        s.w.click(s.w.find(QStringLiteral("autoCupomRow")));
        QVERIFY(s.vm->autoCupom());
        // The wording is written out here, not taken from the view-model's constant, so a change
        // of that constant shows up as a failure.
        QCOMPARE(s.w.find(QStringLiteral("estadoSalvo"))->property("text").toString(),
                 QStringLiteral("● Alterações não salvas"));
    }

    // Follows the panel from hidden to used and back: choosing raw printing shows it and lists the
    // queues, a queue is picked, a test voucher goes out once, and browser mode hides it again.
    void rawPrintingPanel()
    {
        Shown s;
        QVERIFY(show(s));
        QQuickItem* panel = s.w.find(QStringLiteral("painelEscPos"));
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        // While browser mode is on, the host is not asked for printers at all.
        QVERIFY(s.f.bridge.callsOf(QStringLiteral("list_printers")).isEmpty());
        s.w.click(s.w.find(QStringLiteral("modoEscPos")));
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(s.vm->model(), QStringLiteral("bematech4200"));
        QTRY_COMPARE(s.vm->impressoras().size(), 2);
        auto* box = s.w.find(QStringLiteral("impressoraSelect"))->findChild<QQuickItem*>(QStringLiteral("box"));
        QVERIFY(box);
        // The two queues plus the placeholder entry make three.
        QTRY_COMPARE(box->property("count").toInt(), 3);
        QCOMPARE(box->property("displayText").toString(), screens::ConfigurationViewModel::kPlaceholderImpressora);
        // Focusing the choice lists again.
        box->forceActiveFocus();
        // The count is a total: one call came from switching to raw printing and the second from
        // the focus.
        QTRY_COMPARE(s.f.bridge.callsOf(QStringLiteral("list_printers")).size(), 2);
        // The signal is sent by hand because a combo box emits it for a user's choice and not when
        // its index is set from code. Index 0 is the placeholder, 1 is Balcao and 2 is Cozinha.
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 2));
        QCOMPARE(s.vm->printerName(), QStringLiteral("Cozinha"));
        // Waited for, since the list fetched on focus may still be replacing the options.
        QTRY_COMPARE(box->property("displayText").toString(), QStringLiteral("Cozinha"));
        s.w.click(s.w.find(QStringLiteral("corteParcialRow")));
        QVERIFY(s.vm->corteParcial());
        s.w.click(s.w.find(QStringLiteral("valeTesteButton")));
        QTRY_VERIFY(s.w.find(QStringLiteral("resultadoImpressao"))->isVisible());
        QCOMPARE(s.f.bridge.callsOf(QStringLiteral("print_raw")).size(), 1);
        s.w.click(s.w.find(QStringLiteral("modoBrowser")));
        QTRY_VERIFY(!panel->isVisible());
    }

    // Both ways out are run through the same steps; the column holds the object name of the button
    // to click.
    void themeAtOnceAndRestoredOnCancel_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::addRow("Cancelar") << "cancelarButton";
        QTest::addRow("back arrow") << "backButton";
    }
    void themeAtOnceAndRestoredOnCancel()
    {
        QFETCH(QString, leaveBy);
        Shown s;
        QVERIFY(show(s));
        auto& theme = s.f.context->theme();
        QCOMPARE(theme.name(), QStringLiteral("dark"));
        s.w.click(s.w.find(QStringLiteral("tema-light")));
        // The theme changes on the click itself, while nothing has been saved.
        QCOMPARE(theme.name(), QStringLiteral("light"));
        QCOMPARE(s.vm->temaMarcado(), QStringLiteral("light"));
        s.w.click(s.w.find(leaveBy));
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        // Leaving has to undo the preview, and the check below makes sure that it did not store a
        // configuration on the way.
        QCOMPARE(theme.name(), QStringLiteral("dark"));
        QVERIFY(!s.f.context->config().hasConfig());
    }

    // The counterpart of cancelling: the new theme survives leaving, and the new server reaches
    // both the stored configuration and the session without a restart.
    void saveKeepsAndAppliesAtOnce()
    {
        Shown s;
        QVERIFY(show(s, QStringLiteral(R"({"state":{"config":{"servidor":"velho","porta":4567,"codemp":1,"theme":"dark"},"hasConfig":true},"version":0})")));
        s.w.click(s.w.find(QStringLiteral("tema-midnight")));
        QCOMPARE(s.f.context->theme().name(), QStringLiteral("midnight"));
        QQuickItem* servidor = fieldOf(s, QStringLiteral("servidorField"));
        servidor->forceActiveFocus();
        // With everything selected, the first typed character replaces "velho" and the rest follow
        // it.
        QTest::keyClick(&s.w.window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArrayLiteral("novo.host"))
            QTest::keyClick(&s.w.window, c);
        s.w.click(s.w.find(QStringLiteral("testarButton")));
        // The test runs against the typed, still unsaved server; the saving comes after it as a
        // separate step.
        QTRY_VERIFY(s.w.find(QStringLiteral("resultadoTeste"))->isVisible());
        QCOMPARE(s.vm->mensagemTeste(), screens::ConfigurationViewModel::kServidorAcessivel);
        s.w.click(s.w.find(QStringLiteral("salvarButton")));
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        QCOMPARE(s.f.context->theme().name(), QStringLiteral("midnight"));
        QCOMPARE(s.f.context->config().servidor(), QStringLiteral("novo.host"));
        // The session is checked apart from the configuration, since it holds the connection that
        // the login will use.
        QCOMPARE(s.f.context->session().connHost(), QStringLiteral("novo.host"));
        QCOMPARE(s.f.context->notifications().entries().last().text,
                 screens::ConfigurationViewModel::kConfiguracaoSalva);
    }

    // With no configuration stored, the server field starts without a value, so saving is refused
    // with a notification and the user stays on the screen.
    void validationFailureStays()
    {
        Shown s;
        QVERIFY(show(s));
        s.w.click(s.w.find(QStringLiteral("salvarButton")));
        QCOMPARE(s.f.context->notifications().entries().last().text, screens::ConfigurationViewModel::kServidorVazio);
        QCOMPARE(s.f.context->shell().screen(), QStringLiteral("config"));
    }

    // A field whose view-model turns the typed text into the value it already had shows that value,
    // not what was typed.
    void fieldShowsTheStoredValue_data()
    {
        QTest::addColumn<qint64>("codemp"); // stored
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed"); // after selecting all; empty: erased
        QTest::addColumn<QString>("shown");
        // "shown" is the text in the input and "held" the text in the view-model. Both are listed
        // because the fault guarded against is the two drifting apart.
        QTest::addColumn<QString>("held");
        // Stored 4567, erased, and turned back into 4567: the value ends where it began, so a
        // field that refreshes only on a change of value would stay empty.
        QTest::addRow("Porta at 4567 cleared") << qint64(0) << "portaField" << "" << "4567" << "4567";
        QTest::addRow("Porta at 4567 set to 0") << qint64(0) << "portaField" << "0" << "4567" << "4567";
        // The same trap for the company code: typing 0 over a stored 0 changes nothing in the
        // view-model, yet the typed 0 must not remain in the field. The next row starts from 7,
        // where the value does change.
        QTest::addRow("Código at 0 set to 0") << qint64(0) << "codempField" << "0" << "" << "";
        QTest::addRow("Código at 7 set to 0") << qint64(7) << "codempField" << "0" << "" << "";
    }
    void fieldShowsTheStoredValue()
    {
        QFETCH(qint64, codemp);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, held);
        Shown s;
        // The code is put in without quotes, so it is stored as a JSON number.
        QVERIFY(show(s, QStringLiteral(R"({"state":{"config":{"servidor":"h","porta":4567,"codemp":%1},"hasConfig":true},"version":0})")
                            .arg(codemp)));
        QQuickItem* input = fieldOf(s, field);
        QVERIFY(input);
        input->forceActiveFocus();
        QTest::keyClick(&s.w.window, Qt::Key_A, Qt::ControlModifier);
        // Backspace is needed just for the rows that erase; in the others the first typed
        // character replaces the selection.
        if (typed.isEmpty())
            key(s, Qt::Key_Backspace);
        for (const QChar c : typed)
            QTest::keyClick(&s.w.window, c.toLatin1());
        QCOMPARE(input->property("text").toString(), shown);
        QCOMPARE(field == QLatin1String("portaField") ? s.vm->portaTexto() : s.vm->codempTexto(), held);
        // Typing goes on from what is shown.
        QTest::keyClick(&s.w.window, '1');
        // Checks that the cursor stands behind the corrected text: with 4567 shown, a typed 1 must
        // give 45671 and not 14567.
        QCOMPARE(input->property("text").toString(), shown + QLatin1Char('1'));
    }

    // Escape in a field only leaves the field; outside the fields it leaves, asking first when something
    // is unsaved; asked, Escape goes back to editing.
    void escapeKeepsUnsavedChanges()
    {
        // Walks through five presses of Escape: the first leaves the field, the second asks, the
        // third withdraws the question, the fourth asks again and is answered by the button to go
        // on editing, and the fifth asks once more and is answered by discarding.
        Shown s;
        QVERIFY(show(s));
        QQuickItem* servidor = fieldOf(s, QStringLiteral("servidorField"));
        QQuickItem* pergunta = s.w.find(QStringLiteral("perguntaDescarte"));
        QVERIFY(pergunta);
        s.w.type(QStringLiteral("servidorField"), QStringLiteral("10.0.0.1"));
        // Changing the theme too gives discarding something visible to undo, checked at the end.
        // The click may take the focus, so the field gets it back afterwards.
        s.w.click(s.w.find(QStringLiteral("tema-light")));
        servidor->forceActiveFocus();
        // Without the focus in the field, the first Escape would already count as leaving the
        // screen, and the checks below would test the wrong step.
        QVERIFY(servidor->hasActiveFocus());

        key(s, Qt::Key_Escape);
        QVERIFY(!servidor->hasActiveFocus());
        QVERIFY(!pergunta->isVisible());
        QCOMPARE(s.f.context->shell().screen(), QStringLiteral("config"));
        // Leaving the field must not roll back what was typed in it.
        QCOMPARE(s.vm->servidor(), QStringLiteral("10.0.0.1"));

        key(s, Qt::Key_Escape);
        QVERIFY(pergunta->isVisible());
        QCOMPARE(s.f.context->shell().screen(), QStringLiteral("config"));
        key(s, Qt::Key_Escape);
        QVERIFY(!pergunta->isVisible());
        QCOMPARE(s.f.context->shell().screen(), QStringLiteral("config"));
        QCOMPARE(s.vm->servidor(), QStringLiteral("10.0.0.1"));

        key(s, Qt::Key_Escape);
        QVERIFY(pergunta->isVisible());
        s.w.click(s.w.find(QStringLiteral("continuarEditandoButton")));
        QVERIFY(!pergunta->isVisible());
        QCOMPARE(s.vm->servidor(), QStringLiteral("10.0.0.1"));

        key(s, Qt::Key_Escape);
        QVERIFY(pergunta->isVisible());
        s.w.click(s.w.find(QStringLiteral("descartarButton")));
        // Discarding leaves by the same path as cancelling: nothing is stored and the dark theme
        // is back.
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        QVERIFY(!s.f.context->config().hasConfig());
        QCOMPARE(s.f.context->theme().name(), QStringLiteral("dark"));
    }

    // Nothing has been touched, so a single Escape goes to the login screen without the question.
    void escapeWithNothingChangedLeaves()
    {
        Shown s;
        QVERIFY(show(s));
        key(s, Qt::Key_Escape);
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
    }

    // The connection test right after the printing section, before the extras.
    void sectionOrder()
    {
        Shown s;
        QVERIFY(show(s));
        const QStringList order{"servidorField", "codempField", "tema-dark",        "modoEscPos",
                                "testarButton",  "secaoCupomGaveta", "secaoPix", "secaoBalanca"};
        // Neighbours are compared pair by pair, which proves the whole order. A missing item fails
        // either way: as the first of a pair its -1 is below 0, and as the second it lies above
        // the item before it.
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(yOf(s, order[i - 1]) >= 0 && yOf(s, order[i - 1]) < yOf(s, order[i]),
                     qPrintable(order[i - 1] + QStringLiteral(" before ") + order[i]));
    }

    // The printer's caption and warning come in the platform's words.
    void printerWording()
    {
        Shown s;
        QVERIFY(show(s));
        // Raw printing is switched on first because the caption and the warning belong to the
        // panel that it shows.
        s.vm->escolherEscPos();
        QTRY_VERIFY(s.w.find(QStringLiteral("painelEscPos"))->isVisible());
        // Compared with the view-model's functions and not with fixed text, as the words differ
        // between platforms.
        QCOMPARE(s.w.find(QStringLiteral("impressoraSelect"))->property("label").toString(),
                 screens::ConfigurationViewModel::rotuloImpressora());
        QStringList texts;
        // The warning is made of several items, so the texts of all its descendants are gathered
        // and searched. The type is matched by class name because the C++ class is private to Qt.
        for (auto* t : s.w.find(QStringLiteral("avisoImpressora"))->findChildren<QQuickItem*>())
            if (t->inherits("QQuickText"))
                texts << t->property("text").toString();
        QVERIFY2(texts.contains(screens::ConfigurationViewModel::avisoImpressora()), qPrintable(texts.join('|')));
    }

    // Started from a token file with nothing stored: the screen says the token file is in effect, and
    // with which server; nothing is called saved; leaving without saving keeps the token's connection.
    void tokenFileShownAndKept()
    {
        // show() is of no use here: it would install the script without a token and wait for the
        // configuration screen, whereas a token leads to the login screen.
        Shown s;
        s.f.bridge.script = [](const QString& command, const json&) -> json {
            if (command == QLatin1String("read_token_file"))
                return json{{"host", "tok.host"}, {"port", 4600}, {"codemp", 3}, {"empresa", "Loja Tok"}, {"dbuser", "tu"}, {"dbname", "tn"}};
            return nullptr;
        };
        s.f.build();
        QVERIFY(s.w.open({1280, 2600}));
        // The token is enough for the shell to go on to the login, though no configuration is
        // stored.
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        s.f.context->shell().openConfig();
        QTRY_VERIFY(s.w.screen() && s.w.find(QStringLiteral("avisoToken")));
        s.vm = qvariant_cast<screens::ConfigurationViewModel*>(s.w.screen()->property("viewModel"));
        QVERIFY(s.vm);
        QQuickItem* aviso = s.w.find(QStringLiteral("avisoToken"));
        QVERIFY(aviso->isVisible());
        const QString texto = s.w.find(QStringLiteral("avisoTokenTexto"))->property("text").toString();
        // The four values are passed in one arg() call, which fills the places in a single pass,
        // so a value containing a percent sign and a digit could not be taken for a place.
        QCOMPARE(texto, screens::ConfigurationViewModel::kTokenEmUso.arg("tok.host", "4600", "3", "Loja Tok"));
        // Above the connection fields.
        QVERIFY(yOf(s, QStringLiteral("avisoToken")) < yOf(s, QStringLiteral("servidorField")));
        // The token being in effect must not make the footer claim that something was saved.
        QCOMPARE(footer(s), screens::ConfigurationViewModel::kNadaSalvo);

        s.w.type(QStringLiteral("servidorField"), QStringLiteral("outro.host"));
        QCOMPARE(footer(s), screens::ConfigurationViewModel::kAlteracoesNaoSalvas);
        s.w.click(s.w.find(QStringLiteral("cancelarButton")));
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        // The typed outro.host was dropped by cancelling, so the session still has the token's
        // server and port.
        QCOMPARE(s.f.context->session().connHost(), QStringLiteral("tok.host"));
        QCOMPARE(s.f.context->session().connPort(), 4600);

        // Saving another section with the connection fields left blank: saved, and the token's connection,
        // database user included, stays in effect.
        s.f.context->shell().openConfig();
        QTRY_VERIFY(s.w.screen() && s.w.find(QStringLiteral("salvarButton")));
        // The view-model is read from the screen just opened; the earlier pointer belonged to the
        // one that was left.
        s.vm = qvariant_cast<screens::ConfigurationViewModel*>(s.w.screen()->property("viewModel"));
        // The token's server is not copied into the field, so saving now would be refused as in
        // validationFailureStays() if no token were in effect.
        QVERIFY(s.vm && s.vm->servidor().isEmpty());
        s.vm->escolherEscPos();
        s.w.click(s.w.find(QStringLiteral("salvarButton")));
        QTRY_COMPARE(s.f.context->shell().screen(), QStringLiteral("login"));
        // A configuration now exists, but its missing connection must not replace the token's in
        // the session, as the next two checks show.
        QVERIFY(s.f.context->config().hasConfig());
        QCOMPARE(s.f.context->session().connHost(), QStringLiteral("tok.host"));
        QCOMPARE(s.f.context->session().connDBUser(), QStringLiteral("tu"));
    }

    // With a stored configuration and no token, the notice item still exists but is hidden, and
    // the footer reports the saved state.
    void tokenNoticeOnlyWithAToken()
    {
        Shown s;
        QVERIFY(show(s, QStringLiteral(R"({"state":{"config":{"servidor":"h","porta":4567,"codemp":1},"hasConfig":true},"version":0})")));
        QVERIFY(!s.w.find(QStringLiteral("avisoToken"))->isVisible());
        QCOMPARE(footer(s), screens::ConfigurationViewModel::kEstadoSalvo);
    }

    // The PIX preview line appearing while the city is typed moves nothing below it.
    void pixPreviewMovesNothing()
    {
        Shown s;
        QVERIFY(show(s));
        // Key and name are set directly on the view-model, so that the city is the last thing
        // missing and typing it makes the preview appear.
        s.vm->setPixChave(QStringLiteral("loja@exemplo.com.br"));
        s.vm->setPixNome(QStringLiteral("Loja Exemplo"));
        // The values must have reached the fields before the position is measured, or a late
        // layout change could be blamed on the preview.
        QTRY_COMPARE(s.w.find(QStringLiteral("pixNomeField"))->property("text").toString(), QStringLiteral("Loja Exemplo"));
        const qreal before = yOf(s, QStringLiteral("secaoBalanca"));
        QCOMPARE(s.w.find(QStringLiteral("pixPrevia"))->property("text").toString(), QString());
        s.w.type(QStringLiteral("pixCidadeField"), QStringLiteral("Cuiaba"));
        QVERIFY(!s.vm->pixPrevia().isEmpty());
        QVERIFY(s.w.find(QStringLiteral("pixPrevia"))->property("text").toString().contains(QStringLiteral("Cuiaba")));
        // Compared without tolerance: the preview's line has to keep its place while it has no
        // text.
        QCOMPARE(yOf(s, QStringLiteral("secaoBalanca")), before);
    }

    void everyControlIsNamed()
    {
        Shown s;
        QVERIFY(show(s));
        // The walk skips hidden items, so the raw printing panel is shown first to have its
        // controls checked as well.
        s.vm->escolherEscPos();
        QTRY_VERIFY(s.w.find(QStringLiteral("painelEscPos"))->isVisible());
        // Names as QML set them (Accessible.name), read through the accessibility attached object.
        QStringList unnamed;
        // A std::function gives the lambda a name by which it can call itself; it captures by
        // reference, so the list and the function must outlive the walk, as they do here.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            // inherits() also matches derived classes, so check boxes and switches count as
            // buttons. The names are given as text because these classes are private to Qt.
            if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextField")
                || item->inherits("QQuickComboBox")) {
                QObject* acc = nullptr;
                // The attached object is a QObject child of the item and appears among children(),
                // not among childItems().
                for (QObject* o : item->children())
                    if (o->inherits("QQuickAccessibleAttached"))
                        acc = o;
                // A control without the attached object is treated like one with an empty name,
                // and both are reported.
                const QString name = acc ? acc->property("name").toString() : QString();
                if (name.isEmpty())
                    unnamed << item->objectName() + QLatin1Char('(') + QString::fromLatin1(item->metaObject()->className())
                                   + QLatin1Char(')');
            }
            // The visual children are followed, because items made by a repeater hang there and
            // may have another QObject parent.
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(s.w.screen());
        // The failure lists every unnamed control at once, as object name and class, so they can
        // be found in the QML.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }
};

// Unlike the connection and printer tests, this one opens a window, so it needs the full
// application.
QTEST_MAIN(TestConfigScreen)
#include "tst_configscreen.moc"
