// A touch on a product card until the cart shows the server's line: the sale screen's view-model, the
// server client, the host bridge and its worker thread, the server link, against a bare client that sends
// the same two commands (pdv.adicionarItem, then pdv.obterVenda) over a blocking socket and parses the
// replies. Both talk to the reference back office, run in this process on loopback, each on a sale of its
// own that starts empty for every repetition. Prints the ratio of the medians at the end. Run:
//   QT_QPA_PLATFORM=offscreen ./bench_touchcart
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace tarvio;
using client::json;

namespace {

constexpr int kToques = 20; // lines added per repetition, on a sale that starts empty

// movirasrv-ref's back office with its demo database, served from a thread of this process.
struct Backoffice {
    Backoffice()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvio-touchcart-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir = pattern;
        movira::createDemoDatabaseFile(dir / "demo.sqlite", movira::DemoSettings{});
        movira::BackendConfig config;
        config.dataDir = dir;
        backend = std::make_unique<movira::Backend>(config);
        movira::ServerOptions options;
        options.port = 0;
        server = std::make_unique<movira::Server>(*backend, options);
        server->listen();
        thread = std::thread([this] { server->run(); });
    }
    ~Backoffice()
    {
        server->stop();
        thread.join();
        server.reset();
        backend.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<movira::Backend> backend;
    std::unique_ptr<movira::Server> server;
    std::thread thread;
};

Backoffice& backoffice()
{
    static Backoffice instance;
    return instance;
}

// Runs the event loop until `done` holds (the host's answers arrive as posted events).
template <class F>
void esperar(F done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error("no answer within 60 s");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

template <class T>
T rodar(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto waiter = [](QCoro::Task<T> t, std::optional<T>& out) -> QCoro::Task<> { out = co_await std::move(t); }(
                      std::move(task), result);
    esperar([&] { return result.has_value(); });
    return std::move(*result);
}

// The terminal as the application wires it: host, bridge, services, the sale screen's view-model, logged
// in on an open cash register, the catalogue loaded.
struct Terminal {
    QTemporaryDir dir;
    std::unique_ptr<host::Bridge> host = host::makeHost();
    client::HostBridge bridge{*host};
    client::SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    screens::AppContext ctx{bridge, settings, {.timing = nullptr, .console = [](const QString&) {}}};
    screens::TouchSaleViewModel vm;
    std::optional<client::Produto> produto;
    int vendaLida = 0;

    Terminal()
    {
        auto& srv = ctx.server();
        auto& session = ctx.session();
        bool connected = false;
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, backoffice().server->port(), connected);
        esperar([&] { return connected; });
        const client::CommandResponse login = rodar(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1,
                                                              QStringLiteral("movira"), QStringLiteral("demo")));
        if (!login.ok())
            throw std::runtime_error("login refused");
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        session.setAuth(srv.token(), QStringLiteral("Mercadinho"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());
        for (const auto& c : client::listFrom<client::Caixa>(rodar(srv.listarCaixas()).data, "items"))
            if (c.aberto() && !session.caixa())
                session.setCaixa(client::CaixaSelecionado::fromCaixa(c));
        if (!session.caixa())
            throw std::runtime_error("no open cash register");
        QObject::connect(&session, &client::SessionStore::vendaAtualChanged, [this] { ++vendaLida; });
        vm.setContext(&ctx);
        vm.iniciar();
        esperar([&] { return !session.loadingProdutos() && !session.produtos().isEmpty(); });
        produto = session.produtos().first();
    }

    // A touch on the card: returns when the cart holds the server's new line.
    void tocar()
    {
        const int antes = vendaLida;
        vm.adicionarDireto(QVariant::fromValue(*produto), 1);
        esperar([&] { return vendaLida > antes && !vm.ocupado(); });
    }

    // A new, empty sale with its first line (the opening is not what is measured).
    void novaVenda()
    {
        if (ctx.session().codVendaAtual()) {
            vm.pedirCancelamento();
            vm.responderCancelamento(true);
            esperar([&] { return !vm.ocupado() && !ctx.session().codVendaAtual(); });
        }
        const int avisos = ctx.notifications().count();
        tocar();
        if (!ctx.session().vendaAtual() || ctx.session().vendaAtual()->itens.size() != 1
            || ctx.notifications().count() != avisos)
            throw std::runtime_error("the first line did not reach the cart: "
                                     + (ctx.notifications().count() ? ctx.notifications().entries().last().text.toStdString()
                                                                    : std::string("no notice")));
    }
};

Terminal& terminal()
{
    static Terminal instance;
    return instance;
}

// The same commands from a bare client: one blocking socket, one line out, one line back, parsed.
class BareClient {
public:
    BareClient()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(backoffice().server->port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
        const json r = call("auth.login", {{"dbname", "demo"}, {"dbuser", "movira"}, {"empresa_cod", 1},
                                           {"login", "caixa"}, {"senha", "1234"}});
        m_token = r["data"]["token"].get<std::string>();
        // The same open cash register as the terminal's.
        const auto& caixa = terminal().ctx.session().caixa();
        m_codcx = caixa->cod;
        m_codctrlcx = caixa->codctrlcx.value_or(0);
    }
    ~BareClient() { ::close(m_fd); }

