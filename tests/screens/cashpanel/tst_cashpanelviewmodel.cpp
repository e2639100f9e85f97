// The cash panel's view-model over the scripted host bridge: what each movement sends, how balance
// replies and failures are shown, a movement recorded once however often it is confirmed, and the
// balance held between openings.
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "screens/cashpanel/CashMovementDialogViewModel.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using Reply = client::testing::FakeHostBridge::Reply;
using screens::CashBalancePanelViewModel;
using screens::CashMovementDialogViewModel;

namespace {

// The data object of a balance reply: control code 101, opened with 100, all other totals at zero.
// The figures need not add up, because the view-model shows the balance it receives: saldo(500)
// still carries an opening of 100. Movements, where a test gives them, are listed newest first.
json saldo(double valor, json movimentos = json::array())
{
    return json{{"codctrlcx", 101},  {"dtabrt", "16/12/2026 08:00"}, {"saldo", valor},
                {"vlrabrt", 100.0},  {"vlrvendas", 0.0},             {"vlrentradas", 0.0},
                {"vlrsangrias", 0.0}, {"movimentos", std::move(movimentos)}};
}

// Wraps the data in the server's own envelope. Reply::success only says that the command came
// back; the status inside says whether the server accepted it.
Reply ok(json data = json::object())
{
    return Reply::success(json{{"status", "ok"}, {"data", std::move(data)}});
}

// A refusal that still arrives as a successful reply, unlike Reply::failure, where the command
// itself fails. With nullptr the message key is left out, while "" sends it empty;
// balanceRead_data has a row for each.
Reply recusa(const char* message = nullptr)
{
    json r{{"status", "error"}};
    if (message)
        r["message"] = message;
    return Reply::success(std::move(r));
}

// The panel and its movement dialog wired as the view wires them, over a connected client.
struct Painel : ClientFixture {
    CashBalancePanelViewModel vm;
    CashMovementDialogViewModel dialogo;

    // The default 101 matches the code in saldo(). std::nullopt gives an open register without a
    // control period, which noControlCode needs.
    explicit Painel(std::optional<qint64> codctrlcx = 101)
    {
        client::CaixaSelecionado caixa;
        caixa.cod = 1;
        caixa.aberto = true;
        caixa.codctrlcx = codctrlcx;
        caixa.nomecx = QStringLiteral("Caixa Frente");
        // The register is in the session before the view-models get their context, so the control
        // code is there from the start.
        session.setCaixa(caixa);
        vm.setContext(&context);
        dialogo.setContext(&context);
        // The kind comes from the panel's view-model at the moment of confirming; the dialog
        // contributes only amount and history. Both objects live in one thread, so the call is
        // direct and registrar has been entered by the time confirmar returns. Naming vm as
        // receiver ends the connection when vm is destroyed.
        QObject::connect(&dialogo, &CashMovementDialogViewModel::confirmado, &vm,
                         [this](qint64 centavos, const QString& hist) { vm.registrar(vm.tipoMovimento(), centavos, hist); });
    }

