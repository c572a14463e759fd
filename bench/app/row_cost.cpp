// What one handled row costs: a tick that finds a pending text row, sends it to the
// simulator (its own process) and marks it "E", with the dispatch journal the program keeps
// beside the queue, against the same tick without a journal (the dispatcher as it was before
// it had one). Two queues of pending rows, one for each, ticked in turn, so that whatever
// else the machine does falls on both alike. The wait after a row is set to 0: it is a pause,
// not work.
//
//   app_row_cost [certificate folder] [rows] [work folder]
//
// The queues and the journal live in the work folder (default: the current one), which must
// be on a real disk: the journal's flush is what is measured, and a memory file system makes
// it free.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/client.h"
#include "app/dispatch/dispatcher.h"
#include "app/journal/journal.h"
#include "certificates.h"
#include "process.h"
#include "queue_file.h"
#include "quiet_stderr.h"
#include "report.h"
#include "scratch_folder.h"
#include "simulator_process.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultRows = 100;
constexpr char kFile[] = "DOCENV.dbf";
constexpr double kExtraGoalMs = 5.0;  // what the journal may add to a row

struct RowCost {
    std::vector<double> wallMs, cpuMs;
    double wall() const { return bench::median(wallMs); }
    double cpu() const { return bench::median(cpuMs); }
};

// One queue of pending rows and the dispatcher that empties it.
class Contender {
public:
    Contender(evolution::TApiVaVovazo& client, store::Environment& env, const fs::path& folder,
              const std::string& alias, std::uint32_t rows, bool journal)
        : queue_(env, alias, kFile) {
        fs::create_directories(folder);
        bench::makeQueue(folder / kFile, rows, bench::QueueRows::AllPending);
        env.registerAlias(alias, folder);
        std::shared_ptr<app::Journal> kept;
        if (journal) {
            kept = std::make_shared<app::Journal>(
                folder / app::kJournalFileName, [](const std::string& note) {
                    std::fprintf(stderr, "journal: %s\n", note.c_str());
                });
        }
        app::DispatchHooks hooks;
        hooks.notConnected = [](const std::string&) {
            throw std::runtime_error("instance not open");
        };
        hooks.showWaitingPage = [] {};
        hooks.requestQuit = [] {};
        hooks.wait = [](int) {};
        dispatcher_ = std::make_unique<app::Dispatcher>(
            client, queue_, app::DispatchTimings{0, 0, 60000}, hooks, std::move(kept));
    }

    // One tick; it must send the next row and mark it.
    void tick(RowCost& cost) {
        const double cpuBefore = bench::ownCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        dispatcher_->tick(false);
        const auto end = std::chrono::steady_clock::now();
        const double cpuAfter = bench::ownCpuSeconds();
        ++next_;
        if (queue_.recNo() != next_ || queue_.fieldText("STATUS") != "E") {
            throw std::runtime_error("row " + std::to_string(next_) + " was not sent by its tick");
        }
        cost.wallMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cost.cpuMs.push_back((cpuAfter - cpuBefore) * 1000);
    }

private:
    store::Table queue_;
    std::unique_ptr<app::Dispatcher> dispatcher_;
    std::uint32_t next_ = 0;
};

struct Measured {
    RowCost journal, without;
};

Measured measure(const std::string& certificates, const fs::path& work, std::uint32_t rows) {
    bench::SimulatorProcess simulator(certificates);
    evolution::TApiVaVovazo client;
    client.setEvolutionApiURL(simulator.url());
    client.setCAFile(certificates + "/ca.pem");
    client.setNomeInstancia(bench::kInstance);
    client.setChaveApi(bench::kInstanceKey);
    store::Environment env;
    Contender withJournal(client, env, work / "journal", "ComDiario", rows, true);
    Contender without(client, env, work / "without", "SemDiario", rows, false);
    Measured m;
    const bench::QuietStderr quiet;
    for (std::uint32_t i = 0; i < rows; ++i) {
        // Turn about, so that neither always goes first.
        if (i % 2 == 0) {
            withJournal.tick(m.journal);
            without.tick(m.without);
        } else {
            without.tick(m.without);
            withJournal.tick(m.journal);
        }
    }
    return m;
}

std::string millis(double value) { return bench::fixed(value, 2) + " ms"; }

void printDetail(const Measured& m, std::uint32_t rows, const fs::path& work) {
    std::printf("handled text rows, %u each, medians per row (work folder %s)\n", rows,
                work.c_str());
    std::printf("  with the journal     wall %s, CPU %s\n", millis(m.journal.wall()).c_str(),
                millis(m.journal.cpu()).c_str());
    std::printf("  without a journal    wall %s, CPU %s\n", millis(m.without.wall()).c_str(),
                millis(m.without.cpu()).c_str());
}

void reportRow(const Measured& m, std::uint32_t rows, const std::string& command) {
    const double extra = m.journal.wall() - m.without.wall();
    bench::Row row;
    row.command = command;
    row.benchmark = "handled row (state, send, journal, mark), " + std::to_string(rows) +
                    " text rows: wall/row";
    row.ours = millis(m.journal.wall()) + " (CPU " + millis(m.journal.cpu()) + "), " +
               (extra >= 0 ? "+" : "") + millis(extra);
    row.reference =
        "without a journal " + millis(m.without.wall()) + " (CPU " + millis(m.without.cpu()) + ")";
    row.ratio = m.journal.wall() / m.without.wall();
    row.ratioOf = "without";
    row.target = "<= +" + bench::fixed(kExtraGoalMs, 0) + " ms";
    row.met = extra <= kExtraGoalMs;
    bench::report(row);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const auto rows = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : kDefaultRows;
        const fs::path parent = argc > 3 ? fs::path(argv[3]) : fs::current_path();
        const bench::ScratchFolder work("row-cost", parent);
        const Measured m = measure(certificates, work.path(), rows);
        printDetail(m, rows, work.path());
        reportRow(m, rows, argv[0]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_row_cost: %s\n", e.what());
        return 1;
    }
}
