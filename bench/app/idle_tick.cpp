// The dispatch tick on a large queue: a DOCENV of 200k rows, every one already sent ("E"),
// the instance open. Measured:
//   - an idle tick (nothing pending, nothing changed since the last scan): CPU and bytes
//     read, the whole tick and the queue's part of it;
//   - a tick after another program changed a row: the bytes it reads (one pass over the file);
//   - a row appended: the tick that sends it;
//   - a row set back to pending with nothing visible changed: the time until the periodic
//     full scan sends it.
//
//   app_idle_tick [certificate folder] [rows] [ticks]
//
// References: what the same work costs with the usual tools (one status request with the
// curl command line, its start-up taken off, plus reading the file once with cat); the
// queue's part when every tick scans; and the reopen as it was before the look (filter
// switched on after opening, then the first row: two passes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "app/dispatch/dispatcher.h"
#include "certificates.h"
#include "curl_cost.h"
#include "process.h"
#include "queue_file.h"
#include "report.h"
#include "scratch_folder.h"
#include "simulator_process.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kDefaultRows = 200000;
constexpr int kDefaultTicks = 20;
constexpr int kQueuePartBatch = 100;  // the queue's part alone is too short to time once
constexpr char kAlias[] = "SisRaiz";
constexpr char kFile[] = "DOCENV.dbf";
// The hidden-risk run: a short full-scan interval, so that the run takes seconds, and
// ticks far more often than the program's 5 s, so that the delay is measured finely.
constexpr auto kRiskFullScanEvery = 2s;
constexpr auto kRiskTickEvery = 100ms;
constexpr double kIdleBytesGoal = 64 * 1024;
constexpr double kIdleCpuGoal = 0.5e-3;

// Median CPU seconds and bytes read of one run of `step`, each sample the mean of `batch`
// runs, after one run left out.
struct Cost {
    double cpu = 0;
    double bytes = 0;
};

template <class Step>
Cost costPerRun(int samples, int batch, Step step) {
    step();
    std::vector<double> cpu, bytes;
    for (int i = 0; i < samples; ++i) {
        const double cpuBefore = bench::ownCpuSeconds();
        const std::uint64_t bytesBefore = bench::ownBytesRead();
        for (int j = 0; j < batch; ++j) step();
        bytes.push_back(double(bench::ownBytesRead() - bytesBefore) / batch);
        cpu.push_back((bench::ownCpuSeconds() - cpuBefore) / batch);
    }
    return {bench::median(cpu), bench::median(bytes)};
}

double catPerRun(const fs::path& file, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        samples.push_back(bench::runProcess({"/bin/cat", file}, true).cpuSeconds);
    }
    return bench::median(samples);
}

std::string millis(double seconds) { return bench::fixed(seconds * 1000, 2) + " ms"; }
std::string megabytes(double bytes) { return bench::fixed(bytes / 1e6, 1) + " MB"; }
std::string kibibytes(double bytes) { return bench::fixed(bytes / 1024, 2) + " KiB"; }

// What the other program does to the queue, each through its own table component.
class OtherProgram {
public:
    explicit OtherProgram(const store::Environment& env) : env_(env) {}

    // A field of the first row rewritten in place; what is pending does not change.
    void rewriteFirstRow(const std::string& text) { editFirstRow("MSGDOC", text); }
    // The first row set back to pending, the file's time stamp put back: nothing to see.
    void setBackUnseen(const fs::path& file) {
        const auto stamp = fs::last_write_time(file);
        editFirstRow("STATUS", "");
        fs::last_write_time(file, stamp);
    }
    void appendPending() {
        store::Table table(env_, kAlias, kFile);
        table.setFilter("STATUS = 'X'");
        table.setFiltered(true);
        table.open();  // no row visible, so edit() starts a new one
        table.edit();
        table.setFieldText("WHATSAPP", "5511999990002");
        table.setFieldText("MSGDOC", "nova mensagem");
        table.post();
    }

private:
    void editFirstRow(const char* field, const std::string& text) {
        store::Table table(env_, kAlias, kFile);
        table.open();
        table.edit();
        table.setFieldText(field, text);
        table.post();
    }

    const store::Environment& env_;
};

struct Measured {
    double fileBytes = 0;
    Cost tick, queuePart, fullScan, oldReopen, changed;
    double status = 0, curl = 0, cat = 0;
    int appendedSentAtTick = 0;
    double riskSeconds = 0;
    int riskTicks = 0;
};

class Bench {
public:
    Bench(const std::string& certificates, const fs::path& folder)
        : certificates_(certificates), folder_(folder), simulator_(certificates) {
        api_.setEvolutionApiURL(simulator_.url());
        api_.setCAFile(certificates + "/ca.pem");
        api_.setNomeInstancia(bench::kInstance);
        api_.setChaveApi(bench::kInstanceKey);
        env_.registerAlias(kAlias, folder);
    }

