// The configuration screen's rules over a scripted host: field rules, validation, what is stored when,
// the printer listing and choice, the connection test's calls, the test voucher, themes, saving.
#include "printing/ValeTeste.h"
#include "screens/config/ConfigurationViewModel.h"
#include "screens/config/PrinterWording.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using screens::ConfigurationViewModel;

namespace {

// A full configuration whose values differ from those of a station never set up: port 5000 against
// 4567, theme midnight against dark. A test that finds 5000 on the screen therefore knows it came
// from the store. The text is also compared whole after a cancelled edit or a connection test, so
// its member order and spacing matter.
const QString kStored = QStringLiteral(
    R"({"state":{"config":{"servidor":"srv.loja","porta":5000,"codemp":7,"empresa":"Loja","dbuser":"u1","dbname":"b1","layoutPDV":"PDVTouch","theme":"midnight"},"hasConfig":true},"version":0})");
// The width 58mm here and the company "Loja" in kStored are what the expected test voucher is
// built from, so changing either one breaks testVoucher(). The two switches have opposite values
// so that a mix-up between them shows.
const QString kPrintStored = QStringLiteral(R"({"largura":"58mm","cab1":"Rua A","cab2":"","autoVale":true,"autoCupom":false})");
// The printer "Velha" is deliberately absent from the scripted host's list. The text has no
// members for the thermal receipt or the cash drawer, and oldTextsLoadWithTheExtrasOff() expects a
// save to write it back character for character.
const QString kThermalEscPos =
    QStringLiteral(R"({"model":"epson_tm","printerName":"Velha","corteParcial":false,"linhasAvanco":2,"codepage":2})");

// A fixed time, because the voucher's bytes are built from it. The test and the screen each build
// the voucher, and with a running clock the two could differ.
const QDateTime kAgora(QDate(2026, 3, 5), QTime(14, 7, 9));

// The host's printers and print_raw answers, and a server that accepts every connection.
struct HostScript {
    // In the printer choice these two stand at positions 1 and 2, because position 0 is the
    // placeholder with an empty value.
    QStringList printers{QStringLiteral("Termica"), QStringLiteral("Cozinha")};
    // An empty failure text means the command succeeds. The texts are read at the moment of the
    // call, so a test can set or clear one on a screen that is already shown.
    QString listFailure;  // list_printers fails with this text when set
    QString printFailure; // print_raw fails with this text when set
    QString connectFailure;
};

// Installs the answers on the fixture's bridge. The lambda holds its own share of the HostScript,
// so the script stays valid for as long as the bridge keeps the function, and later changes
// through Screen::host reach it.
void script(ScreenFixture& f, std::shared_ptr<HostScript> s)
{
    f.bridge.script = [s](const QString& command, const json&) -> json {
        if (command == QLatin1String("list_printers")) {
            // The failure is thrown before any names are gathered, so a failed listing gives the
            // screen an error text and no partial list.
            if (!s->listFailure.isEmpty())
                throw client::HostError(s->listFailure);
            json names = json::array();
            for (const QString& p : s->printers)
                names.push_back(p.toStdString());
            return names;
        }
        // With no failure text set, print_raw drops through to the null answer at the end, which
        // stands for success. The same holds for connect_server below.
        if (command == QLatin1String("print_raw") && !s->printFailure.isEmpty())
            throw client::HostError(s->printFailure);
        if (command == QLatin1String("connect_server") && !s->connectFailure.isEmpty())
            throw client::HostError(s->connectFailure);
        // Server commands get an empty but successful reply, so a connection opened by a test does
        // not fail on whatever is sent over it.
        if (command == QLatin1String("send_command"))
            return json{{"status", "ok"}, {"data", json::object()}};
        // Commands without a case of their own, disconnect_server among them, succeed with no
        // data. The bridge records the calls, and the tests check those instead of an answer.
        return nullptr;
    };
}

// One station with its store, host and shown screen. The order of the members matters: they are
// destroyed from last to first, so the view model goes before the fixture that owns the context it
// points to.
struct Screen {
    ScreenFixture f;
    std::shared_ptr<HostScript> host = std::make_shared<HostScript>();
    std::unique_ptr<ConfigurationViewModel> vm;

