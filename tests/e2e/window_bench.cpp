/*
 * Puts a configuration window on a bench where its outward effects can be read back: box texts
 * land in messages, quit requests are counted in quits, and the file dialog answers with
 * chosenFile. The constructor fills the settings that makeWindow passes on; makeWindow then wires
 * the callbacks and the data module. Those callbacks hold the bench's this pointer, so a window
 * must be destroyed before its bench.
 */
#include "window_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "harness.h"
#include "message_box.h"

namespace e2e {

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asked once more, so a condition met during the last pass still counts although the time is
    // up.
    return done();
}

QStringList configuration(const QString& name, const QString& key) {
    return {"1", "12", name, key, "Configuracao"};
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
    dataModule.DataModuleCreate(dir.path(), companyFolder(), "CP850");
    window->attachDataModule(&dataModule);
    return window;
}

}  // namespace e2e
