// Start-up to the first frame: the terminal until the frame that shows the login form has been
// swapped, against the smallest Qt Quick window built the same way until its first frame, and against
// a login form of stock Qt Quick Controls (the toolkit's share: what the terminal cannot shed); all
// started in turn in each iteration, timed from before the process is spawned (outside the program).
// Run under a display (xvfb-run -a ./bench_startup) or offscreen (software rendering is then chosen).
// TARVIO_STARTUP_PROBE=<program> measures another build of the terminal's probe (an older main(), say).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Spawns the program and waits for its "first-frame <ns>" line: nanoseconds from spawn to that swap,
// or -1 when the program ended without one.
long long firstFrame(const std::string& exe, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const long long start = now();
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = text.find("first-frame ");
    if (at == std::string::npos)
        return -1;
    return std::atoll(text.c_str() + at + 12) - start;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string terminalProbe()
{
    const char* other = std::getenv("TARVIO_STARTUP_PROBE");
    return other && *other ? other : TARVIO_PROBE_EXE;
}

struct Setup {
    std::filesystem::path scratch;
    std::vector<std::string> env;
    Setup()
    {
        scratch = std::filesystem::temp_directory_path() / ("tarvio-startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch);
        // A station MoviraDesk has set up: the token file beside the terminal names the server, so the
        // terminal's first screen is the login form (nothing connects before the operator logs in).
        std::ofstream(std::filesystem::path(terminalProbe()).parent_path() / "Tarvio.token")
            << R"({"host":"127.0.0.1","port":4567,"codemp":1,"empresa":"Mercadinho Boa Vista","dbuser":"movira","dbname":"demo"})";
        env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
        const char* display = std::getenv("DISPLAY");
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if ((!display || !*display) && (!platform || !*platform))
            env.emplace_back("QT_QPA_PLATFORM=offscreen");
        if (std::string(platform ? platform : "") == "offscreen" || !display || !*display)
            env.emplace_back("QT_QUICK_BACKEND=software");
    }
    ~Setup()
    {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(terminalProbe()).parent_path() / "Tarvio.token", ignored);
        std::filesystem::remove_all(scratch, ignored);
    }
};

// The programs in turn, each iteration; the iteration's time is the terminal's.
void BM_ArranqueAtePrimeiroQuadro(benchmark::State& state)
{
    Setup setup;
    const std::string terminalExe = terminalProbe();
    // warm the page cache for all three
    for (const std::string& exe : {std::string(MINIMAL_PROBE_EXE), std::string(CONTROLS_PROBE_EXE), terminalExe})
        firstFrame(exe, setup.env);
    std::vector<double> minimal, controls, terminal;
    for (auto _ : state) {
        const long long m = firstFrame(MINIMAL_PROBE_EXE, setup.env);
        const long long c = firstFrame(CONTROLS_PROBE_EXE, setup.env);
        const long long t = firstFrame(terminalExe, setup.env);
        if (m < 0 || c < 0 || t < 0) {
            state.SkipWithError("um dos programas terminou sem mostrar o primeiro quadro");
            break;
        }
        minimal.push_back(double(m) / 1e6);
        controls.push_back(double(c) / 1e6);
        terminal.push_back(double(t) / 1e6);
        state.SetIterationTime(double(t) / 1e9);
    }
    state.counters["minimo_ms"] = median(minimal);
    state.counters["controles_ms"] = median(controls);
    state.counters["tarvio_ms"] = median(terminal);
    state.counters["razao"] = median(minimal) > 0 ? median(terminal) / median(minimal) : 0;
    state.counters["razao_controles"] = median(controls) > 0 ? median(terminal) / median(controls) : 0;
}
BENCHMARK(BM_ArranqueAtePrimeiroQuadro)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