    // Puts the stored texts in place, builds the context and shows the screen.
    explicit Screen(const QString& config = {}, const QString& print = {}, const QString& thermal = {})
    {
        // An empty argument leaves the key out of the store altogether, which is how a station
        // never set up looks. The texts are written before f.build(), so the context is built over
        // a store that already holds them.
        if (!config.isEmpty())
            f.settings->setValue(client::ConfigStore::kKey, config);
        if (!print.isEmpty())
            f.settings->setValue(QString::fromLatin1(printing::PrintConfig::kKey), print);
        if (!thermal.isEmpty())
            f.settings->setValue(QString::fromLatin1(printing::ThermalConfig::kKey), thermal);
        // The script has to be in place before show(): a screen whose stored model prints raw asks
        // for list_printers while it is being shown.
        script(f, host);
        f.build();
        show();
    }
    // Replaces the view model but keeps the context and the store, like closing the screen and
    // opening it again. Unsaved edits go with the old object, and pointers taken from vm earlier
    // are no longer valid.
    void show()
    {
        vm = std::make_unique<ConfigurationViewModel>();
        vm->setContext(f.context.get());
        // The clock belongs to the view model, so a newly created one has to be given the fixed
        // time again.
        vm->setClock([] { return kAgora; });
    }
    // A missing key reads as an empty string, so comparing with QString() is how the tests say
    // that nothing has been stored under that key.
    [[nodiscard]] QString stored(const QString& key) const { return f.settings->value(key).value_or(QString()); }
    [[nodiscard]] QString storedThermal() const { return stored(QString::fromLatin1(printing::ThermalConfig::kKey)); }
    [[nodiscard]] QString storedPrint() const { return stored(QString::fromLatin1(printing::PrintConfig::kKey)); }
    [[nodiscard]] QString storedConfig() const { return stored(client::ConfigStore::kKey); }
    // Returns the texts of the error notifications in their listed order, repeats included. Two
    // refused actions with the same cause give two equal entries, which validation() relies on.
    [[nodiscard]] QStringList errors() const
    {
        QStringList out;
        for (const auto& e : f.context->notifications().entries())
            if (e.kind == client::Notifications::Kind::Error)
                out << e.text;
        return out;
    }
    // Returns the values behind the choice's entries, not their labels. The first is the empty
    // value of the placeholder.
    [[nodiscard]] QStringList choiceValues() const
    {
        QStringList out;
        for (const QVariant& v : vm->opcoesImpressora())
            out << v.toMap().value(QStringLiteral("value")).toString();
        return out;
    }
    void valid()
    {
        vm->setServidor(QStringLiteral("  10.0.0.5  "));
        vm->setPortaTexto(QStringLiteral("4600"));
        vm->setCodempTexto(QStringLiteral("3"));
    }
};

// One edit of the screen, by field name, as the view makes it.
void edit(ConfigurationViewModel& vm, const QString& field, const QVariant& value)
{
    // The text form serves the text setters. Switches and the digit count are read from the
    // variant itself further down.
    const QString text = value.toString();
    // A name missing from this chain ends in QFAIL, which marks the running test as failed but
    // returns only from this helper. The calling test goes on, so a new field needs a branch here
    // before it gets a row in a table.
    if (field == QLatin1String("servidor")) vm.setServidor(text);
    else if (field == QLatin1String("porta")) vm.setPortaTexto(text);
    else if (field == QLatin1String("codemp")) vm.setCodempTexto(text);
    else if (field == QLatin1String("empresa")) vm.setEmpresa(text);
    else if (field == QLatin1String("dbuser")) vm.setDbuser(text);
    else if (field == QLatin1String("dbname")) vm.setDbname(text);
    else if (field == QLatin1String("theme")) vm.setTheme(text);
    else if (field == QLatin1String("layoutPDV")) vm.setLayoutPDV(text);
    else if (field == QLatin1String("largura")) vm.setLargura(text);
    else if (field == QLatin1String("cab1")) vm.setCab1(text);
    else if (field == QLatin1String("cab2")) vm.setCab2(text);
    else if (field == QLatin1String("autoVale")) vm.setAutoVale(value.toBool());
    else if (field == QLatin1String("autoCupom")) vm.setAutoCupom(value.toBool());
    else if (field == QLatin1String("model")) vm.setModel(text);
    else if (field == QLatin1String("printerName")) vm.setPrinterName(text);
    else if (field == QLatin1String("corteParcial")) vm.setCorteParcial(value.toBool());
    else if (field == QLatin1String("cupomTermico")) vm.setCupomTermico(value.toBool());
    else if (field == QLatin1String("abrirGaveta")) vm.setAbrirGaveta(value.toBool());
    else if (field == QLatin1String("pixChave")) vm.setPixChave(text);
    else if (field == QLatin1String("pixNome")) vm.setPixNome(text);
    else if (field == QLatin1String("pixCidade")) vm.setPixCidade(text);
    else if (field == QLatin1String("pixTxid")) vm.setPixTxid(text);
    else if (field == QLatin1String("balancaAtiva")) vm.setBalancaAtiva(value.toBool());
    else if (field == QLatin1String("balancaDigitos")) vm.setBalancaDigitos(value.toInt());
    else if (field == QLatin1String("balancaValor")) vm.setBalancaValor(text);
    else if (field == QLatin1String("vendaContingencia")) vm.setVendaContingencia(value.toBool());
    else QFAIL(qPrintable(QStringLiteral("unknown field ") + field));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, once per row. The tests build their own Screen, so no stored text,
// notification or recorded call carries over from one row to the next.
class TestConfigViewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text that gives no number, or gives zero, falls back to 4567. Any other number is kept as
    // typed even when no port can have it, so "-2" stays -2 and it is validar() that refuses it.
    void portFieldRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("porta");
        QTest::addColumn<QString>("shown");
        QTest::addRow("empty") << "" << 4567 << "4567";
        QTest::addRow("zero") << "0" << 4567 << "4567";
        QTest::addRow("not a number") << "abc" << 4567 << "4567";
        QTest::addRow("number") << "8080" << 8080 << "8080";
        QTest::addRow("blanks") << " 81 " << 81 << "81";
        QTest::addRow("above range kept for validation") << "70000" << 70000 << "70000";
        QTest::addRow("negative") << "-2" << -2 << "-2";
    }
    void portFieldRule()
    {
        QFETCH(QString, text);
        QFETCH(int, porta);
        QFETCH(QString, shown);
        // The rule is checked twice: here on the static function, and below through the field,
        // where the result must also reach the working configuration and the text shown.
        QCOMPARE(ConfigurationViewModel::portaDoTexto(text), porta);
        Screen s(kStored);
        // The spy is attached after the screen is shown, so only signals caused by the edit are
        // counted.
        QSignalSpy changed(s.vm.get(), &ConfigurationViewModel::configChanged);
        s.vm->setPortaTexto(text);
        // The port is optional because a stored configuration may lack it. After an edit it holds
        // a value, even if the field was emptied.
        QCOMPARE(s.vm->workingConfig().porta, std::optional<int>(porta));
        QCOMPARE(s.vm->portaTexto(), shown);
        // The field is told to show the number even when the number did not change ("" gives 4567 again).
        QVERIFY(changed.count() >= 1);
    }