    Measured run(int ticks, std::uint32_t rows) {
        Measured m;
        m.fileBytes = double(fs::file_size(file()));
        measureIdle(m, ticks);
        measureChanged(m, ticks);
        m.status = costPerRun(ticks, 1, [&] { api_.StatusInstancia(); }).cpu;
        m.curl = bench::measureCurl(simulator_.statusUrl(), certificates_ + "/ca.pem",
                                    bench::kInstanceKey, ticks)
                     .perCall;
        m.cat = catPerRun(file(), ticks);
        measureAppended(m, rows);
        measureHiddenRisk(m);
        return m;
    }

private:
    fs::path file() const { return folder_ / kFile; }

    // The queue as it stands after a quiet while: written long ago.
    void ageTheFile() { fs::last_write_time(file(), fs::file_time_type::clock::now() - 1h); }

    app::Dispatcher dispatcher(std::chrono::milliseconds fullScanEvery) {
        app::DispatchHooks hooks;
        hooks.notConnected = [this](const std::string&) { notConnected_ = true; };
        hooks.showWaitingPage = [] {};
        hooks.requestQuit = [] {};
        hooks.wait = [](int) {};
        return app::Dispatcher(api_, queue_, app::DispatchTimings{0, 0, int(fullScanEvery.count())},
                               hooks);
    }

    void requireQuiet() const {
        if (notConnected_ || !queue_.isEmpty()) throw std::runtime_error("the tick found work");
    }

    void measureIdle(Measured& m, int ticks) {
        ageTheFile();
        app::Dispatcher usual = dispatcher(60s);
        m.tick = costPerRun(ticks, 1, [&] {
            usual.tick(false);
            requireQuiet();
        });
        m.queuePart = costPerRun(ticks, kQueuePartBatch, [&] { usual.findPendingRow(); });
        app::Dispatcher everyTick = dispatcher(0ms);
        m.fullScan = costPerRun(ticks, 1, [&] { everyTick.findPendingRow(); });
        m.oldReopen = costPerRun(ticks, 1, [&] {
            queue_.close();
            queue_.setFiltered(false);
            queue_.setFilter(app::kFiltroPendentes);
            queue_.open();
            queue_.setFiltered(true);
            queue_.first();
        });
        requireQuiet();
    }

    // Only the dispatcher's reads count: the other program's happen between the samples.
    void measureChanged(Measured& m, int ticks) {
        app::Dispatcher usual = dispatcher(60s);
        usual.findPendingRow();
        OtherProgram other(env_);
        std::vector<double> bytes, cpu;
        for (int i = 0; i < ticks; ++i) {
            other.rewriteFirstRow(i % 2 ? "uma" : "outra");
            const double cpuBefore = bench::ownCpuSeconds();
            const std::uint64_t bytesBefore = bench::ownBytesRead();
            if (usual.findPendingRow()) throw std::runtime_error("a rewritten row showed pending");
            bytes.push_back(double(bench::ownBytesRead() - bytesBefore));
            cpu.push_back(bench::ownCpuSeconds() - cpuBefore);
        }
        m.changed = {bench::median(cpu), bench::median(bytes)};
    }

    void measureAppended(Measured& m, std::uint32_t rows) {
        ageTheFile();
        app::Dispatcher usual = dispatcher(60s);
        usual.tick(false);
        requireQuiet();
        OtherProgram(env_).appendPending();
        for (int tick = 1; tick <= 3 && m.appendedSentAtTick == 0; ++tick) {
            usual.tick(false);
            if (queue_.recNo() == rows + 1 && queue_.fieldText("STATUS") == "E") {
                m.appendedSentAtTick = tick;
            }
        }
    }

    void measureHiddenRisk(Measured& m) {
        ageTheFile();
        app::Dispatcher usual = dispatcher(kRiskFullScanEvery);
        usual.tick(false);
        requireQuiet();
        OtherProgram(env_).setBackUnseen(file());
        const auto start = std::chrono::steady_clock::now();
        const auto giveUp = start + 3 * kRiskFullScanEvery;
        while (std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(kRiskTickEvery);
            usual.tick(false);
            ++m.riskTicks;
            if (queue_.recNo() == 1 && queue_.fieldText("STATUS") == "E") {
                m.riskSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return;
            }
        }
        throw std::runtime_error("the row set back to pending was not sent");
    }

    std::string certificates_;
    fs::path folder_;
    bench::SimulatorProcess simulator_;
    evolution::TApiVaVovazo api_;
    store::Environment env_;
    store::Table queue_{env_, kAlias, kFile};
    bool notConnected_ = false;
};

