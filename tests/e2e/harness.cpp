#include "harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "tables_fixture.h"

namespace e2e {
namespace {

constexpr int kStartTimeoutMs = 15000;

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

QString certsFolder() {
    const QString fromEnvironment = qEnvironmentVariable("VEXTO_TEST_CERTS");
    return fromEnvironment.isEmpty() ? QStringLiteral(VEXTO_TEST_CERTS_DIR) : fromEnvironment;
}

Simulator::Simulator(const std::vector<std::string>& instances, const nlohmann::json& faults) {
    const QDir certs(certsFolder());
    QStringList arguments = {"--port",       "0",
                             "--cert",       certs.filePath("server.pem"),
                             "--key",        certs.filePath("server.key"),
                             "--dialect",    "v1",
                             "--global-key", kGlobalKey,
                             "--record",     dir_.filePath("record.jsonl"),
                             "--instance",   QStringLiteral("tarvo:%1:open").arg(kDefaultKey)};
    for (const std::string& instance : instances) {
        arguments << "--instance" << QString::fromStdString(instance);
    }
    if (!faults.empty()) {
        fixture::writeFile(dir_.filePath("faults.json"), QByteArray::fromStdString(faults.dump()));
        arguments << "--fault-file" << dir_.filePath("faults.json");
    }
    process_.setStandardErrorFile(dir_.filePath("simulator.log"));
    process_.start(QStringLiteral(VEXTO_SIM), arguments);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartTimeoutMs && !output.contains('\n')) {
        if (!process_.waitForReadyRead(500) && process_.state() == QProcess::NotRunning) break;
        output += process_.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (line.startsWith("LISTENING ")) port_ = line.mid(10).toInt();
    if (port_ <= 0) ADD_FAILURE() << "the simulator did not start: " << output.toStdString();
}

Simulator::~Simulator() { stop(process_); }

QString Simulator::url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

nlohmann::json Simulator::requests() const {
    nlohmann::json all = nlohmann::json::array();
    QFile file(dir_.filePath("record.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return all;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        all.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return all;
}

nlohmann::json Simulator::requestsTo(const std::string& prefix) const {
    nlohmann::json matching = nlohmann::json::array();
    for (const auto& request : requests()) {
        if (request.value("path", "").rfind(prefix, 0) == 0) matching.push_back(request);
    }
    return matching;
}

ProgramFolder::ProgramFolder(const Simulator& simulator)
    : url_(simulator.url()), program_(dir_.filePath("vexto-whatsapp")) {
    if (!QFile::copy(QStringLiteral(VEXTO_PROGRAM), program_)) {
        ADD_FAILURE() << "cannot copy the program";
    }
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ProgramFolder::writeSettings() const {
    const QString ini = file("vexto-whatsapp.ini");
    const std::string text =
        "[Evolution]\nEvolutionApiURL=" + url_.toStdString() + "\nGlobalAPI=" + kGlobalKey +
        "\nChaveInstanciaPadrao=" + kDefaultKey +
        "\nCAFile=" + QDir(certsFolder()).filePath("ca.pem").toStdString() + "\n" + extraIni +
        "[Dispatch]\nIntervalMs=" + std::to_string(intervalMs) +
        "\nWaitMs=" + std::to_string(waitMs) + "\nWaitCTeMs=" + std::to_string(waitCTeMs) +
        "\n[Ui]\nMessageBoxTimeoutMs=" + std::to_string(messageBoxTimeoutMs) + "\n";
    if (settingsText && settingsText->empty()) return;
    fixture::writeFile(ini, QByteArray::fromStdString(settingsText.value_or(text)));
    QFile::setPermissions(ini, settingsPrivate ? QFile::ReadOwner | QFile::WriteOwner
                                               : QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther);
}

RunResult ProgramFolder::run(const QStringList& arguments, int timeoutMs) const {
    return runUntil(
        arguments, [] { return false; }, timeoutMs);
}

RunResult ProgramFolder::runUntil(const QStringList& arguments, const std::function<bool()>& done,
                                  int timeoutMs) const {
    writeSettings();
    QProcess process;
    // Started from elsewhere, as the business application would.
    process.setWorkingDirectory(QDir::tempPath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    RunResult result;
    QElapsedTimer clock;
    clock.start();
    process.start(program_, arguments);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        ADD_FAILURE() << "the program did not start";
        return result;
    }
    while (clock.elapsed() < timeoutMs) {
        if (process.waitForFinished(50)) {
            result.endedByItself = true;
            break;
        }
        if (done()) break;
    }
    result.elapsedMs = clock.elapsed();
    if (!result.endedByItself) stop(process);
    result.exitCode = process.exitCode();
    result.stderrText = QString::fromUtf8(process.readAllStandardError());
    return result;
}

int pendingRows(const nlohmann::json& dump) {
    int pending = 0;
    for (const auto& row : dump) {
        if (!row.value("_deleted", false) && row.value("STATUS", "") != "E") ++pending;
    }
    return pending;
}

}  // namespace e2e
