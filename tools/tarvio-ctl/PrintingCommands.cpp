// tarvio-ctl's printing sub-commands: the printer list, a test voucher to a printer, and the vouchers or
// receipt of a sale rendered to an ESC/POS, HTML or PDF file. Built only when tarvio-ctl links the
// printing library.
#if __has_include(<QtGui/QGuiApplication>) && __has_include(<qcoro/qcorotask.h>)

#include "tools/tarvio-ctl/SubCommands.h"

#include "client/Records.h"
#include "host/Host.h"
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/HtmlRender.h"
#include "printing/PrintConfig.h"
#include "printing/ValeTeste.h"
#include "printing/VoucherPrinter.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

#include <fstream>
#include <iostream>
#include <sstream>

namespace tarvio::ctl {

namespace {

using json = nlohmann::json;

// Rich-text layout needs a GUI application; the tool runs headless.
std::unique_ptr<QGuiApplication> guiApp()
{
    // Set only when the user has chosen no platform, and before the application is built, because
    // the platform plugin is loaded in its constructor.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because the application returned below outlives this call and still refers to argc
    // and argv.
    static int argc = 1;
    static char name[] = "tarvio-ctl";
    static char* argv[] = {name, nullptr};
    // The caller owns the application and must keep it until the rendering is done.
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Prints one bare name per line, so the output can be fed to other commands. With no printers it
// prints nothing and still succeeds.
int listPrinters(const std::vector<std::string>& words, CtlIo& io)
{
    if (!words.empty()) {
        io.err << "Uso: tarvio-ctl impressoras\n";
        return kExitUsage;
    }
    // The host exists only for this statement; the outcome is a value of its own and remains
    // usable.
    const host::Outcome outcome = host::makeHost()->invoke("list_printers", json::object());
    if (!outcome.ok) {
        io.err << outcome.error << "\n";
        return kExitFailed;
    }
    for (const auto& name : outcome.value)
        io.out << name.get<std::string>() << "\n";
    return kExitOk;
}

// Reads "--name value" options after the positional words; false on an unknown or incomplete option.
bool readOptions(const std::vector<std::string>& words, std::size_t from, std::map<std::string, std::string>& opts,
                 const std::vector<std::string>& known, CtlIo& io)
{
    // Each step takes a name and its value. For vale-teste, from is 1, so words[1] is read as a
    // name and words[2] as its value.
    for (std::size_t i = from; i < words.size(); i += 2) {
        const std::string& key = words[i];
        // An unknown name and a known name at the very end, with no value after it, give the same
        // message.
        if (std::find(known.begin(), known.end(), key) == known.end() || i + 1 >= words.size()) {
            io.err << "Opção inválida: " << key << "\n";
            return false;
        }
        // A repeated option overwrites the earlier value.
        opts[key] = words[i + 1];
    }
    return true;
}

// Gives the current time unless --agora fixes it, which makes the documents independent of the
// clock. On false the message is already written, and the callers only return kExitUsage.
bool parseAgora(const std::map<std::string, std::string>& opts, QDateTime& agora, CtlIo& io)
{
    agora = QDateTime::currentDateTime();
    const auto it = opts.find("--agora");
    if (it == opts.end())
        return true;
    agora = QDateTime::fromString(QString::fromStdString(it->second), Qt::ISODate);
    if (!agora.isValid()) {
        io.err << "Data e hora inválidas (use AAAA-MM-DDTHH:MM:SS): " << it->second << "\n";
        return false;
    }
    return true;
}

// words[0] is the printer, so the options are read from index 1. The test for no words comes
// first, which guarantees that words[0] exists later on.
int testVoucher(const std::vector<std::string>& words, CtlIo& io)
{
    std::map<std::string, std::string> opts;
    if (words.empty() || !readOptions(words, 1, opts, {"--largura", "--empresa", "--agora"}, io)) {
        io.err << "Uso: tarvio-ctl vale-teste IMPRESSORA [--largura 80mm|58mm] [--empresa NOME]\n";
        return kExitUsage;
    }
    QDateTime agora;
    if (!parseAgora(opts, agora, io))
        return kExitUsage;
    // The default width comes from a default-constructed PrintConfig, not from the settings saved
    // on the station.
    const QString largura =
        opts.count("--largura") ? QString::fromStdString(opts["--largura"]) : printing::PrintConfig().largura();
    const QString empresa =
        opts.count("--empresa") ? QString::fromStdString(opts["--empresa"]) : printing::kValeTesteEmpresa;
    const auto bytes = printing::valeTesteEscPos(largura, empresa, agora);
    const host::Outcome outcome =
        host::makeHost()->invoke("print_raw", {{"printerName", words[0]}, {"data", json(bytes)}});
    if (!outcome.ok) {
        io.err << outcome.error << "\n";
        return kExitFailed;
    }
    // Says that print_raw accepted the bytes; whether paper came out has to be checked at the
    // printer.
    io.out << "Vale de teste enviado para " << words[0] << " (" << bytes.size() << " bytes).\n";
    return kExitOk;
}

// Replaces any existing content. A short write is a failure, and flush() pushes the buffered bytes
// out before success is reported, so an error such as a full disk can still be caught here.
bool writeFile(const std::string& path, const QByteArray& data, CtlIo& io)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size() || !f.flush()) {
        io.err << "Erro ao gravar " << path << ": " << f.errorString().toStdString() << "\n";
        return false;
    }
    return true;
}

const char* kRenderUsage =
    "Uso: tarvio-ctl renderizar vales-escpos|vales-html|vales-pdf|cupom-html|cupom-pdf VENDA.json SAIDA\n"
    "       [--agora AAAA-MM-DDTHH:MM:SS]\n"
    "  VENDA.json: a venda como o servidor a envia, ou {\"venda\": {...}, \"pagamentos\": [...],\n"
    "  \"empresa\": \"...\", \"operador\": \"...\", \"caixa\": \"...\", \"printConfig\": {...}, \"thermalConfig\": {...}}\n";

// Checks the words, the kind and the date before it opens the sale file; those errors give
// kExitUsage, while an unreadable or unsuitable file gives kExitFailed. The ESC/POS and HTML kinds
// then leave early, and what remains at the end is PDF.
int render(const std::vector<std::string>& words, CtlIo& io)
{
    std::map<std::string, std::string> opts;
    if (words.size() < 3 || !readOptions(words, 3, opts, {"--agora"}, io)) {
        io.err << kRenderUsage;
        return kExitUsage;
    }
    const std::string& kind = words[0];
    // The code below reads the kind by its parts: the prefix "vales" picks the vouchers, the
    // suffix "-html" picks HTML, and the rest is PDF. A kind added here has to fit that scheme or
    // get its own branch.
    const std::vector<std::string> kinds{"vales-escpos", "vales-html", "vales-pdf", "cupom-html", "cupom-pdf"};
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
        io.err << "Tipo desconhecido: " << kind << "\n" << kRenderUsage;
        return kExitUsage;
    }
    QDateTime agora;
    if (!parseAgora(opts, agora, io))
        return kExitUsage;