    json call(const std::string& command, const json& data)
    {
        const std::string line = json{{"command", command}, {"data", data}, {"token", m_token}}.dump() + "\n";
        ::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string reply;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("connection lost");
            const auto* end = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<std::size_t>(n)));
            reply.append(chunk, end ? static_cast<std::size_t>(end - chunk) : static_cast<std::size_t>(n));
            if (end)
                break;
        }
        json r = json::parse(reply);
        if (r["status"] != "ok")
            throw std::runtime_error(command + ": " + r.value("message", std::string()));
        return r;
    }

    void novaVenda(long long codprod)
    {
        const json v = call("pdv.abrirVenda", {{"codcli", 0}, {"codctrlcx", m_codctrlcx}, {"codcx", m_codcx}, {"codfun", 0}});
        m_codvnd = v["data"]["codvnd"].get<long long>();
        m_codprod = codprod;
        tocar();
    }

    void tocar()
    {
        call("pdv.adicionarItem", {{"codprod", m_codprod}, {"codvnd", m_codvnd}, {"qtde", 1}});
        const json venda = call("pdv.obterVenda", {{"codvnd", m_codvnd}});
        benchmark::DoNotOptimize(venda);
    }

private:
    int m_fd = -1;
    std::string m_token;
    long long m_codcx = 0, m_codctrlcx = 0, m_codvnd = 0, m_codprod = 0;
};

void BM_ToqueAteOCarrinho(benchmark::State& state)
{
    Terminal& t = terminal();
    t.novaVenda();
    for (auto _ : state)
        t.tocar();
    if (t.ctx.session().vendaAtual()->itens.size() != kToques + 1)
        state.SkipWithError("a line is missing from the cart");
}

void BM_ClienteNu(benchmark::State& state)
{
    static BareClient bare;
    bare.novaVenda(terminal().produto->cod);
    for (auto _ : state)
        bare.tocar();
}

BENCHMARK(BM_ToqueAteOCarrinho)->Iterations(kToques)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClienteNu)->Iterations(kToques)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Repetitions of the two interleaved, so a change of the machine's load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    terminal(); // logged in and the catalogue loaded before anything is timed
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto toque = reporter.medians.find("BM_ToqueAteOCarrinho");
    const auto nu = reporter.medians.find("BM_ClienteNu");
    if (toque != reporter.medians.end() && nu != reporter.medians.end() && nu->second > 0)
        std::cout << "median ratio touch to cart / bare client, same commands: " << toque->second / nu->second
                  << "x (goal <= 1.5x)\n";
    benchmark::Shutdown();
    return 0;
}