    void companyFieldRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("codemp");
        QTest::addColumn<QString>("shown");
        // Unlike the port, the company number has no default to fall back on. What cannot be read
        // becomes 0, and 0 is shown as an empty field, so "x1" disappears from the screen instead
        // of leaving a 0 behind.
        QTest::addRow("empty") << "" << qint64(0) << "";
        QTest::addRow("zero shows empty") << "0" << qint64(0) << "";
        QTest::addRow("letters") << "x1" << qint64(0) << "";
        QTest::addRow("number") << "12" << qint64(12) << "12";
    }
    void companyFieldRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, codemp);
        QFETCH(QString, shown);
        Screen s(kStored);
        s.vm->setCodempTexto(text);
        // The expected value is a present 0, not an absent number. Validation refuses it with
        // kCodempVazio, as the rows below show.
        QCOMPARE(s.vm->workingConfig().codemp, std::optional<qint64>(codemp));
        QCOMPARE(s.vm->codempTexto(), shown);
    }

    // Validation stops at the first failure, and neither the test nor saving goes further.
    void validation_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("codemp");
        QTest::addColumn<QString>("error");
        // The checks run in the order server, port, company. The next row has all three wrong and
        // still expects only the server's message.
        QTest::addRow("blank server") << "   " << "4567" << "1" << ConfigurationViewModel::kServidorVazio;
        QTest::addRow("blank server first") << "" << "70000" << "" << ConfigurationViewModel::kServidorVazio;
        QTest::addRow("port above range") << "h" << "70000" << "1" << ConfigurationViewModel::kPortaInvalida;
        // The row uses "-1" because "0" cannot serve as a port that is too low: the field turns it
        // into 4567, which passes.
        QTest::addRow("port below 1") << "h" << "-1" << "1" << ConfigurationViewModel::kPortaInvalida;
        // Both ends of the port range are covered without a row of their own. Port 65535 here and
        // port 1 in the next row get past the port check, which shows in the complaint being about
        // the company instead.
        QTest::addRow("port 65535 ok, no company") << "h" << "65535" << "" << ConfigurationViewModel::kCodempVazio;
        QTest::addRow("negative company") << "h" << "1" << "-4" << ConfigurationViewModel::kCodempVazio;
        QTest::addRow("valid") << "h" << "1" << "1" << QString();
    }
    void validation()
    {
        QFETCH(QString, servidor);
        QFETCH(QString, porta);
        QFETCH(QString, codemp);
        QFETCH(QString, error);
        // Nothing is stored, so the test can tell at the end that the refused save left no
        // configuration behind.
        Screen s;
        QCOMPARE(s.vm->portaTexto(), QStringLiteral("4567")); // defaults of a station never set up
        QCOMPARE(s.vm->codempTexto(), QString());
        s.vm->setServidor(servidor);
        s.vm->setPortaTexto(porta);
        s.vm->setCodempTexto(codemp);
        QCOMPARE(ConfigurationViewModel::validar(s.vm->workingConfig()), error);
        // An empty text from validar() means the configuration is valid. That row ends here, since
        // what follows is about refusal.
        if (error.isEmpty())
            return;
        QSignalSpy closed(s.vm.get(), &ConfigurationViewModel::fechar);
        QVERIFY(!s.vm->salvar());
        QCoro::waitFor(s.vm->testar());
        // salvar() and testar() each validate and each post their own message, hence the same text
        // twice.
        QCOMPARE(s.errors(), QStringList({error, error}));
        QVERIFY(s.f.bridge.callsOf(QStringLiteral("connect_server")).isEmpty());
        // A connection test starts by disconnecting, so validation has to come before that step.
        // Otherwise a mistyped port would cost the operator an open connection.
        QVERIFY(s.f.bridge.callsOf(QStringLiteral("disconnect_server")).isEmpty());
        QVERIFY(!s.vm->temResultadoTeste());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(s.storedConfig(), QString());
        QVERIFY(!s.f.context->config().hasConfig());
    }

    void missingStoredFieldsAreRefused()
    {
        // An older stored configuration without port or company: the screen says what is missing.
        Screen s(QStringLiteral(R"({"state":{"config":{"servidor":"h"},"hasConfig":true},"version":0})"));
        // A port missing from a stored configuration stays missing and shows as empty. The default
        // 4567 applies to a station with nothing stored, or to a field the user empties, and is
        // not used to fill gaps here.
        QCOMPARE(s.vm->portaTexto(), QString());
        QCOMPARE(s.vm->layoutPDV(), QString());
        QCOMPARE(s.vm->temaMarcado(), QStringLiteral("dark"));
        QVERIFY(!s.vm->salvar());
        // Port and company are both missing, but the port is checked first, so one message
        // appears, about the port.
        QCOMPARE(s.errors(), QStringList{ConfigurationViewModel::kPortaInvalida});
    }

    void showsTheStoredRecords()
    {
        // Passes all three records, so a field read from the wrong one would show a default or
        // another field's value.
        Screen s(kStored, kPrintStored, kThermalEscPos);
        QCOMPARE(s.vm->servidor(), QStringLiteral("srv.loja"));
        QCOMPARE(s.vm->portaTexto(), QStringLiteral("5000"));
        QCOMPARE(s.vm->codempTexto(), QStringLiteral("7"));
        QCOMPARE(s.vm->empresa(), QStringLiteral("Loja"));
        QCOMPARE(s.vm->dbuser(), QStringLiteral("u1"));
        QCOMPARE(s.vm->dbname(), QStringLiteral("b1"));
        QCOMPARE(s.vm->temaMarcado(), QStringLiteral("midnight"));
        QCOMPARE(s.vm->temaSalvo(), QStringLiteral("midnight"));
        QCOMPARE(s.vm->layoutPDV(), QStringLiteral("PDVTouch"));
        QCOMPARE(s.vm->largura(), QStringLiteral("58mm"));
        QCOMPARE(s.vm->cab1(), QStringLiteral("Rua A"));
        QVERIFY(s.vm->autoVale());
        QVERIFY(!s.vm->autoCupom());
        // A stored "epson_tm" is raw printing with that model chosen.
        QCOMPARE(s.vm->model(), QStringLiteral("epson_tm"));
        QVERIFY(!s.vm->modoBrowser());
        QVERIFY(!s.vm->naoSalvo());
        QVERIFY(!s.vm->mostrarUsuarioBanco());
        s.vm->setMostrarUsuarioBanco(true);
        QVERIFY(s.vm->mostrarUsuarioBanco());
        QVERIFY(!s.vm->naoSalvo()); // showing the characters changes nothing
        // Pressing "ESC/POS Direto" chooses the default model of that mode.
        s.vm->escolherEscPos();
        // This happens even though the screen was already in raw mode with epson_tm chosen:
        // pressing the mode again replaces the model instead of keeping it.
        QCOMPARE(s.vm->model(), QStringLiteral("bematech4200"));
    }

    // Which record each field belongs to, and when it reaches the store: thermal settings at once (and
    // kept after "Cancelar"), everything else only on "Salvar".
    void storedWhen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("record"); // "config", "print" or "thermal"
        QTest::addColumn<QString>("storedMember"); // the member as stored after "Salvar"
        // The texts of the configuration record lose the blanks around them when stored, here "
        // novo.host " to "novo.host". The header lines of the print record keep theirs, as the
        // cab1 row shows.
        QTest::addRow("servidor") << "servidor" << QVariant("  novo.host ") << "config" << R"("servidor":"novo.host")";
        QTest::addRow("porta") << "porta" << QVariant("9000") << "config" << R"("porta":9000)";
        QTest::addRow("codemp") << "codemp" << QVariant("42") << "config" << R"("codemp":42)";
        QTest::addRow("empresa") << "empresa" << QVariant(" Bar do Zé ") << "config" << R"("empresa":"Bar do Zé")";
        QTest::addRow("dbuser") << "dbuser" << QVariant(" cli_02 ") << "config" << R"("dbuser":"cli_02")";
        QTest::addRow("dbname") << "dbname" << QVariant("banco ") << "config" << R"("dbname":"banco")";
        QTest::addRow("theme") << "theme" << QVariant("light") << "config" << R"("theme":"light")";
        QTest::addRow("layoutPDV") << "layoutPDV" << QVariant("FichaConsumo") << "config"
                                   << R"("layoutPDV":"FichaConsumo")";
        // The values from here on must differ from kPrintStored and kThermalEscPos, or the edit
        // would change nothing and the check on naoSalvo() would fail. That is why largura becomes
        // 80mm, autoVale goes to false and autoCupom to true.
        QTest::addRow("largura") << "largura" << QVariant("80mm") << "print" << R"("largura":"80mm")";
        QTest::addRow("cab1") << "cab1" << QVariant(" Rua B ") << "print" << R"("cab1":" Rua B ")";
        QTest::addRow("cab2") << "cab2" << QVariant("Tel 1") << "print" << R"("cab2":"Tel 1")";
        QTest::addRow("autoVale") << "autoVale" << QVariant(false) << "print" << R"("autoVale":false)";
        QTest::addRow("autoCupom") << "autoCupom" << QVariant(true) << "print" << R"("autoCupom":true)";
        QTest::addRow("model") << "model" << QVariant("generic") << "thermal" << R"("model":"generic")";
        QTest::addRow("printerName") << "printerName" << QVariant("Cozinha") << "thermal"
                                     << R"("printerName":"Cozinha")";
        QTest::addRow("corteParcial") << "corteParcial" << QVariant(true) << "thermal" << R"("corteParcial":true)";
        QTest::addRow("cupomTermico") << "cupomTermico" << QVariant(true) << "thermal" << R"("cupomTermico":true)";
        QTest::addRow("abrirGaveta") << "abrirGaveta" << QVariant(true) << "thermal" << R"("abrirGaveta":true)";
        // The pix, balanca and contingencia records are further values of the record column, each
        // with a store key of its own. Their members are named differently from the screen's
        // fields: pixChave is stored as "chave", and vendaContingencia as "ativa".
        QTest::addRow("pixChave") << "pixChave" << QVariant("loja@exemplo.com.br") << "pix" << R"("chave":"loja@exemplo.com.br")";
        QTest::addRow("pixNome") << "pixNome" << QVariant("Bar do Zé") << "pix" << R"("nome":"Bar do Zé")";
        QTest::addRow("pixCidade") << "pixCidade" << QVariant("Cuiabá") << "pix" << R"("cidade":"Cuiabá")";
        QTest::addRow("pixTxid") << "pixTxid" << QVariant("CAIXA1") << "pix" << R"("txid":"CAIXA1")";
        QTest::addRow("balancaAtiva") << "balancaAtiva" << QVariant(true) << "balanca" << R"("ativo":true)";
        // The default is 5 digits, so 6 counts as a change. In the same way "peso" in the next row
        // differs from the default "preco".
        QTest::addRow("balancaDigitos") << "balancaDigitos" << QVariant(6) << "balanca" << R"("digitosCodigo":6)";
        QTest::addRow("balancaValor") << "balancaValor" << QVariant("peso") << "balanca" << R"("valor":"peso")";
        QTest::addRow("vendaContingencia") << "vendaContingencia" << QVariant(true) << "contingencia" << R"("ativa":true)";
    }
    // The forms offered for contingency are the session's; until someone chooses, those without terms.
    void contingencyFormsAreTheSessions()
    {
        // The session has no payment forms yet, so the list is empty and only the note explains
        // which forms will apply.
        Screen s(kStored, kPrintStored, kThermalEscPos);
        QVERIFY(s.vm->formasContingencia().isEmpty());
        QVERIFY(s.vm->notaFormasContingencia().startsWith(QStringLiteral("Formas de pagamento: as sem prazo.")));
        QSignalSpy mudou(s.vm.get(), &ConfigurationViewModel::extrasChanged);
        client::FormaPgto dinheiro, credito;
        dinheiro.id = 1;
        dinheiro.nome = QStringLiteral("Dinheiro");
        credito.id = 2;
        credito.nome = QStringLiteral("Cartão de Crédito");
        // With tipolnc at 1 this form counts as one with terms and starts out not permitted.
        // Dinheiro leaves the member at its default and is permitted from the start.
        credito.tipolnc = 1;
        // The forms arrive after the screen is already shown, so extrasChanged has to be emitted
        // for the view to read the list again.
        s.f.context->session().setFormasPgto({dinheiro, credito});
        QVERIFY(mudou.count() > 0);
        auto permitidas = [&] {
            QStringList out;
            for (const auto& v : s.vm->formasContingencia())
                if (v.toMap().value(QStringLiteral("permitida")).toBool())
                    out << v.toMap().value(QStringLiteral("nome")).toString();
            return out;
        };
        QCOMPARE(permitidas(), QStringList{QStringLiteral("Dinheiro")});
        // The first choice starts from the default set instead of an empty one. Adding form 2 to
        // the permitted form 1 gives [1,2], so Dinheiro is not lost.
        s.vm->alternarFormaContingencia(2);
        s.vm->alternarFormaContingencia(99); // not a form of the session: nothing changes
        QCOMPARE(permitidas(), (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("Cartão de Crédito")}));
        QVERIFY(s.vm->naoSalvo());
        QVERIFY(s.vm->salvar());
        // The forms are stored by id. Id 99 must not appear, and "ativa" stays false because
        // choosing forms does not switch contingency sales on.
        QCOMPARE(s.stored(client::ContingenciaConfig::kKey), QStringLiteral(R"({"ativa":false,"formas":[1,2]})"));
    }

    // Each row runs twice on a fresh screen, first cancelling and then saving, and follows the
    // edited field into its record while checking that the others stay as they were.
    void storedWhen()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, record);
        QFETCH(QString, storedMember);

        // An empty key means that the record is one of the three the screen was started with. The
        // tests below use it to tell those from the extra records, which have nothing stored at
        // the start.
        const QString extraKey = record == QLatin1String("pix")       ? QString::fromLatin1(printing::PixConfig::kKey)
                                 : record == QLatin1String("balanca") ? QString::fromLatin1(printing::BalancaConfig::kKey)
                                 : record == QLatin1String("contingencia") ? client::ContingenciaConfig::kKey
                                                                      : QString();
        for (const bool save : {false, true}) {
            Screen s(kStored, kPrintStored, kThermalEscPos);
            // Taken before the edit, since a thermal field changes the stored text as soon as it
            // is edited.
            const QString config = s.storedConfig(), print = s.storedPrint(), thermal = s.storedThermal();
            edit(*s.vm, field, value);
            // The PIX receiver and scale labels are stored by "Salvar" only.
            if (!extraKey.isEmpty())
                QCOMPARE(s.stored(extraKey), QString());
            // This holds for thermal fields too. They count as unsaved until "Salvar", although
            // their new value is already in the store.
            QVERIFY(s.vm->naoSalvo());
            QCOMPARE(s.storedConfig(), config);
            QCOMPARE(s.storedPrint(), print);
            if (record == QLatin1String("thermal"))
                QVERIFY2(s.storedThermal().contains(storedMember), qPrintable(s.storedThermal()));
            else
                QCOMPARE(s.storedThermal(), thermal);

            QSignalSpy closed(s.vm.get(), &ConfigurationViewModel::fechar);
            if (save) {
                QVERIFY(s.vm->salvar());
                QVERIFY(!s.vm->naoSalvo());
                const QString now = !extraKey.isEmpty()                   ? s.stored(extraKey)
                                    : record == QLatin1String("config") ? s.storedConfig()
                                    : record == QLatin1String("print")  ? s.storedPrint()
                                                                        : s.storedThermal();
                QVERIFY2(now.contains(storedMember), qPrintable(now));
                QCOMPARE(s.f.context->notifications().entries().last().text, ConfigurationViewModel::kConfiguracaoSalva);
            } else {
                s.vm->cancelar();
                QCOMPARE(s.storedConfig(), config);
                QCOMPARE(s.storedPrint(), print);
                // Compares two yes-or-no answers: after cancelling, the thermal text must differ
                // from the first one if a thermal field was edited, and must be equal to it
                // otherwise. Cancelling therefore does not roll thermal edits back.
                QCOMPARE(s.storedThermal() != thermal, record == QLatin1String("thermal"));
                if (!extraKey.isEmpty())
                    QCOMPARE(s.stored(extraKey), QString());
                // Shown again, the screen starts from the stored records.
                s.show();
                // For a thermal field the new screen starts from the edited value, which by now is
                // the stored one, so nothing counts as unsaved.
                QCOMPARE(s.vm->naoSalvo(), false);
                QCOMPARE(s.vm->workingConfig(), s.f.context->config().config());
            }
            // Saving and cancelling both ask the view to close exactly once. In the cancel case
            // the spy's view model has already been replaced by show(), but the spy keeps the
            // signals it recorded.
            QCOMPARE(closed.count(), 1);
        }
    }

    // Texts stored before the counter extras existed load with every extra off, and a save writes the
    // thermal text back as it was.
    void oldTextsLoadWithTheExtrasOff()
    {
        Screen s(kStored, kPrintStored, kThermalEscPos);
        QVERIFY(!s.vm->cupomTermico());
        QVERIFY(!s.vm->abrirGaveta());
        // No PIX record is stored at all, which must read as an inactive receiver with an empty
        // preview. The scale's defaults below, 5 digits and "preco", come from a missing record in
        // the same way.
        QVERIFY(!s.vm->workingPix().ativo());
        QVERIFY(s.vm->pixPrevia().isEmpty());
        QVERIFY(!s.vm->balancaAtiva());
        QCOMPARE(s.vm->balancaDigitos(), 5);
        QCOMPARE(s.vm->balancaValor(), QStringLiteral("preco"));
        QVERIFY(s.vm->salvar());
        // Extras that are off are left out of the text instead of being written as false,
        // otherwise this comparison would fail.
        QCOMPARE(s.storedThermal(), kThermalEscPos);
        QCOMPARE(s.storedPrint(), kPrintStored);

        // The preview shows the name and city as the code carries them.
        s.show();
        s.vm->setPixChave(QStringLiteral("+5565999999999"));
        s.vm->setPixNome(QStringLiteral("Padaria e Confeitaria São João Batista"));
        // Key and name are not enough for a preview. It appears once the city is filled in too.
        QVERIFY(s.vm->pixPrevia().isEmpty());
        s.vm->setPixCidade(QStringLiteral("Várzea Grande"));
        // The accents are dropped and the name is cut to the 25 characters that a PIX code allows
        // for it: "Padaria e Confeitaria Sao" is 7+1+1+1+11+1+3 = 25, so "João Batista" falls
        // away.
        QCOMPARE(s.vm->pixPrevia(), QStringLiteral("Padaria e Confeitaria Sao · Varzea Grande"));
    }

    void savedFormIsExact()
    {
        // Starts from an empty store, so the texts below also pin down the default of every member
        // the test does not set, such as the theme "dark" and the empty database names.
        Screen s;
        s.valid();
        s.vm->setEmpresa(QStringLiteral(" Loja "));
        s.vm->setLayoutPDV(QStringLiteral("FichaConsumo"));
        s.vm->setLargura(QStringLiteral("58mm"));
        QVERIFY(s.vm->salvar());
        // The whole text is compared, so the order of the members and the numbers written without
        // quotes are part of what is checked. The blanks typed around the address and around "
        // Loja " are gone.
        QCOMPARE(s.storedConfig(),
                 QStringLiteral(R"({"state":{"config":{"servidor":"10.0.0.5","porta":4600,"codemp":3,"empresa":"Loja",)"
                                R"("dbuser":"","dbname":"","layoutPDV":"FichaConsumo","theme":"dark"},"hasConfig":true},"version":0})"));
        QCOMPARE(s.storedPrint(),
                 QStringLiteral(R"({"largura":"58mm","cab1":"","cab2":"","autoVale":false,"autoCupom":false})"));
        // Saving writes the thermal record even though no thermal field was touched. The default
        // model is "browser", so a new station does not print raw.
        QCOMPARE(s.storedThermal(), QStringLiteral(
            R"({"model":"browser","printerName":"","corteParcial":false,"linhasAvanco":2,"codepage":2})"));
        // The running context takes the saved configuration over at once; it does not have to be
        // built again.
        QVERIFY(s.f.context->config().hasConfig());
        QCOMPARE(s.f.context->config().layoutPDV(), QStringLiteral("FichaConsumo"));
    }

    void unwritableSettingsAreNotReportedAsSaved()
    {
        Screen s(kStored);
        // The typed values are valid, so salvar() gets past validation and the refusal can only
        // come from the write.
        s.valid();
        // The settings file's place is taken by a folder: no write can succeed.
        const QString path = s.f.settings->filePath();
        // Removing the file comes first, because a folder cannot be created under a name that a
        // file still holds. Starting the screen with a stored text is what puts a file there.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QSignalSpy closed(s.vm.get(), &ConfigurationViewModel::fechar);
        QVERIFY(!s.vm->salvar());
        QCOMPARE(s.errors(), QStringList{ConfigurationViewModel::kGravacaoFalhou});
        QCOMPARE(closed.count(), 0);
        // The edits stay pending and the screen stays open, so the user loses nothing and can
        // press save again.
        QVERIFY(s.vm->naoSalvo());
    }

    // The footer says "salva" only when a configuration is stored: not on a first start, not with
    // changes pending, and again after a save.
    void footerState_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("edit"); // servidor typed, or empty
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("footer");
        // Pending edits take precedence over what is stored: an edited screen shows the same
        // footer whether or not a configuration exists. Only without edits does the stored state
        // decide between kNadaSalvo and kEstadoSalvo.
        QTest::addRow("nothing stored") << QString() << QString() << false << ConfigurationViewModel::kNadaSalvo;
        QTest::addRow("nothing stored, edited") << QString() << "h" << false << ConfigurationViewModel::kAlteracoesNaoSalvas;
        QTest::addRow("nothing stored, saved") << QString() << "h" << true << ConfigurationViewModel::kEstadoSalvo;
        QTest::addRow("stored") << kStored << QString() << false << ConfigurationViewModel::kEstadoSalvo;
        QTest::addRow("stored, edited") << kStored << "h" << false << ConfigurationViewModel::kAlteracoesNaoSalvas;
    }
    void footerState()
    {
        QFETCH(QString, stored);
        // Inside this test the name hides the helper function edit(), so the field is set through
        // the view model directly.
        QFETCH(QString, edit);
        QFETCH(bool, save);
        QFETCH(QString, footer);
        Screen s(stored);
        QSignalSpy changed(s.vm.get(), &ConfigurationViewModel::naoSalvoChanged);
        if (!edit.isEmpty())
            s.vm->setServidor(edit);
        if (save) {
            // A first start has no company number and saving would be refused without one. The
            // port needs no such help, since its default is valid.
            s.vm->setCodempTexto(QStringLiteral("1"));
            QVERIFY(s.vm->salvar());
        }
        QCOMPARE(s.vm->estadoSalvo(), footer);
        if (!edit.isEmpty())
            QVERIFY(changed.count() > 0); // the view is told
    }

    // Escape outside the fields: leaves when nothing is unsaved, else asks; asked, Escape or "Continuar
    // editando" go back to editing with everything kept, "Descartar" leaves without saving.
    void leavingAsksWhenUnsaved_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("answer"); // after the first Escape: "escape", "continuar", "descartar"
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        // "asked" and "closed" describe the state after the answer, not after the first Escape.
        // The rows with an answer therefore expect the question to be gone.
        QTest::addRow("nothing changed: leaves") << false << QString() << false << true;
        QTest::addRow("changed: asks") << true << QString() << true << false;
        QTest::addRow("changed, Escape again: back to editing") << true << "escape" << false << false;
        QTest::addRow("changed, continue editing") << true << "continuar" << false << false;
        QTest::addRow("changed, discarded: leaves") << true << "descartar" << false << true;
    }
    void leavingAsksWhenUnsaved()
    {
        QFETCH(bool, edited);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        Screen s(kStored);
        QSignalSpy fechar(s.vm.get(), &ConfigurationViewModel::fechar);
        if (edited)
            s.vm->setServidor(QStringLiteral("outro"));
        s.vm->sair();
        // The same call has two meanings: with the question open, sair() withdraws it instead of
        // leaving. An impatient double Escape thus cannot throw the edits away.
        if (answer == QLatin1String("escape"))
            s.vm->sair();
        else if (answer == QLatin1String("continuar"))
            s.vm->continuarEditando();
        else if (answer == QLatin1String("descartar"))
            s.vm->descartar();
        QCOMPARE(s.vm->perguntandoDescarte(), asked);
        QCOMPARE(fechar.count(), closed ? 1 : 0);
        // After "Descartar" the view model still holds "outro". Discarding only closes the screen,
        // and the stored values come back with the next view model that is shown.
        QCOMPARE(s.vm->servidor(), edited ? QStringLiteral("outro") : QStringLiteral("srv.loja"));
        QCOMPARE(s.f.context->config().servidor(), QStringLiteral("srv.loja")); // never saved by leaving
    }

    // The printer's caption and warning name the platform's print system; this build uses its own.
    void printerWording_data()
    {
        // The print system travels through the table as an int and is cast back in the test, so
        // the enum needs no registration with Qt's type system.
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("Windows") << int(screens::PrintSystem::Windows) << "Impressora Windows"
                                 << "O nome da impressora deve ser exatamente igual ao que aparece no Windows (Painel de "
                                    "Controle → Dispositivos e Impressoras). As impressoras são listadas "
                                    "automaticamente ao clicar no campo acima.";
        QTest::addRow("CUPS") << int(screens::PrintSystem::Cups) << "Impressora (fila do CUPS)"
                              << "O nome da impressora deve ser exatamente igual ao nome da fila no sistema de "
                                 "impressão (CUPS), como o sistema a lista (Configurações → Impressoras, ou lpstat -p). "
                                 "As impressoras são listadas automaticamente ao clicar no campo acima.";
    }
    void printerWording()
    {
        QFETCH(int, system);
        QFETCH(QString, rotulo);
        QFETCH(QString, aviso);
        const auto wording = screens::printerWording(screens::PrintSystem(system));
        QCOMPARE(wording.rotulo, rotulo);
        QCOMPARE(wording.aviso, aviso);
        // Both wordings are checked on every platform, because printerWording() takes the system
        // as an argument. The view model's own texts follow kPrintSystem, so they are compared
        // only in the row for the platform being built.
        if (screens::PrintSystem(system) == screens::kPrintSystem) {
            QCOMPARE(ConfigurationViewModel::rotuloImpressora(), rotulo);
            QCOMPARE(ConfigurationViewModel::avisoImpressora(), aviso);
        }
    }

    // The theme is shown at once; leaving without saving shows the stored one again, saving keeps it.
    void themeSwitchAndRestore_data()
    {
        QTest::addColumn<QString>("stored"); // stored theme member, "" for an empty one
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("after");
        QTest::addRow("cancel restores") << "midnight" << "light" << false << "midnight";
        QTest::addRow("save keeps") << "midnight" << "light" << true << "light";
        // An empty stored theme is displayed as dark, so cancelling returns to dark while the
        // stored member remains empty.
        QTest::addRow("empty restores dark") << "" << "light" << false << "dark";
        QTest::addRow("back to dark, saved") << "light" << "dark" << true << "dark";
    }
    void themeSwitchAndRestore()
    {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(bool, save);
        QFETCH(QString, after);
        Screen s(QStringLiteral(R"({"state":{"config":{"servidor":"h","porta":1,"codemp":1,"theme":"%1"},"hasConfig":true},"version":0})")
                     .arg(stored));
        auto& theme = s.f.context->theme();
        QCOMPARE(theme.name(), stored.isEmpty() ? QStringLiteral("dark") : stored);
        // Changes the theme of the whole application before anything is saved, which is why
        // leaving without saving has to set it back.
        s.vm->setTheme(chosen);
        QCOMPARE(theme.name(), chosen);
        QCOMPARE(s.vm->temaMarcado(), chosen);
        if (save)
            QVERIFY(s.vm->salvar());
        else
            s.vm->cancelar();
        QCOMPARE(theme.name(), after);
        // After cancelling, the configuration keeps exactly what was stored. In the row with the
        // empty theme that is "", not the "dark" shown on the screen.
        QCOMPARE(s.f.context->config().theme(), save ? chosen : stored);
    }

    // A changed connection, theme or layout field hides the last test result; print settings do not.
    void testResultClearedByConfigFields_data()
    {
        // The eight fields marked true belong to the configuration record. The last two stand for
        // the print and thermal records, which have no bearing on the connection that was tested.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("cleared");
        QTest::addRow("servidor") << "servidor" << QVariant("x") << true;
        QTest::addRow("porta") << "porta" << QVariant("1") << true;
        QTest::addRow("codemp") << "codemp" << QVariant("9") << true;
        QTest::addRow("empresa") << "empresa" << QVariant("E") << true;
        QTest::addRow("dbuser") << "dbuser" << QVariant("u") << true;
        QTest::addRow("dbname") << "dbname" << QVariant("d") << true;
        QTest::addRow("theme") << "theme" << QVariant("light") << true;
        QTest::addRow("layoutPDV") << "layoutPDV" << QVariant("FichaConsumo") << true;
        QTest::addRow("cab1") << "cab1" << QVariant("c") << false;
        QTest::addRow("corteParcial") << "corteParcial" << QVariant(true) << false;
    }
    void testResultClearedByConfigFields()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, cleared);
        Screen s(kStored);
        // The stored values are valid and the scripted host accepts the connection, so a result is
        // there to be hidden. Waiting for the call to finish keeps it from arriving after the
        // edit.
        QCoro::waitFor(s.vm->testar());
        QVERIFY(s.vm->temResultadoTeste());
        edit(*s.vm, field, value);
        QCOMPARE(s.vm->temResultadoTeste(), !cleared);
    }

    void connectionTestCalls_data()
    {
        // The leading disconnect closes the operator's connection. A test that succeeds closes its
        // own as well, while a refused one has nothing to close, so its sequence is one call
        // shorter.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("sequence");
        QTest::addRow("reachable") << QString()
                                   << QStringList{"disconnect_server", "connect_server", "disconnect_server"};
        QTest::addRow("refused") << "Erro ao conectar em 10.0.0.5:4600: Connection refused (os error 111)"
                                 << QStringList{"disconnect_server", "connect_server"};
    }
    void connectionTestCalls()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, sequence);
        Screen s(kStored);
        auto& server = s.f.context->server();
        // An operator's connection is open: the test closes it and leaves the client without a token.
        QCoro::waitFor(server.connect(QStringLiteral("srv.loja"), 5000, QStringLiteral("TOKEN")));
        QVERIFY(server.isConnected());
        // Set only after the operator's connection is open, otherwise that connect would be
        // refused too.
        s.host->connectFailure = failure;
        // Drops the calls of the operator's connection, so that the sequence below holds only
        // those of the test.
        s.f.bridge.calls.clear();
        s.valid();
        // While the host connects, the screen says it is testing, and a second press does nothing.
        bool testingWhileConnecting = false;
        // A copy of the current script, which the wrapper below passes the calls on to. Calling
        // f.bridge.script from inside the wrapper would call the wrapper itself without end.
        auto plain = s.f.bridge.script;
        s.f.bridge.script = [&](const QString& command, const json& args) -> json {
            if (command == QLatin1String("connect_server")) {
                testingWhileConnecting = s.vm->testando() && !s.vm->temResultadoTeste();
                // The second press, made while the first test is still running. If it were not
                // ignored it would add calls of its own and the sequence check would fail.
                QCoro::waitFor(s.vm->testar());
            }
            return plain(command, args);
        };
        QCoro::waitFor(s.vm->testar());
        QVERIFY(testingWhileConnecting);
        QVERIFY(!s.vm->testando());
        QCOMPARE(s.f.bridge.sequence(), sequence);
        const json args = s.f.bridge.callsOf(QStringLiteral("connect_server")).at(0).args;
        // The whole argument object is compared, so the test connection carries host and port and
        // no token.
        QVERIFY2(args == json({{"host", "10.0.0.5"}, {"port", 4600}}), args.dump().c_str());
        QVERIFY(s.vm->temResultadoTeste());
        QCOMPARE(s.vm->testeOk(), failure.isEmpty());
        // The host's failure text is shown word for word, while success uses the screen's own
        // message.
        QCOMPARE(s.vm->mensagemTeste(), failure.isEmpty() ? ConfigurationViewModel::kServidorAcessivel : failure);
        // The operator's connection is not restored, even when the test succeeds. The client ends
        // without a token and without a heartbeat that would keep calling a closed server.
        QVERIFY(!server.isConnected());
        QCOMPARE(server.token(), QString());
        QVERIFY(!server.heartbeatRunning());
        // The configuration is not touched by a test.
        QCOMPARE(s.storedConfig(), kStored);
    }

    // When the printers are listed: on showing and on a change of mode only while the list is empty and
    // the mode is raw; on every focus of the choice.
    void listingWhen()
    {
        Screen s; // "browser": nothing listed
        QVERIFY(s.f.bridge.callsOf(QStringLiteral("list_printers")).isEmpty());
        s.vm->escolherEscPos();
        // The names arrive through the event loop after the call has been made, so the test waits
        // for them instead of comparing at once.
        QTRY_COMPARE(s.vm->impressoras(), (QStringList{"Termica", "Cozinha"}));
        QCOMPARE(s.f.bridge.callsOf(QStringLiteral("list_printers")).size(), 1);
        // Neither another raw model nor a trip through browser mode and back asks the host again,
        // because the list is already filled. The count stays at 1.
        s.vm->setModel(QStringLiteral("elgin_i9"));
        s.vm->escolherBrowser();
        s.vm->escolherEscPos();
        QCOMPARE(s.f.bridge.callsOf(QStringLiteral("list_printers")).size(), 1);
        // The host's list changes without the screen knowing. Focusing the choice is what picks up
        // a printer installed while the screen is open, even though the list is not empty.
        s.host->printers = {QStringLiteral("Nova")};
        s.vm->focoNaImpressora();
        QTRY_COMPARE(s.vm->impressoras(), QStringList{"Nova"});
        QCOMPARE(s.f.bridge.callsOf(QStringLiteral("list_printers")).size(), 2);

        Screen raw(kStored, {}, kThermalEscPos); // raw printing stored: listed when shown
        QCOMPARE(raw.f.bridge.callsOf(QStringLiteral("list_printers")).size(), 1);
    }

    void printerChoice_data()
    {
        QTest::addColumn<QString>("stored");      // stored printerName
        QTest::addColumn<QString>("failure");     // list_printers failure, if any
        QTest::addColumn<QStringList>("values");  // the choice's values
        QTest::addColumn<int>("shown");
        QTest::addRow("listed") << "Cozinha" << QString() << QStringList{"", "Termica", "Cozinha"} << 2;
        // A stored printer that the host does not list is added after the listed ones, here at
        // position 3. Without it the choice would show a different printer from the one the
        // settings name.
        QTest::addRow("no longer listed stays") << "Velha" << QString() << QStringList{"", "Termica", "Cozinha", "Velha"}
                                                << 3;
        QTest::addRow("none stored") << "" << QString() << QStringList{"", "Termica", "Cozinha"} << 0;
        // A failed listing leaves no names, so only the placeholder and the stored printer remain,
        // the latter at position 1.
        QTest::addRow("listing failed")
            << "Velha" << "Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: " << QStringList{"", "Velha"} << 1;
        QTest::addRow("listing failed, none stored")
            << "" << "Erro ao conectar ao CUPS: No such file or directory (os error 2)" << QStringList{""} << 0;
    }
    void printerChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QString, failure);
        QFETCH(QStringList, values);
        QFETCH(int, shown);
        // The stored text holds only the model and the printer's name, so the record is also read
        // with its other members missing. "generic" is a raw model, which makes the listing
        // relevant.
        Screen s(kStored, {}, QStringLiteral(R"({"model":"generic","printerName":"%1"})").arg(stored));
        s.host->listFailure = failure;
        s.vm->focoNaImpressora();
        QTRY_VERIFY(!s.vm->listando());
        // The error is kept exactly as the host gave it, line breaks included.
        QCOMPARE(s.vm->erroImpressoras(), failure);
        QCOMPARE(s.choiceValues(), values);
        QCOMPARE(s.vm->indiceImpressora(), shown);
        QCOMPARE(s.vm->opcoesImpressora().at(0).toMap().value("label").toString(),
                 ConfigurationViewModel::kPlaceholderImpressora);
        // Choosing an entry stores it at once.
        s.vm->escolherImpressora(int(values.size()) - 1);
        QCOMPARE(printing::ThermalConfig::fromJsonText(s.storedThermal()).printerName(), values.last());
        QCOMPARE(s.vm->indiceImpressora(), int(values.size()) - 1);
        // A later listing clears the last error first.
        s.host->listFailure.clear();
        s.vm->focoNaImpressora();
        // Checked before waiting: the old error goes when the new listing starts, not when it
        // ends.
        QVERIFY(s.vm->erroImpressoras().isEmpty());
        QTRY_VERIFY(!s.vm->listando());
        QVERIFY(s.vm->impressoras().size() == 2);
    }

    void testVoucher_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // Built once for its size, so that the expected message follows the voucher's real length
        // instead of a number written here.
        const auto bytes = printing::valeTesteEscPos(QStringLiteral("58mm"), QStringLiteral("Loja"), kAgora);
        QTest::addRow("sent") << "Termica" << QString()
                              << QStringLiteral("Vale de teste enviado para Termica (%1 bytes).").arg(bytes.size());
        // A failure that already opens with a Portuguese sentence is shown unchanged. The next
        // row's text does not, so it gets one in front and keeps the system's words after it.
        QTest::addRow("spooler refuses") << "Termica" << "Falha ao enviar para impressora 'Termica': Not Found"
                                         << "Falha ao enviar para impressora 'Termica': Not Found";
        // A failure in the system's own words still opens with a Portuguese sentence.
        QTest::addRow("system's words") << "Termica" << "The printer or class does not exist., IPP status 0x0406"
                                        << "Não foi possível imprimir. The printer or class does not exist., IPP status 0x0406";
        QTest::addRow("no printer") << "" << QString() << ConfigurationViewModel::kSemImpressora;
    }
    void testVoucher()
    {
        QFETCH(QString, printer);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        Screen s(kStored, kPrintStored, QStringLiteral(R"({"model":"generic","printerName":"%1"})").arg(printer));
        s.host->printFailure = failure;
        QCoro::waitFor(s.vm->imprimirTeste());
        QVERIFY(!s.vm->imprimindoTeste());
        QVERIFY(s.vm->temResultadoImpressao());
        // A missing printer counts as a failed print and leaves a result with a message, just like
        // a refusal by the host.
        QCOMPARE(s.vm->impressaoOk(), printer.size() > 0 && failure.isEmpty());
        QCOMPARE(s.vm->mensagemImpressao(), message);
        const auto calls = s.f.bridge.callsOf(QStringLiteral("print_raw"));
        // Without a printer name the screen answers by itself and the host is not called.
        if (printer.isEmpty()) {
            QVERIFY(calls.isEmpty());
            return;
        }
        // One call even when the host refuses it: a failed print is not tried again.
        QCOMPARE(calls.size(), 1);
        // The support tool's test voucher, on the screen's paper width and company name.
        const auto bytes = printing::valeTesteEscPos(QStringLiteral("58mm"), QStringLiteral("Loja"), kAgora);
        // The comparison covers every byte of the voucher and its printer name. It works because
        // the screen's clock and the expected voucher share kAgora.
        QVERIFY(calls[0].args == json({{"printerName", printer.toStdString()}, {"data", json(bytes)}}));
        QVERIFY(!s.vm->naoSalvo()); // printing a test changes nothing
    }
};

// Runs the tests with a core application and no GUI, so they need no display. The include below
// brings in the code that moc generates for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestConfigViewModel)
#include "tst_configviewmodel.moc"
