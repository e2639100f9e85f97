// tarvio-ctl contingencia: the contingency sales kept on this station, for support staff. `listar` shows
// one line per sale (waiting, sent with the back office's number, or waiting for someone with the
// refusal), `exportar` writes them whole to a JSON file, `tentar` puts a sale from the attention list
// back in line (the terminal sends it at its next run).
#if __has_include(<QtCore/QCoreApplication>) && __has_include(<qcoro/qcorotask.h>)

#include "tools/tarvio-ctl/SubCommands.h"

#include "client/ContingencyJournal.h"
#include "client/TerminalRecord.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>

namespace tarvio::ctl {

namespace {

using client::ContingencyJournal;
using client::TerminalRecord;
using client::TerminalRecordError;
using client::VendaContingencia;
using ordered_json = nlohmann::ordered_json;

// An application object that already exists is left alone, with its own names. Otherwise the first
// call builds one, and as a function-local static it lives until the process ends, so later calls
// return at the first test.
void garantirAplicacao()
{
    if (QCoreApplication::instance())
        return;
    // The same names as the terminal, so the data folder is the terminal's.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvio"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvio"));
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // are static like the application. argv ends with a null pointer, as main's does.
    static int argc = 1;
    static char name[] = "tarvio-ctl";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// For display only: 123456 centavos become 1234.56 and are written the Brazilian way, with a point
// for thousands and a comma for decimals. The export keeps the integer centavos, so no rounding
// gets into the file.
QString reais(qint64 centavos)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toCurrencyString(double(centavos) / 100.0, QStringLiteral("R$"));
}

// ordered_json keeps keys in the order they are inserted, so the order of these lines is the order
// in the exported file. Amounts stay integers in the unit the key names: a quantity of 1.5 is 1500
// in qtde_milesimos.
ordered_json paraJson(const VendaContingencia& v)
{
    ordered_json j;
    j["numero"] = utf8(v.numero);
    j["estado"] = utf8(client::nomeEstado(v.estado));
    j["passo"] = utf8(client::nomePasso(v.passo));
    j["criada"] = utf8(v.criada);
    j["atualizada"] = utf8(v.atualizada);
    j["codcx"] = v.codcx;
    j["codctrlcx"] = v.codctrlcx;
    j["codcli"] = v.codcli;
    j["codfun"] = v.codfun;
    j["total_centavos"] = v.totalCentavos;
    // The key is written even when there is no number, with null as its value. Both branches are
    // wrapped in ordered_json because the conditional operator needs one common type.
    j["codvnd"] = v.codvnd ? ordered_json(*v.codvnd) : ordered_json(nullptr);
    j["motivo"] = v.motivo.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(v.motivo));
    // Set before the loop so that a sale without items still has "itens": [] instead of lacking
    // the key. Each braced entry below is a list of pairs that start with a string, which nlohmann
    // turns into an object.
    j["itens"] = ordered_json::array();
    for (const auto& l : v.itens)
        j["itens"].push_back({{"codprod", l.codprod},
                              {"nome", utf8(l.nome)},
                              {"qtde_milesimos", l.qtdeMilesimos},
                              {"vlrunit_centavos", l.vlrunitCentavos}});
    j["pagamentos"] = ordered_json::array();
    for (const auto& p : v.pagamentos) {
        ordered_json e{{"idforma", p.idforma}, {"nomeforma", utf8(p.nomeforma)}, {"valor_centavos", p.valorCentavos}};
        // Unlike codvnd and motivo, an absent idprazo or dtavnc leaves its key out instead of
        // writing null.
        if (p.idprazo)
            e["idprazo"] = *p.idprazo;
        if (p.dtavnc)
            e["dtavnc"] = utf8(*p.dtavnc);
        j["pagamentos"].push_back(std::move(e));
    }
    return j;
}

// acao is the first free word and argumento the second: a file for exportar, a sale number for
// tentar. An empty acao means that none was given.
struct Opcoes {
    std::string acao;
    std::optional<std::string> argumento;
    std::optional<std::string> registro;
};

// Returns the exit code so that a caller can report and leave in one statement. The text goes to
// the error stream, which keeps the normal output for results.
int usoErrado(CtlIo& io, const std::string& texto)
{
    io.err << "tarvio-ctl contingencia: " << texto << "\n"
           << "Uso: tarvio-ctl contingencia listar|exportar ARQUIVO.json|tentar NÚMERO [--registro ARQUIVO]\n";
    return kExitUsage;
}

// The words are fully checked before the application object or the record is touched, so a usage
// error has no side effects.
int contingencia(const std::vector<std::string>& words, CtlIo& io)
{
    Opcoes o;
    for (size_t i = 0; i < words.size(); ++i) {
        // The option may stand anywhere among the words, and the last one wins if it is repeated.
        // With `tentar --registro r.db 17`, r.db is consumed by the ++i below and 17 still becomes
        // the argument.
        if (words[i] == "--registro") {
            if (i + 1 >= words.size())
                return usoErrado(io, "falta o arquivo depois de --registro.");
            o.registro = words[++i];
        } else if (o.acao.empty()) {
            o.acao = words[i];
        } else if (!o.argumento) {
            o.argumento = words[i];
        } else {
            return usoErrado(io, "argumento a mais: " + words[i]);
        }
    }
    if (o.acao != "listar" && o.acao != "exportar" && o.acao != "tentar")
        return usoErrado(io, o.acao.empty() ? "informe listar, exportar ou tentar." : "ação desconhecida: " + o.acao);
    if (o.acao == "listar" && o.argumento)
        return usoErrado(io, "listar não recebe argumentos.");
    if (o.acao != "listar" && !o.argumento)
        return usoErrado(io, o.acao == "exportar" ? "informe o arquivo de destino." : "informe o número da venda.");

    // Comes before arquivoPadrao() so that the application names are already set when the default
    // path is asked for.
    garantirAplicacao();
    const QString arquivo = o.registro ? QString::fromStdString(*o.registro) : TerminalRecord::arquivoPadrao();
    // A station without a record has nothing to list, which is a normal result for listar, but
    // tentar cannot find its sale and fails. exportar goes on and writes an empty array.
    if (!QFileInfo::exists(arquivo) && o.acao != "exportar") {
        if (o.acao == "tentar") {
            io.err << "Venda em contingência não encontrada: não há registro do terminal em " << utf8(arquivo) << ".\n";
            return kExitFailed;
        }
        io.out << "Nenhuma venda em contingência neste terminal (" << utf8(arquivo) << " não existe).\n";
        return kExitOk;
    }
    try {
        // The journal is built on *registro, so the record is declared first: locals are destroyed
        // in reverse order and the journal goes before it.
        std::unique_ptr<TerminalRecord> registro;
        std::unique_ptr<ContingencyJournal> journal;
        QList<VendaContingencia> vendas;
        // Without a file both pointers stay null and the list stays empty, which is enough for
        // exportar. tentar dereferences the journal further down and depends on the earlier return
        // for a missing file.
        if (QFileInfo::exists(arquivo)) {
            registro = std::make_unique<TerminalRecord>(arquivo);
            journal = std::make_unique<ContingencyJournal>(*registro);
            vendas = journal->vendas();
        }
        if (o.acao == "listar") {
            int aEnviar = 0;
            for (const auto& v : vendas) {
                std::string detalhe;
                // The back office's number is shown only when the sale also has the state enviada;
                // a number held in another state is not printed.
                if (v.codvnd && v.estado == client::EstadoContingencia::enviada)
                    detalhe = "venda " + std::to_string(*v.codvnd) + " no servidor";
                else if (v.estado == client::EstadoContingencia::atencao)
                    detalhe = utf8(v.motivo);
                io.out << utf8(v.numero) << "  " << utf8(v.criada) << "  " << utf8(reais(v.totalCentavos)) << "  "
                       << utf8(client::textoEstado(v.estado)) << (detalhe.empty() ? "" : ": ") << detalhe << "\n";
                // A sale being sent right now still counts as to be sent. Sent sales appear only
                // in the total: two aguardando, one enviando, one enviada and one atencao give 5
                // sales, 3 to send and 1 needing attention.
                if (v.estado == client::EstadoContingencia::aguardando
                    || v.estado == client::EstadoContingencia::enviando)
                    ++aEnviar;
            }
            const auto atencao = std::count_if(vendas.begin(), vendas.end(), [](const auto& v) {
                return v.estado == client::EstadoContingencia::atencao;
            });
            io.out << vendas.size() << " vendas em contingência: " << aEnviar << " a enviar, " << atencao
                   << " requerem atenção.\n";
            return kExitOk;
        }
        if (o.acao == "exportar") {
            ordered_json lista = ordered_json::array();
            for (const auto& v : vendas)
                lista.push_back(paraJson(v));
            const QString destino = QString::fromStdString(*o.argumento);
            // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed
            // export leaves an earlier file at the destination as it was.
            QSaveFile f(destino);
            const std::string texto = lista.dump(2) + "\n";
            // The order matters: open, write, then commit. A short write counts as a failure too,
            // and leaving without commit() discards the temporary file.
            if (!f.open(QIODevice::WriteOnly) || f.write(texto.data(), qint64(texto.size())) != qint64(texto.size())
                || !f.commit()) {
                io.err << "Não foi possível gravar " << utf8(destino) << ": " << utf8(f.errorString()) << "\n";
                return kExitFailed;
            }
            io.out << vendas.size() << " vendas em contingência exportadas para " << utf8(destino) << ".\n";
            return kExitOk;
        }
        const QString numero = QString::fromStdString(*o.argumento);
        // The operator knows the sale by its number, while the journal's retry takes the id, hence
        // the lookup first.
        const auto v = journal->porNumero(numero);
        if (!v) {
            io.err << "Venda em contingência não encontrada: " << *o.argumento << ".\n";
            return kExitFailed;
        }
        // A false result is reported as the sale not being on the attention list. The state in the
        // message is the one read by the lookup just above.
        if (!journal->tentarNovamente(v->id)) {
            io.err << "A venda " << *o.argumento << " não está na lista de atenção ("
                   << utf8(client::textoEstado(v->estado)) << ").\n";
            return kExitFailed;
        }
        io.out << "Venda " << *o.argumento << " voltou para a fila de envio.\n";
        return kExitOk;
    } catch (const TerminalRecordError& e) {
        // A TerminalRecordError from any step of the try block ends here as a message and a failed
        // status; other exceptions pass through to the caller.
        io.err << e.what() << "\n";
        return kExitFailed;
    }
}

// Built during static initialization, with contingencia() as the handler. The synopsis repeats the
// usage text in usoErrado(), so a change of syntax has to be made in both.
const SubCommandRegistrar contingenciaRegistrar{
    {"contingencia", "contingencia listar|exportar ARQUIVO.json|tentar NÚMERO [--registro ARQUIVO]",
     "as vendas em contingência deste terminal: lista (a enviar, enviadas com o número do servidor, as que "
     "requerem atenção com o motivo), exporta todas para um arquivo JSON, ou devolve uma venda da lista de "
     "atenção à fila de envio",
     contingencia}};

} // namespace

} // namespace tarvio::ctl

#endif