void printDetail(const Measured& m, std::uint32_t rows, int ticks) {
    std::printf("dispatch tick, %u rows all sent (%s), %d ticks, medians\n", rows,
                megabytes(m.fileBytes).c_str(), ticks);
    std::printf("  idle tick                  CPU %s, read %s\n", millis(m.tick.cpu).c_str(),
                kibibytes(m.tick.bytes).c_str());
    std::printf("    state request alone      CPU %s\n", millis(m.status).c_str());
    std::printf("    queue part (look)        CPU %s, read %s\n", millis(m.queuePart.cpu).c_str(),
                kibibytes(m.queuePart.bytes).c_str());
    std::printf("  full scan every tick       CPU %s, read %s\n", millis(m.fullScan.cpu).c_str(),
                megabytes(m.fullScan.bytes).c_str());
    std::printf("  reopen as before the look  CPU %s, read %s\n", millis(m.oldReopen.cpu).c_str(),
                megabytes(m.oldReopen.bytes).c_str());
    std::printf("  tick after a row rewritten CPU %s, read %s\n", millis(m.changed.cpu).c_str(),
                megabytes(m.changed.bytes).c_str());
    std::printf("  curl status request        CPU %s (start-up taken off)\n",
                millis(m.curl).c_str());
    std::printf("  cat of the file            CPU %s\n", millis(m.cat).c_str());
    std::printf("  row appended: sent at tick %d\n", m.appendedSentAtTick);
    std::printf(
        "  row set back unseen: sent after %.2f s (%d ticks of %lld ms; full scan every %lld s)\n",
        m.riskSeconds, m.riskTicks, static_cast<long long>(kRiskTickEvery.count()),
        static_cast<long long>(kRiskFullScanEvery.count()));
}

void reportRows(const Measured& m, std::uint32_t rows, const std::string& command) {
    const std::string table = std::to_string(rows) + " rows";
    bench::Row row;
    row.command = command;

    row.benchmark = "idle tick, " + table + " all sent: CPU/tick";
    row.ours = millis(m.tick.cpu);
    const double reference = m.curl + m.cat;
    row.reference = "curl request + cat file " + millis(reference) + " (" + millis(m.curl) + " + " +
                    millis(m.cat) + ")";
    row.ratio = m.tick.cpu / reference;
    row.ratioOf = "curl+cat";
    row.target = "<= 2.00x curl+cat";
    row.met = row.ratio <= 2.0;
    bench::report(row);

    row.benchmark = "idle tick, " + table + ", nothing changed: queue read/tick";
    row.ours = kibibytes(m.queuePart.bytes) + " (whole tick " + kibibytes(m.tick.bytes) + ")";
    row.reference = "full scan " + megabytes(m.fullScan.bytes) + "; reopen as before " +
                    megabytes(m.oldReopen.bytes);
    row.ratio = m.tick.bytes / m.oldReopen.bytes;
    row.ratioOf = "before";
    row.target = "<= 64 KiB";
    row.met = m.tick.bytes <= kIdleBytesGoal;
    bench::report(row);

    row.benchmark = "idle tick, " + table + ", nothing changed: queue CPU/tick";
    row.ours = millis(m.queuePart.cpu) + " (whole tick " + millis(m.tick.cpu) + ", request " +
               millis(m.status) + ")";
    row.reference =
        "full scan " + millis(m.fullScan.cpu) + "; reopen as before " + millis(m.oldReopen.cpu);
    row.ratio = m.queuePart.cpu / m.oldReopen.cpu;
    row.ratioOf = "before";
    row.target = "<= 0.50 ms";
    row.met = m.queuePart.cpu <= kIdleCpuGoal;
    bench::report(row);

    row.benchmark = "tick after another program rewrote a row: read";
    row.ours = megabytes(m.changed.bytes) + " (CPU " + millis(m.changed.cpu) + ")";
    row.reference =
        "file " + megabytes(m.fileBytes) + "; reopen as before " + megabytes(m.oldReopen.bytes);
    row.ratio = m.changed.bytes / m.fileBytes;
    row.ratioOf = "file";
    row.target = "one read (<= file + 64 KiB)";
    row.met = m.changed.bytes <= m.fileBytes + kIdleBytesGoal;
    bench::report(row);

    row.benchmark = "row appended to the quiet " + table + " queue: sent at";
    row.ours = m.appendedSentAtTick ? "tick " + std::to_string(m.appendedSentAtTick) : "not sent";
    row.reference = "every tick scanning: tick 1";
    row.ratio = m.appendedSentAtTick;
    row.ratioOf = "tick 1";
    row.target = "tick 1";
    row.met = m.appendedSentAtTick == 1;
    bench::report(row);

    const double interval = std::chrono::duration<double>(kRiskFullScanEvery).count();
    const double tick = std::chrono::duration<double>(kRiskTickEvery).count();
    row.benchmark = "row set back to pending, nothing visible changed: sent after";
    row.ours = bench::fixed(m.riskSeconds, 2) + " s (" + std::to_string(m.riskTicks) + " ticks)";
    row.reference = "full scan every " + bench::fixed(interval, 0) +
                    " s (bench; default 60 s), ticks every " + bench::fixed(tick * 1000, 0) + " ms";
    row.ratio = m.riskSeconds / interval;
    row.ratioOf = "interval";
    row.target = "<= interval + 1 tick";
    row.met = m.riskSeconds <= interval + tick + 0.05;
    bench::report(row);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const auto rows = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : kDefaultRows;
        const int ticks = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultTicks;
        const bench::ScratchFolder folder("idle-tick");
        bench::makeQueue(folder.path() / kFile, rows, bench::QueueRows::AllSent);
        Bench bench(certificates, folder.path());
        const Measured m = bench.run(ticks, rows);
        printDetail(m, rows, ticks);
        reportRows(m, rows, argv[0]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_idle_tick: %s\n", e.what());
        return 1;
    }
}
