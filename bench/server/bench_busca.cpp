// Product search (pdv.buscarProdutos) on catalogues of 5,000 and 50,000 products: p50/p99 of the
// command as the back office runs it (session, reader connection, query, reply), over a mix of what
// a cashier types: growing prefixes, words from the middle of a name, accents and capitals, one or two
// letters, bar codes, and text that is found nowhere.
#include "server/Backend.h"
#include "server/DemoData.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace movira;
using Clock = std::chrono::steady_clock;

namespace {

// Brand-like words appended to the 300 demo names to make a larger catalogue, each with its search
// key already folded (plain SQL fills the table, so the benchmark needs no fold of its own).
struct Suffix {
    const char *nome, *busca;
};
constexpr Suffix kSuffixes[] = {
    {"Tradição", "tradicao"}, {"Boa Safra", "boa safra"}, {"São Jorge", "sao jorge"}, {"Econômico", "economico"},
    {"Sol Nascente", "sol nascente"}, {"Família", "familia"}, {"Premium", "premium"}, {"Caseiro", "caseiro"},
    {"Ipê", "ipe"}, {"Serra Azul", "serra azul"}, {"Maré", "mare"}, {"Orgânico", "organico"},
    {"Vale Verde", "vale verde"}, {"Pérola", "perola"}, {"Estrela", "estrela"}, {"Aurora", "aurora"},
};

struct Catalogue {
    explicit Catalogue(int products)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "movira-busca-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir = pattern;
        createDemoDatabaseFile(dir / "demo.sqlite", DemoSettings{});
        {
            Db db((dir / "demo.sqlite").string(), false);
            Transaction tx(db);
            auto copy = db.prepare(
                "INSERT INTO produto(cod, codgrupo, nome, nome_busca, vlrvnd, codund, codbrras, img) "
                "SELECT cod + ?1, codgrupo, nome || ' ' || ?2 || ' ' || ?3, nome_busca || ' ' || ?4 || ' ' || ?3, "
                "vlrvnd, codund, printf('2%012d', cod + ?1), img FROM produto WHERE cod <= 300 AND cod + ?1 <= ?5");
            for (int round = 1; 300 * round < products; ++round) {
                const Suffix &s = kSuffixes[round % std::size(kSuffixes)];
                copy.reset();
                copy.bind(1, 300 * round).bind(2, s.nome).bind(3, std::to_string(round)).bind(4, s.busca);
                copy.bind(5, products).run();
            }
            tx.commit();
            {
                auto code = db.prepare("SELECT codbrras FROM produto WHERE cod = 18");
                code.step();
                demoBarCode = code.getText(0);
            }
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        BackendConfig config;
        config.dataDir = dir;
        backend = std::make_unique<Backend>(config);
        json r = backend->handle({{"command", "auth.login"},
                                  {"data", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}}}});
        token = r["data"]["token"];
    }
    ~Catalogue()
    {
        backend.reset();
        std::filesystem::remove_all(dir);
    }

    size_t search(const std::string &termo)
    {
        json r = backend->handle(
            {{"command", "pdv.buscarProdutos"}, {"data", {{"termo", termo}, {"limite", 50}}}, {"token", token}});
        if (r["status"] != "ok")
            throw std::runtime_error(r.dump());
        return r["data"]["produtos"].size();
    }

    std::filesystem::path dir;
    std::unique_ptr<Backend> backend;
    std::string token;
    std::string demoBarCode;
};

std::vector<std::string> terms(const std::string &demoBarCode)
{
    return {
        // typed letter by letter
        "c", "ce", "cer", "cerv", "cerveja", "cerveja pi", "a", "ag", "agu", "água", "água min",
        // words from the middle, accents and capitals either way
        "integral", "AÇÚCAR", "acucar", "pao de q", "limão", "LIMAO", "queijo", "500ml", "tradição", "são jorge 7",
        "coco", "frango", "de", "ã", "maracujá", "chocolate meio", "sabão",
        // bar codes of the demo and of the larger catalogue, and nothing at all
        demoBarCode, "2000000004217", "xyzzy", "qw", "quase nada disso"};
}

// This thread's processor time: on a shared machine the wall time also holds other programs' turns.
double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double percentile(std::vector<double> v, double p)
{
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

void BM_BuscarProdutos(benchmark::State &state)
{
    Catalogue catalogue(static_cast<int>(state.range(0)));
    const std::vector<std::string> mix = terms(catalogue.demoBarCode);
    std::vector<double> latencies, cpu;
    size_t found = 0, i = 0;
    for (auto _ : state) {
        const std::string &termo = mix[i++ % mix.size()];
        auto t0 = Clock::now();
        double c0 = threadCpuMicros();
        found += catalogue.search(termo);
        cpu.push_back(threadCpuMicros() - c0);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(found);
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.50);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    state.counters["max_us"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["products"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BuscarProdutos)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
