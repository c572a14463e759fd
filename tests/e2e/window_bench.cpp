#include "window_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "api/client.h"
#include "app/log/log.h"
#include "app/window/message_box.h"
#include "harness.h"

namespace e2e {
namespace {

// A send's own time-outs end it well before this.
constexpr int kLongestExchangeMs = 600000;

}  // namespace

bool workersDone(int timeoutMs) {
    const bool done =
        evolution::waitForWorkers(std::chrono::milliseconds(timeoutMs * kComputeSlowdown));
    // A worker hands its result over through the event loop before it ends.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return done;
}

QStringList configuration(const QString& name, const QString& key) {
    return {"1", "12", name, key, "Configuracao"};
}

LogCapture::LogCapture(const QString& folder) : folder_(folder.isEmpty() ? dir_.path() : folder) {
    app::configureLog({true, folder_.toStdString(), 1 << 20, 5});
}

LogCapture::~LogCapture() { app::configureLog({false, {}, 0, 0}); }

QStringList LogCapture::lines(const QString& event) const {
    QFile file(QDir(folder_).filePath(QString::fromLatin1(app::kLogFileName)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.section('\t', 2, 2) == event) found << line;
    }
    return found;
}

WindowBench::WindowBench(const QString& serverUrl) {
    settings.evolutionApiUrl = serverUrl.toStdString();
    settings.globalApi = kGlobalKey;
    settings.chaveInstanciaPadrao = kDefaultKey;
    settings.caFile = QDir(certsFolder()).filePath("ca.pem").toStdString();
    settings.intervalMs = 60000;  // no dispatch tick during these tests
    settings.waitMs = 0;
    settings.waitCTeMs = 0;
    app::setMessageSink(checkedSink(messages));
    QDir().mkpath(companyFolder());
}

// Runs before the members are destroyed, so no box text can reach messages once it is gone.
WindowBench::~WindowBench() { app::setMessageSink(nullptr); }

QString WindowBench::companyFolder() const { return dir.filePath("Firma12"); }

QString WindowBench::dados2() const { return QDir(companyFolder()).filePath("DADOS2.dbf"); }

void CheckedWindowDelete::operator()(app::TfrmEvolution* window) const {
    expectNoSecrets(shownTexts(*window).join(QLatin1Char('\n')), "the window");
    delete window;
}

WindowPtr WindowBench::makeWindow(const QStringList& arguments) {
    WindowPtr window(
        new app::TfrmEvolution(settings, QStringList{dir.filePath("vexto-whatsapp")} + arguments));
    window->requestQuit = [this] { ++quits; };
    window->chooseFile = [this] { return chosenFile; };
    // A test send runs on the window's worker; these tests read its outcome right after
    // the click, so the click returns once the send's end has been taken in.
    app::TfrmEvolution* shown = window.get();
    window->exchangeStarted = [shown] {
        waitFor([shown] { return !shown->exchangeUnderWay(); }, kLongestExchangeMs);
    };
    dataModule.DataModuleCreate(dir.path(), companyFolder(), "CP850");
    window->attachDataModule(&dataModule);
    return window;
}

}  // namespace e2e