    std::ifstream in(words[1], std::ios::binary);
    if (!in) {
        io.err << "Erro ao ler " << words[1] << ": " << std::strerror(errno) << "\n";
        return kExitFailed;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false argument turns parse exceptions off: a syntax error gives a discarded value, which
    // the next test catches together with JSON that is not an object.
    const json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        io.err << "Venda inválida em " << words[1] << ": esperado um objeto JSON\n";
        return kExitFailed;
    }
    // The key "venda" alone decides between the two accepted forms. Without it the whole document
    // is taken as the sale.
    const bool wrapped = doc.contains("venda");
    const auto venda = client::normalizarVenda(wrapped ? doc["venda"] : doc);
    if (!venda) {
        io.err << "Venda inválida em " << words[1] << ": \"venda\" deve ser um objeto\n";
        return kExitFailed;
    }
    // A bare sale carries none of these texts, so they come out empty instead of being looked for
    // among the sale's own fields.
    const auto textOf = [&](const char* key) {
        return wrapped ? client::wire::readText(doc, key) : QString();
    };
    QList<client::Pagamento> pagamentos;
    // Entries that are not objects are skipped. Without the wrapper the list stays empty, and only
    // the receipt uses it.
    if (wrapped && doc.contains("pagamentos") && doc["pagamentos"].is_array())
        for (const auto& p : doc["pagamentos"])
            if (p.is_object())
                pagamentos.push_back(client::Pagamento::fromJson(p));
    // The configuration readers take JSON text, so the nested value is written back to text. A
    // missing key gives an empty text.
    const auto configText = [&](const char* key) {
        return wrapped && doc.contains(key) ? QString::fromStdString(doc[key].dump()) : QString();
    };
    const auto print = printing::PrintConfig::fromJsonText(configText("printConfig"));
    auto thermal = printing::ThermalConfig::fromJsonText(configText("thermalConfig"));
    const QString empresa = textOf("empresa");

