// CPU per dispatch tick when there is nothing to send: a DOCENV of 200k rows,
// every one already sent ("E"), and the instance open. A tick is then the
// state request, reopening the queue and the filtered scan that finds nothing,
// repeated every interval for as long as the program runs.
//
//   app_idle_tick [certificate folder] [rows] [ticks]
//
// The reference is what the same work costs with the usual tools: one status
// request with the curl command line (its start-up taken off) plus reading the
// file once with cat. Both parts of the tick are also timed alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/client.h"
#include "certificates.h"
#include "curl_cost.h"
#include "dispatcher.h"
#include "process.h"
#include "queue_file.h"
#include "report.h"
#include "simulator_process.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultRows = 200000;
constexpr int kDefaultTicks = 20;
constexpr char kAlias[] = "SisRaiz";

// A scratch folder removed on every way out.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "idle-tick-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Median CPU seconds of one run of `step`, after one run left out (it fills the page cache).
template <class Step>
double cpuPerRun(int runs, Step step) {
    step();
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const double before = bench::ownCpuSeconds();
        step();
        samples.push_back(bench::ownCpuSeconds() - before);
    }
    return bench::median(samples);
}

double catPerRun(const fs::path& file, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        samples.push_back(bench::runProcess({"/bin/cat", file}, true).cpuSeconds);
    }
    return bench::median(samples);
}

std::string millis(double seconds) { return bench::fixed(seconds * 1000, 2) + " ms"; }

struct Measured {
    double tick = 0, status = 0, scan = 0, curl = 0, cat = 0;
};

Measured measure(const std::string& certificates, const fs::path& folder, int ticks) {
    const bench::SimulatorProcess simulator(certificates);
    evolution::TApiVaVovazo api;
    api.setEvolutionApiURL(simulator.url());
    api.setCAFile(certificates + "/ca.pem");
    api.setNomeInstancia(bench::kInstance);
    api.setChaveApi(bench::kInstanceKey);

    store::Environment env;
    env.registerAlias(kAlias, folder);
    store::Table queue(env, kAlias, "DOCENV.dbf");
    bool notConnected = false;
    const app::DispatchHooks hooks{[&] { notConnected = true; }, [] {}, [] {}, [](int) {}};
    app::Dispatcher dispatcher(api, queue, app::DispatchTimings{}, hooks);

    Measured m;
    m.tick = cpuPerRun(ticks, [&] {
        dispatcher.tick(false);
        if (notConnected || !queue.isEmpty()) throw std::runtime_error("the tick found work");
    });
    m.status = cpuPerRun(ticks, [&] { api.StatusInstancia(); });
    m.scan = cpuPerRun(ticks, [&] {
        queue.close();
        queue.open();
        queue.first();
    });
    m.curl = bench::measureCurl(simulator.statusUrl(), certificates + "/ca.pem",
                                bench::kInstanceKey, ticks)
                 .perCall;
    m.cat = catPerRun(folder / "DOCENV.dbf", ticks);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const auto rows = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : kDefaultRows;
        const int ticks = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultTicks;
        const ScratchFolder folder;
        bench::makeQueue(folder.path / "DOCENV.dbf", rows, bench::LastRow::Sent);
        const Measured m = measure(certificates, folder.path, ticks);

        std::printf("idle dispatch tick, %u rows all sent, %d ticks, median CPU per tick\n", rows,
                    ticks);
        std::printf("  tick                 %s\n", millis(m.tick).c_str());
        std::printf("    state request alone %s, reopen + scan alone %s\n",
                    millis(m.status).c_str(), millis(m.scan).c_str());
        std::printf("  curl status request  %s (start-up taken off)\n", millis(m.curl).c_str());
        std::printf("  cat of the file      %s\n", millis(m.cat).c_str());

        const double reference = m.curl + m.cat;
        bench::Row row;
        row.benchmark = "idle tick, " + std::to_string(rows) + " rows all sent: CPU/tick";
        row.ours = millis(m.tick);
        row.reference = "curl request + cat file " + millis(reference) + " (" + millis(m.curl) +
                        " + " + millis(m.cat) + ")";
        row.ratio = m.tick / reference;
        row.ratioOf = "curl+cat";
        row.target = "<= 2.00x curl+cat";
        row.met = row.ratio <= 2.0;
        row.command = argv[0];
        bench::report(row);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_idle_tick: %s\n", e.what());
        return 1;
    }
}
