// Whether receipts ever slow the queue: rows per minute of continuous dispatch with the
// record following receipts (every look due at once), against a simulator that answers
// findStatusMessage quickly and against one that answers it 20 s late. The status polls run
// on a thread of their own, so the late answers must leave the queue's pace as it is.
//
//   app_receipts_pace [certificate folder] [rows] [work folder]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "api/client.h"
#include "app/deliveries/deliveries.h"
#include "app/deliveries/status_polls.h"
#include "app/dispatch/dispatcher.h"
#include "app/journal/journal.h"
#include "certificates.h"
#include "queue_file.h"
#include "quiet_stderr.h"
#include "report.h"
#include "scratch_folder.h"
#include "simulator_process.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultRows = 12;
constexpr int kPauseAfterRowMs = 300;  // the wait after each row, shortened from 3 s
constexpr int kLateMs = 20000;
constexpr double kGoal = 0.9;

// Rows per minute of one queue of `rows` pending texts, ticked back to back.
double rowsPerMinute(const std::string& certificates, const fs::path& folder, std::uint32_t rows,
                     int statusDelayMs) {
    std::string faults;
    if (statusDelayMs > 0) {
        faults = (folder / "faults.json").string();
        std::ofstream(faults) << R"([{"path":"/chat/findStatusMessage/*","kind":"delay","delayMs":)"
                              << statusDelayMs << "}]";
    }
    bench::SimulatorProcess simulator(certificates, faults);
    evolution::TApiVaVovazo client;
    client.setEvolutionApiURL(simulator.url());
    client.setCAFile(certificates + "/ca.pem");
    client.setNomeInstancia(bench::kInstance);
    client.setChaveApi(bench::kInstanceKey);
    store::Environment env;
    bench::makeQueue(folder / "DOCENV.dbf", rows, bench::QueueRows::AllPending);
    env.registerAlias("Fila", folder);
    store::Table queue(env, "Fila", "DOCENV.dbf");
    // Every look due at once: the first a second after the send.
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "Fila"),
                               app::statusPolls(client.settings(), "tarvo", ""),
                               app::FollowSettings{4 * 3600, {}, app::ReceiptRhythm{1}});
    app::DispatchHooks hooks;
    hooks.notConnected = [](const std::string&) { throw std::runtime_error("instance not open"); };
    hooks.showWaitingPage = [] {};
    hooks.requestQuit = [] {};
    hooks.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    hooks.handled = [&](const app::HandledRow& row) { deliveries.handled(row); };
    hooks.betweenRows = [&] { deliveries.betweenRows(); };
    auto journal =
        std::make_shared<app::Journal>(folder / app::kJournalFileName, [](const std::string&) {});
    app::Dispatcher dispatcher(client, queue,
                               app::DispatchTimings{kPauseAfterRowMs, kPauseAfterRowMs, 60000},
                               hooks, journal);
    const bench::QuietStderr quiet;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t n = 1; n <= rows; ++n) {
        dispatcher.tick(false);
        if (queue.recNo() != n || queue.fieldText("STATUS") != "E") {
            throw std::runtime_error("row " + std::to_string(n) + " was not sent by its tick");
        }
        // A second between ticks, as the timer gives them, so that looks fall due.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
    deliveries.finish();
    return rows / minutes;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const auto rows = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : kDefaultRows;
        const fs::path parent = argc > 3 ? fs::path(argv[3]) : fs::current_path();
        const bench::ScratchFolder quickFolder("receipts-quick", parent);
        const bench::ScratchFolder lateFolder("receipts-late", parent);
        const double quick = rowsPerMinute(certificates, quickFolder.path(), rows, 0);
        const double late = rowsPerMinute(certificates, lateFolder.path(), rows, kLateMs);
        std::printf("rows per minute, %u rows: status answered quickly %.1f, 20 s late %.1f\n",
                    rows, quick, late);
        bench::Row row;
        row.command = argv[0];
        row.benchmark = "queue pace while receipts are followed, " + std::to_string(rows) +
                        " rows: rows/min, findStatusMessage 20 s late";
        row.ours = bench::fixed(late, 1) + " rows/min";
        row.reference = "answered quickly " + bench::fixed(quick, 1) + " rows/min";
        row.ratio = late / quick;
        row.ratioOf = "quick";
        row.target = ">= " + bench::fixed(kGoal, 1) + "x";
        row.met = row.ratio >= kGoal;
        bench::report(row);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_receipts_pace: %s\n", e.what());
        return 1;
    }
}
