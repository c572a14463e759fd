// The longest stall of the window's event loop while the program starts in continuous
// dispatch and is shown again from the tray ("Abrir") with the server out of reach: the
// worst lateness of a 10 ms heartbeat timer. The server accepts the connection and never
// answers the TLS handshake, so each request lasts the whole connect time-out. Beside it,
// the GUI thread running the start's requests itself (the create, the server's API version,
// the state), as a window without the dispatch worker does.
//
//   app_start_stall [certificate folder] [connect time-out ms]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "api/client.h"
#include "app/dispatch/dispatch_service.h"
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

namespace {

namespace fs = std::filesystem;

constexpr long kDefaultConnectMs = 3000;
constexpr int kHeartbeatMs = 10;
constexpr char kCompany[] = "12";

// A server that takes the connection and never says a word: the system completes the
// connection in the listening socket's backlog and nothing ever reads it, so every request
// waits for the whole connect time-out (the TLS handshake counts in it).
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no port for the silent server");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// Runs the event loop until `done` holds; throws after `limitMs`.
template <class Done>
void runUntil(Done done, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) throw std::runtime_error("the start did not end in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

app::Settings settingsFor(const std::string& url, const std::string& certificates, long connectMs) {
    app::Settings settings;
    settings.evolutionApiUrl = url;
    settings.caFile = certificates + "/ca.pem";
    settings.globalApi = "0123456789abcdef0123456789abcdef";
    settings.httpTimeouts.connectMs = connectMs;
    settings.intervalMs = 60000;  // the start's own requests only
    return settings;
}

// The program's window and its dispatch part: shown (the start), then hidden in the tray
// and shown again from it ("Abrir"), each time until the worker has ended its requests.
double withTheWorker(const std::string& certificates, long connectMs) {
    bench::ScratchFolder folder("start-stall");
    bench::makeQueue(folder.path() / "DOCENV.dbf", 1, bench::QueueRows::AllPending);
    fs::create_directories(folder.path() / (std::string("Firma") + kCompany));
    SilentServer server;
    QStringList messages;
    app::setMessageSink([&](const QString& text) { messages << text; });
    const QString program = QString::fromStdString((folder.path() / "vexto-whatsapp").string());
    auto dispatch = std::make_shared<app::DispatchService>(
        settingsFor(server.url(), certificates, connectMs),
        QStringList{program, QStringLiteral("1"), kCompany, bench::kInstance, bench::kInstanceKey});
    app::TfrmEvolution window(dispatch);
    window.requestQuit = [] {};
    app::TSdm1 dataModule;
    const QString path = QString::fromStdString(folder.path().string());
    dataModule.DataModuleCreate(path, path + "/Firma" + kCompany, "CP850");
    dispatch->attachDataModule(&dataModule);
    window.attachDataModule(&dataModule);
    const qint64 limit = 20 * connectMs + 30000;
    int exchanges = 0;
    QObject::connect(dispatch.get(), &app::DispatchService::busyChanged,
                     [&](bool busy) { exchanges += busy ? 0 : 1; });
    bench::Heartbeat heartbeat(kHeartbeatMs);
    window.show();
    runUntil([&] { return exchanges >= 1; }, limit);
    window.hide();
    window.TrayIcon1Click();  // "Abrir"
    runUntil([&] { return exchanges >= 2; }, limit);
    const double worst = heartbeat.worstMs();
    window.hide();
    dispatch->finish();
    app::setMessageSink(nullptr);
    if (!messages.isEmpty()) throw std::runtime_error(messages.join('\n').toStdString());
    return worst;
}

// The same requests made by the GUI thread itself, from a handler of its event loop.
double onTheLoop(const std::string& certificates, long connectMs) {
    SilentServer server;
    const app::Settings settings = settingsFor(server.url(), certificates, connectMs);
    evolution::TApiVaVovazo client;
    client.setEvolutionApiURL(settings.evolutionApiUrl);
    client.setCAFile(settings.caFile);
    client.setGlobalAPI(settings.globalApi);
    client.setTimeouts(settings.httpTimeouts);
    client.setNomeInstancia(bench::kInstance);
    client.setChaveApi(bench::kInstanceKey);
    bool done = false;
    bench::Heartbeat heartbeat(kHeartbeatMs);
    QTimer::singleShot(50, [&] {
        std::string ignored;
        client.CriarInstancia(ignored);
        try {
            client.LerVersaoServidor();
        } catch (...) {
        }
        try {
            client.StatusInstancia();
        } catch (...) {
        }
        done = true;
    });
    runUntil([&] { return done; }, 10 * connectMs + 30000);
    // The heartbeat's first beat after the handler is the one that measures it.
    QElapsedTimer after;
    after.start();
    runUntil([&] { return after.elapsed() > 5 * kHeartbeatMs; }, 10 * connectMs);
    return heartbeat.worstMs();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const long connectMs = argc > 2 ? std::stol(argv[2]) : kDefaultConnectMs;
        const bench::QuietStderr quiet;
        const double ours = withTheWorker(certificates, connectMs);
        const double today = onTheLoop(certificates, connectMs);
        std::printf(
            "worst heartbeat lateness, start-up and \"Abrir\", server out of reach "
            "(connect time-out %ld ms)\n",
            connectMs);
        std::printf("  the window (dispatch worker)   %s\n", bench::millis(ours).c_str());
        std::printf("  requests on the GUI thread     %s\n", bench::millis(today).c_str());
        bench::reportStall(argv[0],
                           "UI event-loop stall (10 ms heartbeat) during start-up and \"Abrir\", "
                           "server out of reach, connect time-out " +
                               std::to_string(connectMs) + " ms",
                           ours, "requests on the GUI thread", today, "on the GUI thread");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_start_stall: %s\n", e.what());
        return 1;
    }
}