    // Opens the panel and waits for the balance read to finish.
    void abrir()
    {
        // Opening starts the read by itself, so this uses up the first scripted balance reply. The
        // wait macro returns from the function it stands in, which is why this helper must stay
        // void.
        vm.setAberto(true);
        QTRY_VERIFY(!vm.carregando());
    }
    // Types one movement as the cashier would. abrirMovimento has to come first, since the dialog
    // is given its kind from vm.tipoMovimento(). A refused amount stops in confirmar and never
    // reaches registrar.
    void digitar(const QString& tipo, const QString& valor, const QString& hist)
    {
        vm.abrirMovimento(tipo);
        dialogo.setTipo(vm.tipoMovimento());
        dialogo.confirmar(valor, hist);
    }
    // Counts calls as they go out, so one whose reply is still held is included. The cast gives
    // QCOMPARE an int to set beside an int literal.
    [[nodiscard]] int enviados(const QString& comando) const { return int(comandos().count(comando)); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the one
// it is named after. Each test builds its own Painel, again for each row, so no balance, scripted
// reply or notification passes from one to the next.
class TestCashPanelViewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What is sent for what the cashier typed: the amount exactly as read, the history, the control
    // code, and for a withdrawal the empty password.
    void movementSent_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("hist");
        QTest::addColumn<QString>("comando");
        // The whole parameter text is compared character by character, so key order and number
        // format count: "12,5" goes out as 12.5 and "50" as 50, not 50.0.
        QTest::addColumn<QString>("params");
        QTest::addRow("withdrawal") << "sangria" << "12,5" << "Depósito"
                                    << "pdv.sangria" << R"({"valor":12.5,"hist":"Depósito","codctrlcx":101,"senha":""})";
        QTest::addRow("withdrawal, default history") << "sangria" << "50" << ""
                                    << "pdv.sangria" << R"({"valor":50,"hist":"Sangria de Caixa","codctrlcx":101,"senha":""})";
        // A history of blanks counts as none, so the default text for the kind is sent. An entry
        // has no senha key at all, not even an empty one.
        QTest::addRow("entry, default history") << "entrada" << "0,29" << "  "
                                    << "pdv.entradaCaixa" << R"({"valor":0.29,"hist":"Entrada de Caixa","codctrlcx":101})";
        // Reading stops at the first character that cannot belong to the number, so "19,99 reais"
        // gives 1999 centavos and 19.99 goes out. The history loses its outer blanks.
        QTest::addRow("entry, decimals kept exact") << "entrada" << "19,99 reais" << " Troco "
                                    << "pdv.entradaCaixa" << R"({"valor":19.99,"hist":"Troco","codctrlcx":101})";
        QTest::addRow("entry, thousands point") << "entrada" << "1.234,56" << "x"
                                    << "pdv.entradaCaixa" << R"({"valor":1234.56,"hist":"x","codctrlcx":101})";
        // 1,005 is 100.5 centavos, which rounds to 101 and goes out as 1.01.
        QTest::addRow("withdrawal, third decimal rounds") << "sangria" << "1,005" << "y"
                                    << "pdv.sangria" << R"({"valor":1.01,"hist":"y","codctrlcx":101,"senha":""})";
        // The largest amount a counter takes (beyond it is refused: tst_cashrules).
        QTest::addRow("large amount") << "entrada" << "999.999,99" << "z"
                                    << "pdv.entradaCaixa" << R"({"valor":999999.99,"hist":"z","codctrlcx":101})";
    }
    void movementSent()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, valor);
        QFETCH(QString, hist);
        QFETCH(QString, comando);
        QFETCH(QString, params);
        Painel p;
        // This one scripted balance serves both reads, the one on opening and the one after the
        // movement.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500)));
        p.bridge.script(comando, ok());
        p.abrir();
        p.digitar(tipo, valor, hist);
        // Both flags are needed: a recorded movement starts a new balance read, and the command
        // list checked below includes it.
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando());

        const auto calls = p.bridge.calls();
        QStringList enviados;
        for (const auto& c : calls)
            if (c.serverCommand() == comando)
                enviados << c.params();
        // Comparing the lists, not just one text, also proves that the command went out exactly
        // once.
        QCOMPARE(enviados, QStringList{params});
        // The order matters too: the balance is read again after the movement, never before its
        // answer.
        QCOMPARE(p.comandos(), (QStringList{QStringLiteral("pdv.saldoCaixa"), comando, QStringLiteral("pdv.saldoCaixa")}));
    }

    // An amount that is not positive sends nothing and leaves the dialog open.
    void invalidAmountSendsNothing()
    {
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500)));
        p.abrir();
        // confirmar refuses each of the four before it emits confirmado, so the dialog is still
        // open when abrirMovimento is called for the next one.
        for (const QString& typed : {QStringLiteral(""), QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("abc")})
            p.digitar(QStringLiteral("sangria"), typed, QStringLiteral("Banco"));
        // One turn of the event loop gives a wrongly queued command the chance to appear in the
        // list.
        QTest::qWait(0);
        QCOMPARE(p.comandos(), QStringList{QStringLiteral("pdv.saldoCaixa")});
        QCOMPARE(p.vm.tipoMovimento(), QStringLiteral("sangria"));
        // Equal notifications are not merged: four refused attempts leave four entries.
        QCOMPARE(p.textos(), QStringList(4, QStringLiteral("Informe um valor válido")));
    }

    // A second read after a balance of 100 is held: the reply or failure, the balance then held,
    // and the notification shown.
    void balanceRead_data()
    {
        QTest::addColumn<Reply>("resposta");
        QTest::addColumn<bool>("temSaldo");
        // Compared only where temSaldo is true; the 0.0 in the row without a balance is never
        // looked at.
        QTest::addColumn<double>("valor");
        QTest::addColumn<QStringList>("textos");
        QTest::addRow("ok") << ok(saldo(250.75)) << true << 250.75 << QStringList();
        // "success" is accepted just like "ok", and a balance below zero is held as it comes.
        QTest::addRow("success") << Reply::success(json{{"status", "success"}, {"data", saldo(-3.5)}}) << true << -3.5
                                 << QStringList();
        // An accepted reply without data leaves no balance: the 100 held before is dropped. The
        // refusals and failures below keep it instead.
        QTest::addRow("ok without data") << Reply::success(json{{"status", "ok"}}) << false << 0.0 << QStringList();
        QTest::addRow("refused with message") << recusa("Caixa fechado") << true << 100.0 << QStringList{"Caixa fechado"};
        QTest::addRow("refused without message") << recusa() << true << 100.0 << QStringList{"Erro ao carregar saldo"};
        // An empty message is treated like a missing one, so the cashier sees the default text and
        // not a blank notification.
        QTest::addRow("refused with empty message") << recusa("") << true << 100.0 << QStringList{"Erro ao carregar saldo"};
        QTest::addRow("command failed") << Reply::failure(QStringLiteral("Servidor ocupado")) << true << 100.0
                                        << QStringList{"Servidor ocupado"};
        QTest::addRow("command failed without text") << Reply::failure(QString()) << true << 100.0
                                                     << QStringList{"Erro ao carregar saldo"};
    }
    void balanceRead()
    {
        QFETCH(Reply, resposta);
        QFETCH(bool, temSaldo);
        QFETCH(double, valor);
        QFETCH(QStringList, textos);
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(100)));
        // Replies are served in the order they were scripted: abrir takes the 100 and carregar
        // takes this row's reply.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), resposta);
        p.abrir();
        QCOMPARE(p.vm.saldo()->saldo, 100.0);
        // Created after abrir so that it counts the second read alone: one change to true and one
        // back to false, also when the read fails.
        QSignalSpy estados(&p.vm, &CashBalancePanelViewModel::carregandoChanged);
        p.vm.carregar();
        // The flag is up as soon as carregar returns, before the reply has been handled.
        QVERIFY(p.vm.carregando());
        QTRY_VERIFY(!p.vm.carregando());
        QCOMPARE(estados.count(), 2);
        QCOMPARE(p.vm.temSaldo(), temSaldo);
        QCOMPARE(p.vm.estado(), temSaldo ? QStringLiteral("saldo") : QStringLiteral("vazio"));
        // saldo() may be dereferenced only while a balance is held.
        if (temSaldo)
            QCOMPARE(p.vm.saldo()->saldo, valor);
        QCOMPARE(p.textos(), textos);
        // A read that succeeds notifies nothing, so whatever is listed here has to be an error.
        for (const auto& e : p.notifications.entries())
            QCOMPARE(e.kind, client::Notifications::Kind::Error);
    }

    // Without an open control code nothing is asked and the panel says so.
    void noControlCode_data()
    {
        QTest::addColumn<bool>("semCaixa");
        QTest::addColumn<qint64>("codctrlcx");
        // The column is a plain qint64, so -1 marks "no value" in this table; noControlCode turns
        // it into std::nullopt.
        QTest::addRow("register without control period") << false << qint64(-1);
        QTest::addRow("control code 0") << false << qint64(0);
        QTest::addRow("no register") << true << qint64(0);
    }
    void noControlCode()
    {
        QFETCH(bool, semCaixa);
        QFETCH(qint64, codctrlcx);
        Painel p(codctrlcx < 0 ? std::nullopt : std::optional<qint64>(codctrlcx));
        // The register is taken away after the view-model got its context, so codctrlcx() has to
        // follow the session as it is now.
        if (semCaixa)
            p.session.setCaixa(std::nullopt);
        p.vm.setAberto(true);
        // Neither opening the panel nor asking for a read directly may send anything without a
        // code.
        p.vm.carregar();
        QTest::qWait(0);
        // A missing code, a code of 0 and a missing register all come out as 0.
        QCOMPARE(p.vm.codctrlcx(), qint64(0));
        QVERIFY(p.comandos().isEmpty());
        QVERIFY(!p.vm.carregando());
        QCOMPARE(p.vm.estado(), QStringLiteral("vazio"));
    }

    // A movement's outcome: the notification, whether the dialog stays, whether the balance is read again.
    void movementOutcome_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<Reply>("resposta");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("sucesso");
        QTest::addRow("withdrawal recorded") << "sangria" << ok() << "Sangria registrada" << true;
        // "success" counts as accepted here too, and a movement's reply needs no data.
        QTest::addRow("entry recorded") << "entrada" << Reply::success(json{{"status", "success"}}) << "Entrada registrada" << true;
        QTest::addRow("withdrawal refused") << "sangria" << recusa("Saldo insuficiente no caixa: disponível R$ 10,00")
                                            << "Saldo insuficiente no caixa: disponível R$ 10,00" << false;
        QTest::addRow("entry refused without message") << "entrada" << recusa() << "Erro" << false;
        // Acceptance has to be stated: a reply without a status is handled as a refusal.
        QTest::addRow("reply without status") << "entrada" << Reply::success(json::object()) << "Erro" << false;
        // This failure is taken as final and the balance is not read back. The broken connection
        // in movementAnswerLost is handled differently.
        QTest::addRow("command failed") << "sangria" << Reply::failure(QStringLiteral("Servidor ocupado")) << "Servidor ocupado" << false;
        QTest::addRow("command failed without text") << "entrada" << Reply::failure(QString())
                                                     << "Erro ao registrar lançamento" << false;
    }
    void movementOutcome()
    {
        QFETCH(QString, tipo);
        QFETCH(Reply, resposta);
        QFETCH(QString, texto);
        QFETCH(bool, sucesso);
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500)));
        // Reached only after a recorded movement. For a withdrawal of 20 from 500, a figure worked
        // out locally would be 480, so 520 can only have come from the server.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(520)));
        const QString comando = tipo == QLatin1String("sangria") ? QStringLiteral("pdv.sangria") : QStringLiteral("pdv.entradaCaixa");
        p.bridge.script(comando, resposta);
        int gavetas = 0;
        // The drawer function only counts its calls. It holds gavetas by reference, so the test
        // must wait for the movement to finish before the counter goes out of scope.
        p.vm.setAbrirGaveta([&gavetas]() -> QCoro::Task<bool> {
            ++gavetas;
            co_return true;
        });
        p.abrir();
        p.digitar(tipo, QStringLiteral("20"), QString());
        // Raised before the reply has been handled; while it is up, a further confirmation has to
        // be dropped.
        QVERIFY(p.vm.registrando());
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando());

        // The drawer opens for a recorded movement only.
        QCOMPARE(gavetas, sucesso ? 1 : 0);
        QCOMPARE(p.textos(), QStringList{texto});
        QCOMPARE(p.notifications.entries().at(0).kind,
                 sucesso ? client::Notifications::Kind::Success : client::Notifications::Kind::Error);
        QCOMPARE(p.vm.tipoMovimento(), sucesso ? QString() : tipo);
        // One read on opening, and a second only when the movement was recorded.
        QCOMPARE(p.enviados(QStringLiteral("pdv.saldoCaixa")), sucesso ? 2 : 1);
        // The balance is always the server's: only a new read changes it.
        QCOMPARE(p.vm.saldo()->saldo, sucesso ? 520.0 : 500.0);
    }

    // The answer to a movement is lost after it went out: the balance read back tells whether it was
    // recorded (a new movement of that kind, amount and history), and it is never sent a second time.
    void movementAnswerLost_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("lidoTipo");   // the new movement in the balance read back ("": none)
        QTest::addColumn<double>("lidoValor");
        QTest::addColumn<QString>("lidoHist");
        QTest::addColumn<bool>("registrada");
        QTest::addRow("withdrawal found: recorded") << "sangria" << "sangria" << 20.0 << "Banco" << true;
        QTest::addRow("entry found: recorded") << "entrada" << "entrada" << 20.0 << "Banco" << true;
        QTest::addRow("nothing new: not recorded") << "sangria" << "" << 0.0 << "" << false;
        // This row and the next two differ from the movement sent in one point each: 21 instead of
        // 20, an entry instead of a withdrawal, "Troco" instead of "Banco". One difference is
        // enough to say that it was not recorded.
        QTest::addRow("new one of another amount: not this one") << "sangria" << "sangria" << 21.0 << "Banco" << false;
        QTest::addRow("new one of another kind: not this one") << "sangria" << "entrada" << 20.0 << "Banco" << false;
        QTest::addRow("new one with another history: not this one") << "sangria" << "sangria" << 20.0 << "Troco" << false;
    }
    void movementAnswerLost()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, lidoTipo);
        QFETCH(double, lidoValor);
        QFETCH(QString, lidoHist);
        QFETCH(bool, registrada);
        Painel p;
        // Before: one old withdrawal of the same amount and history, which must not count as this one.
        const json antigo = json::array({json{{"cod", 7}, {"tipo", tipo.toStdString()}, {"hist", "Banco"}, {"hora", "09:00"}, {"valor", 20.0}}});
        json depois = antigo;
        // The new movement goes in front, as cod 8 before the old cod 7. With an empty lidoTipo
        // the list stays as it was, so its only match is the old one and the result must be "not
        // recorded".
        if (!lidoTipo.isEmpty())
            depois.insert(depois.begin(), json{{"cod", 8}, {"tipo", lidoTipo.toStdString()}, {"hist", lidoHist.toStdString()},
                                               {"hora", "09:05"}, {"valor", lidoValor}});
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500, antigo)));
        // The balance drops to 480 in each row, recorded or not, so the figure cannot settle the
        // question; only the list of movements can.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(480, depois)));
        const QString comando = tipo == QLatin1String("sangria") ? QStringLiteral("pdv.sangria") : QStringLiteral("pdv.entradaCaixa");
        const QString perdida = QStringLiteral("Connection reset by peer (os error 104)");
        // The text tells of a broken connection, so the server may have recorded the movement
        // before the answer was lost. That is what starts the check.
        p.bridge.script(comando, Reply::failure(perdida));
        int gavetas = 0;
        p.vm.setAbrirGaveta([&gavetas]() -> QCoro::Task<bool> {
            ++gavetas;
            co_return true;
        });
        p.abrir();
        p.digitar(tipo, QStringLiteral("20"), QStringLiteral("Banco"));
        // Two more presses of "Confirmar" while the outcome is being checked.
        (void)p.dialogo.confirmar(QStringLiteral("20"), QStringLiteral("Banco"));
        // Goes past the dialog to try the view-model's own guard; 2000 centavos is the "20" typed
        // above.
        p.vm.registrar(tipo, 2000, QStringLiteral("Banco"));
        // conferindo covers the check that follows the lost answer; without it the wait could end
        // before the outcome is known.
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando() && !p.vm.conferindo());

        QCOMPARE(p.enviados(comando), 1);
        // One read on opening and one for the check. The second also refreshes the panel, so a
        // movement found recorded needs no third.
        QCOMPARE(p.enviados(QStringLiteral("pdv.saldoCaixa")), 2);
        QCOMPARE(p.vm.saldo()->saldo, 480.0); // the balance read back is shown
        const QString nome = tipo == QLatin1String("sangria") ? QStringLiteral("Sangria") : QStringLiteral("Entrada");
        // The failure is shown first and the result of the check after it. The kind is lowered
        // because it stands inside the sentence: "a sangria não foi registrada".
        QCOMPARE(p.textos(), (QStringList{perdida,
                                          registrada ? nome + QStringLiteral(" registrada")
                                                     : QStringLiteral("Conferido no servidor: a %1 não foi registrada. Confira o valor e "
                                                                      "confirme novamente.").arg(nome.toLower())}));
        QCOMPARE(p.vm.tipoMovimento(), registrada ? QString() : tipo); // the dialog closes only when recorded
        // A movement proved by the balance read back opens the drawer just as a confirmed one
        // does.
        QCOMPARE(gavetas, registrada ? 1 : 0);
    }

    // A drawer that cannot be opened says why, after the movement was recorded all the same.
    void drawerFailureIsShown()
    {
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500)));
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(480)));
        p.bridge.script(QStringLiteral("pdv.sangria"), ok());
        p.vm.setAbrirGaveta([]() -> QCoro::Task<bool> {
            // The co_return below is never reached, but it makes the lambda a coroutine: the
            // exception is kept in the task and comes out where the task is awaited, not from the
            // call itself.
            throw client::HostError(QStringLiteral("Nome da impressora não configurado."));
            co_return false;
        });
        p.abrir();
        p.digitar(QStringLiteral("sangria"), QStringLiteral("20"), QString());
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando());
        // The order shows that the success is announced before the drawer is tried, so a printer
        // problem cannot hide it.
        QCOMPARE(p.textos(), (QStringList{QStringLiteral("Sangria registrada"), QStringLiteral("Nome da impressora não configurado.")}));
        // The balance is read again even though the drawer failed.
        QCOMPARE(p.vm.saldo()->saldo, 480.0);
    }

    // Confirming again while the movement is on its way sends nothing more.
    void confirmedTwiceSentOnce()
    {
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(500)));
        p.bridge.script(QStringLiteral("pdv.sangria"), ok());
        p.abrir();
        // Holding starts only after abrir, so the opening balance is answered while the movement's
        // reply stays out.
        p.bridge.hold(true);
        p.vm.abrirMovimento(QStringLiteral("sangria"));
        p.dialogo.setTipo(QStringLiteral("sangria"));
        QVERIFY(p.dialogo.confirmar(QStringLiteral("30"), QString()));
        // The dialog hands over the second press as well and returns true; it is registrar that
        // drops the repeat.
        QVERIFY(p.dialogo.confirmar(QStringLiteral("30"), QString()));
        p.vm.registrar(QStringLiteral("sangria"), 3000, QStringLiteral("Sangria de Caixa"));
        QTest::qWait(0);
        QCOMPARE(p.enviados(QStringLiteral("pdv.sangria")), 1);
        QVERIFY(p.vm.registrando());
        // Holding ends before the release. Otherwise the balance read that follows the movement
        // would be held in its turn and the wait below would time out.
        p.bridge.hold(false);
        p.bridge.releaseAll();
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando());
        QCOMPARE(p.enviados(QStringLiteral("pdv.sangria")), 1);
        QCOMPARE(p.textos(), QStringList{QStringLiteral("Sangria registrada")});
        // A press that arrives after the dialog closed records nothing.
        QCOMPARE(p.vm.tipoMovimento(), QString());
        // tipoMovimento is empty now, so the kind passed in is not enough: registrar acts only
        // while a movement is open.
        p.vm.registrar(QStringLiteral("sangria"), 3000, QStringLiteral("Sangria de Caixa"));
        QTest::qWait(0);
        QCOMPARE(p.enviados(QStringLiteral("pdv.sangria")), 1);

        // Once it is done, a new movement goes out.
        p.digitar(QStringLiteral("sangria"), QStringLiteral("5"), QString());
        QTRY_VERIFY(!p.vm.registrando() && !p.vm.carregando());
        // digitar opened the dialog again, so this press counts as a new movement and the total
        // goes from 1 to 2.
        QCOMPARE(p.enviados(QStringLiteral("pdv.sangria")), 2);
    }

    // Reopening shows the balance of the previous opening at once and replaces it when the reply comes.
    void reopeningKeepsTheLastBalance()
    {
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(100)));
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(80)));
        p.abrir();
        p.vm.abrirMovimento(QStringLiteral("entrada"));
        p.vm.setAberto(false);
        QCOMPARE(p.vm.tipoMovimento(), QString()); // closing the panel closes its dialog
        // A held reply keeps the moment between opening and answer still, so that it can be
        // checked.
        p.bridge.hold(true);
        p.vm.setAberto(true);
        QVERIFY(p.vm.carregando());
        // A held balance outranks the loading state: estado stays "saldo" although carregando is
        // true. laterReadWins has the opposite case, with nothing held yet.
        QCOMPARE(p.vm.estado(), QStringLiteral("saldo"));
        QCOMPARE(p.vm.saldo()->saldo, 100.0);
        p.bridge.releaseAll();
        QTRY_VERIFY(!p.vm.carregando());
        QCOMPARE(p.vm.saldo()->saldo, 80.0);
        QCOMPARE(p.enviados(QStringLiteral("pdv.saldoCaixa")), 2);
    }

    // While nothing is held, a read shows "carregando"; an answer to an earlier read never replaces a later one.
    void laterReadWins()
    {
        Painel p;
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(10)));
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(20)));
        p.bridge.hold(true);
        p.vm.setAberto(true);
        QCOMPARE(p.vm.estado(), QStringLiteral("carregando"));
        // Starts a second read while the one from opening is unanswered: the first will bring 10,
        // the second 20.
        p.vm.carregar();
        QTest::qWait(0);
        QCOMPARE(p.bridge.waitingCount(), 2);
        p.bridge.releaseOne();
        // The first answer is delivered by the event loop; the second is still held.
        QCoreApplication::processEvents();
        QCOMPARE(p.bridge.waitingCount(), 1);
        QCOMPARE(p.bridge.calls().size(), 2);
        // The 10 is dropped on arrival because a later read has begun, and the loading flag stays
        // up until that later read is answered.
        QVERIFY(!p.vm.temSaldo());
        QVERIFY(p.vm.carregando());
        p.bridge.releaseOne();
        QTRY_VERIFY(!p.vm.carregando());
        QCOMPARE(p.vm.saldo()->saldo, 20.0);
    }

    // The balance as shown: the server's figures, composition rows and movement rows.
    void balanceShown()
    {
        Painel p;
        json s = saldo(999.99, json::array({
            {{"cod", 4}, {"tipo", "outro"}, {"hist", "Troco da venda 7"}, {"hora", "10:05"}, {"valor", 2.5}},
            {{"cod", 3}, {"tipo", "sangria"}, {"hist", ""}, {"hora", "09:40"}, {"valor", 50}},
            {{"cod", 2}, {"tipo", "entrada"}, {"hist", "Troco"}, {"hora", "09:00"}, {"valor", 20}},
            {{"cod", 1}, {"tipo", "venda"}, {"hist", "Venda 7"}, {"hora", "08:30"}, {"valor", 12.3}},
        }));
        s["vlrvendas"] = 12.3;
        s["vlrentradas"] = 20;
        s["vlrsangrias"] = 50;
        // Without an opening date there is no "Aberto em" line at all, rather than one with a gap.
        s["dtabrt"] = "";
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(s));
        p.abrir();

        // Money is written with a no-break space after "R$"; an ordinary space here would make the
        // comparisons fail.
        const QString nb = QStringLiteral("\u00a0");
        // Shown as received, even though it is not opening + sales + entries - withdrawals.
        QCOMPARE(p.vm.saldoTexto(), "R$" + nb + "999,99");
        QVERIFY(!p.vm.saldoNegativo());
        QCOMPARE(p.vm.aberturaTexto(), QString());
        QStringList composicao;
        for (const QVariant& v : p.vm.composicao()) {
            const QVariantMap m = v.toMap();
            composicao << m["rotulo"].toString() + "|" + m["texto"].toString() + "|" + m["cor"].toString();
        }
        // The sign comes from the row and not from the figure: withdrawals arrive as 50 and are
        // shown as -R$ 50,00, while the opening has no sign.
        QCOMPARE(composicao, (QStringList{"Abertura|R$" + nb + "100,00|primary", "Vendas|+R$" + nb + "12,30|emerald",
                                          "Entradas|+R$" + nb + "20,00|blue", "Sangrias|-R$" + nb + "50,00|red"}));
        QStringList linhas;
        for (const QVariant& v : p.vm.movimentos()) {
            const QVariantMap m = v.toMap();
            linhas << QStringList{m["historico"].toString(), m["hora"].toString(), m["valorTexto"].toString(),
                                  m["corValor"].toString(), m["icone"].toString()}
                          .join(u'|');
        }
        // The rows keep the server's order. An empty history is shown as a dash, and "outro" is
        // drawn as money going out although its value arrives as a positive 2.5.
        QCOMPARE(linhas, (QStringList{
                             "Troco da venda 7|10:05|-R$" + nb + "2,50|red|wallet",
                             "—|09:40|-R$" + nb + "50,00|red|cashpanel/icons/arrow-down-left",
                             "Troco|09:00|+R$" + nb + "20,00|emerald|cashpanel/icons/arrow-up-right",
                             "Venda 7|08:30|+R$" + nb + "12,30|emerald|catalog/icons/receipt",
                         }));

        // A negative balance, and the opening date when there is one.
        p.bridge.clearScript(QStringLiteral("pdv.saldoCaixa"));
        // The script was cleared first so that this read gets the new balance and not the one with
        // four movements.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), ok(saldo(-0.5)));
        p.vm.carregar();
        QTRY_VERIFY(!p.vm.carregando());
        QVERIFY(p.vm.saldoNegativo());
        QCOMPARE(p.vm.saldoTexto(), "-R$" + nb + "0,50");
        QCOMPARE(p.vm.aberturaTexto(), QStringLiteral("Aberto em 16/12/2026 08:00"));
        QVERIFY(p.vm.movimentos().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a display, which still provides the event loop
// that the replies and waits need. The .moc include after it is required because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCashPanelViewModel)
#include "tst_cashpanelviewmodel.moc"