    // Returns before any HTML is made, so this kind needs no GUI application.
    if (kind == "vales-escpos") {
        // The jobs one after the other, as the printer receives them.
        QByteArray all;
        // Nothing is put between the jobs: the file is their raw bytes joined in order.
        for (const auto& job : printing::VoucherPrinter::valesEscPos(*venda, empresa, thermal, print, agora))
            all.append(reinterpret_cast<const char*>(job.data()), qsizetype(job.size()));
        return writeFile(words[2], all, io) ? kExitOk : kExitFailed;
    }
    // rfind() with position 0 can match only at the start, so this is a prefix test: true for
    // "vales-html", false for "cupom-pdf". For a receipt, the till is "01" unless the wrapper has
    // the key caixa.
    const QString html = kind.rfind("vales", 0) == 0
        ? printing::gerarHtmlVales(*venda, empresa, print, agora)
        : printing::gerarHtmlCupom(*venda, pagamentos, empresa, textOf("operador"),
                                   wrapped && doc.contains("caixa") ? textOf("caixa") : QStringLiteral("01"), print,
                                   agora);
    // A suffix test: "cupom-html" has 10 characters, so the 5 from index 5 are compared. The
    // length is checked first because a short text would make the subtraction wrap round.
    if (kind.size() > 5 && kind.compare(kind.size() - 5, 5, "-html") == 0)
        return writeFile(words[2], html.toUtf8(), io) ? kExitOk : kExitFailed;

    // Built only for PDF, the one kind that lays out rich text here, and held in a local so that
    // it is still alive while writePdf() works.
    const auto app = guiApp();
    QString error;
    if (!printing::RenderedHtml(html).writePdf(QString::fromStdString(words[2]), &error)) {
        io.err << "Erro ao gravar " << words[2] << ": " << error.toStdString() << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// The drawer on the printer's kick-out port: lets the installer check the cable and the pulse.
int openDrawer(const std::vector<std::string>& words, CtlIo& io)
{
    if (words.size() != 1) {
        io.err << "Uso: tarvio-ctl abrir-gaveta IMPRESSORA\n";
        return kExitUsage;
    }
    // The pulse travels the same way as a voucher, as raw bytes through print_raw, so the
    // printer's name is needed here too.
    const auto bytes = printing::gavetaEscPos();
    const host::Outcome outcome =
        host::makeHost()->invoke("print_raw", {{"printerName", words[0]}, {"data", json(bytes)}});
    if (!outcome.ok) {
        io.err << outcome.error << "\n";
        return kExitFailed;
    }
    // Follows from print_raw's success alone; the drawer itself is not read back.
    io.out << "Gaveta aberta pela impressora " << words[0] << ".\n";
    return kExitOk;
}

// Like the three below, this constant ties a name and its help text to a handler during static
// initialization; nothing else in this code calls the handlers.
const SubCommandRegistrar kImpressoras{
    {"impressoras", "impressoras", "lista as impressoras do CUPS (list_printers)", listPrinters}};
const SubCommandRegistrar kValeTeste{{"vale-teste", "vale-teste IMPRESSORA [--largura 80mm|58mm] [--empresa NOME]",
                                      "envia um vale de teste em ESC/POS para a impressora (print_raw)", testVoucher}};
const SubCommandRegistrar kAbrirGaveta{{"abrir-gaveta", "abrir-gaveta IMPRESSORA",
                                        "abre a gaveta de dinheiro ligada à impressora (ESC p, pino 2)", openDrawer}};
// The kinds named here are also listed in kRenderUsage and in render(), so a new one has to be
// added in all three places.
const SubCommandRegistrar kRenderizar{
    {"renderizar", "renderizar TIPO VENDA.json SAIDA [--agora AAAA-MM-DDTHH:MM:SS]",
     "grava os vales (vales-escpos, vales-html, vales-pdf) ou o cupom (cupom-html, cupom-pdf) de uma venda", render}};

} // namespace

} // namespace tarvio::ctl

#endif
