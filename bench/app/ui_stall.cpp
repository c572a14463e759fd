// The longest stall of the window's event loop while the program dispatches: the worst
// lateness of a 10 ms heartbeat timer while queue rows (every fifth a CTe document) go out
// against the simulator answering each send 2 s late, with the waits after a row at their
// usual 3 s and 6 s. Beside it, today's way without the worker: the dispatcher's ticks on the
// event loop's own thread, with the wait blocking it, over a text row and a CTe row (the
// stall is one row's whole send and wait, however many rows follow).
//
//   app_ui_stall [certificate folder] [rows]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/client.h"
#include "app/dispatch/dispatcher.h"
#include "app/dispatch/pending_rows.h"
#include "app/journal/journal.h"
#include "app/setup/data_module.h"
#include "app/setup/settings.h"
#include "app/window/main_window.h"
#include "app/window/message_box.h"
#include "certificates.h"
#include "heartbeat.h"
#include "queue_file.h"
#include "quiet_stderr.h"
#include "report.h"
#include "scratch_folder.h"
#include "simulator_process.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultRows = 20;
constexpr std::uint32_t kTodayRows = 2;
constexpr int kSendLateMs = 2000;
constexpr int kWaitMs = 3000;
constexpr int kWaitCTeMs = 6000;
constexpr int kHeartbeatMs = 10;
constexpr char kCompany[] = "12";

// A queue of `rows` pending rows, every fifth with a CTe document, and the simulator's
// fault that holds each send's answer back.
struct Scene {
    explicit Scene(std::uint32_t rows) : folder("ui-stall") {
        const fs::path queue = folder.path() / "DOCENV.dbf";
        bench::makeQueue(queue, rows, bench::QueueRows::AllPending);
        fs::create_directories(folder.path() / (std::string("Firma") + kCompany));
        env.registerAlias(app::kAliasSistema, folder.path());
        store::Table table(env, app::kAliasSistema, "DOCENV.dbf");
        table.open();
        for (table.first(); !table.eof(); table.next()) {
            if (table.recNo() % 5 != 2) continue;  // rows 2, 7, 12...
            const fs::path document =
                folder.path() / ("CTe-" + std::to_string(table.recNo()) + ".pdf");
            std::ofstream(document) << "%PDF";
            table.edit();
            table.setFieldText("PATH_DOC", document.string());
            table.post();
        }
        table.close();
        std::ofstream(faults()) << R"([{"path":"/message/send*","kind":"delay","delayMs":)"
                                << kSendLateMs << "}]";
    }
    fs::path faults() const { return folder.path() / "faults.json"; }
    std::size_t pending() {
        store::Table queue(env, app::kAliasSistema, "DOCENV.dbf");
        return app::readPendingRows(queue).size();
    }

    bench::ScratchFolder folder;
    store::Environment env;
};

// Runs the event loop until `done` holds; throws after `limitMs`.
template <class Done>
void runUntil(Done done, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(250);
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs) loop.quit();
    });
    poll.start();
    loop.exec();
    if (!done()) throw std::runtime_error("the rows were not all handled in time");
}

qint64 limitFor(std::uint32_t rows) { return 60000 + rows * 12000LL; }

// The program's window in dispatch mode: its ticks and waits run on its worker.
double withTheWorker(const std::string& certificates, std::uint32_t rows) {
    Scene scene(rows);
    bench::SimulatorProcess simulator(certificates, scene.faults().string());
    app::Settings settings;
    settings.evolutionApiUrl = simulator.url();
    settings.caFile = certificates + "/ca.pem";
    settings.waitMs = kWaitMs;
    settings.waitCTeMs = kWaitCTeMs;
    QStringList messages;
    app::setMessageSink([&](const QString& text) { messages << text; });
    const QString program =
        QString::fromStdString((scene.folder.path() / "vexto-whatsapp").string());
    app::TfrmEvolution window(
        settings, {program, QStringLiteral("1"), kCompany, bench::kInstance, bench::kInstanceKey});
    window.requestQuit = [] {};
    app::TSdm1 dataModule;
    const QString folder = QString::fromStdString(scene.folder.path().string());
    dataModule.DataModuleCreate(folder, folder + "/Firma" + kCompany, "CP850");
    window.attachDataModule(&dataModule);
    bench::Heartbeat heartbeat(kHeartbeatMs);
    window.FormShow();
    runUntil([&] { return !window.exchangeUnderWay() && scene.pending() == 0; }, limitFor(rows));
    window.finishWork();
    app::setMessageSink(nullptr);
    if (!messages.isEmpty()) throw std::runtime_error(messages.join('\n').toStdString());
    return heartbeat.worstMs();
}

// Today's way: the dispatcher's tick on the timer of the event loop's own thread.
double onTheLoop(const std::string& certificates, std::uint32_t rows) {
    Scene scene(rows);
    bench::SimulatorProcess simulator(certificates, scene.faults().string());
    evolution::TApiVaVovazo client;
    client.setEvolutionApiURL(simulator.url());
    client.setCAFile(certificates + "/ca.pem");
    client.setNomeInstancia(bench::kInstance);
    client.setChaveApi(bench::kInstanceKey);
    store::Table queue(scene.env, app::kAliasSistema, "DOCENV.dbf");
    app::DispatchHooks hooks;
    hooks.notConnected = [](const std::string& why) { throw std::runtime_error(why); };
    hooks.showWaitingPage = [] {};
    hooks.requestQuit = [] {};
    hooks.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    auto journal = std::make_shared<app::Journal>(scene.folder.path() / app::kJournalFileName,
                                                  [](const std::string&) {});
    app::Dispatcher dispatcher(client, queue,
                               app::DispatchTimings{kWaitMs, kWaitCTeMs, 60000, 0, 30, 600}, hooks,
                               journal);
    QTimer ticks;
    ticks.setInterval(app::Settings{}.intervalMs);
    QObject::connect(&ticks, &QTimer::timeout, [&] { dispatcher.tick(false); });
    bench::Heartbeat heartbeat(kHeartbeatMs);
    ticks.start();
    runUntil([&] { return scene.pending() == 0; }, limitFor(rows));
    return heartbeat.worstMs();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const auto rows = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : kDefaultRows;
        const bench::QuietStderr quiet;
        const double ours = withTheWorker(certificates, rows);
        const double today = onTheLoop(certificates, kTodayRows);
        std::printf(
            "worst heartbeat lateness, %u rows (every fifth a CTe), sends answered %d ms "
            "late, waits %d/%d ms\n",
            rows, kSendLateMs, kWaitMs, kWaitCTeMs);
        std::printf("  the window (worker)          %s\n", bench::millis(ours).c_str());
        std::printf("  ticks on the loop's thread   %s (%u rows)\n", bench::millis(today).c_str(),
                    kTodayRows);
        bench::reportStall(argv[0],
                           "UI event-loop stall (10 ms heartbeat) during dispatch, " +
                               std::to_string(rows) + " rows, sends 2 s late, waits 3 s / 6 s",
                           ours, "ticks on the loop's thread", today, "on the loop");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_ui_stall: %s\n", e.what());
        return 1;
    }
}
