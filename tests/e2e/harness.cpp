/*
 * Starts the server simulator and the program under test as child processes and collects what a
 * run leaves for a test to judge. A Simulator owns one server process: its port comes from the
 * process's first output line, the requests it received from a record file, and its faults and
 * states are changed over HTTPS control routes. A ProgramFolder copies the program into a
 * temporary folder and takes the simulator's address when built, so the Simulator has to exist
 * first. Its runUntil writes the settings, starts the program, polls the test's condition, ends
 * the process and checks its stderr against the shared set of keys.
 */
#include "harness.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "tables_fixture.h"

namespace e2e {
namespace {

// Used twice: for the simulator to print its port, and for the operating system to start the
// program's process.
constexpr int kStartTimeoutMs = 15000;
// What Wine takes to start a Windows program, added to the time a run is given.
constexpr int kWineStartMs = 3000;

// Asks the process to end and kills it only after 5 s without an answer, so a call can take up to
// 10 s. A process that has already ended is left alone, which lets callers use this after a kill
// of their own.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The keys no output may show. The set starts with the three fixed ones and grows through
// rememberSecret; hold the mutex for every use of it.
struct Secrets {
    std::mutex mutex;
    std::set<std::string> keys = {kGlobalKey, kDefaultKey, kShopKey};
};

Secrets& secrets() {
    static Secrets instance;
    return instance;
}

// A socket that owns its descriptor.
class Socket {
public:
    // A failed socket() leaves a negative descriptor, which the destructor skips and the user of
    // fd() has to check for.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A program that ended by itself ended normally, and no sanitizer spoke up
// (the sanitizer build runs the same checks on the program it starts).
QString hostFor(Build build) {
    return build == Build::Windows ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
}

// A crash exit counts only when the program ended by itself: one the harness killed reports the
// same status. Sanitizer reports are looked for in both cases.
void expectNoCrash(const QProcess& process, const RunResult& result) {
    if (result.endedByItself && process.exitStatus() == QProcess::CrashExit) {
        ADD_FAILURE() << "the program crashed: " << result.stderrText.toStdString();
    }
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        if (result.stderrText.contains(QLatin1String(report))) {
            ADD_FAILURE() << "sanitizer report: " << result.stderrText.toStdString();
        }
    }
}

// A Windows program has no stderr: when it ends with an error, the end of its log goes to
// the test's output, where a failing case shows why.
constexpr char kLogName[] = "vexto-whatsapp.log";
// Prints at most the last 4000 bytes, so the first line shown may be cut. A log that was never
// written is passed over in silence.
void showLogEnd(const QString& path) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) return;
    const qint64 tail = 4000;
    if (log.size() > tail) log.seek(log.size() - tail);
    std::cerr << "end of " << path.toStdString() << ":\n" << log.readAll().toStdString() << "\n";
}

// The control routes are reached over the same verified HTTPS as the program's requests.
void trustTestCa(httplib::SSLClient& client) {
    client.set_ca_cert_path(QDir(certsFolder()).filePath("ca.pem").toStdString());
    client.enable_server_certificate_verification(true);
}

}  // namespace

// Processes Qt events between checks, so signals and timers of the calling thread still run while
// it waits. The condition is asked once more after the loop: one that comes true at the very end
// counts, and done() has to bear being called again after it returned true.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// The environment's folder wins over the one compiled in; a variable set to nothing counts as not
// set.
QString certsFolder() {
    const QString fromEnvironment = qEnvironmentVariable("VEXTO_TEST_CERTS");
    return fromEnvironment.isEmpty() ? QStringLiteral(VEXTO_TEST_CERTS_DIR) : fromEnvironment;
}

QString unusedUrl() {
    // A port the system just handed out and took back: nobody is listening there.
    int port = 0;
    {
        // Lives only in this block: its end closes the socket and gives the port back before the
        // URL is built.
        Socket socket;
        // The braces leave the port at zero, which asks the system to choose a free one;
        // getsockname then tells which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket.fd() >= 0 &&
            ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    // Zero remains when the socket, the bind or the reading of the name failed. The test is marked
    // as failed, but a URL is still returned.
    if (port == 0) ADD_FAILURE() << "no free port";
    return QStringLiteral("https://%1:%2").arg(hostFor(programBuild())).arg(port);
}

// One environment variable decides the build for the whole test run; set but empty, it still means
// Linux.
Build programBuild() {
    return qEnvironmentVariableIsEmpty("VEXTO_WIN_BIN") ? Build::Linux : Build::Windows;
}

int programSlowdown() {
    return kComputeSlowdown * (programBuild() == Build::Windows ? kWineSlowdown : 1);
}

QString windowsBin() { return qEnvironmentVariable("VEXTO_WIN_BIN"); }

void startProgram(QProcess& process, Build build, const QString& program,
                  const QStringList& arguments, const QStringList& environment) {
    // Later inserts replace earlier ones: the system's variables come first, then the harness's
    // own, and the test's entries last, so a test can override any of them.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("QT_QPA_PLATFORM", "offscreen");
    // Wine drops QT_*; the build's tests carry Qt's minimal platform, a zip as shipped only
    // the Windows one (its runs say so).
    if (!variables.contains("VEXTO_WINE_QT_PLATFORM")) {
        variables.insert("VEXTO_WINE_QT_PLATFORM", "minimal");
    }
    for (const QString& entry : environment) {
        // Cut at the first equals sign, so a value may hold more of them:
        // "VEXTO_TEST_FILE_FAULT=60+10s" gives that name and "60+10s".
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(variables);
    if (build == Build::Windows) {
        // The launcher is what gets started here; the program's path is its first argument, and
        // the program's own arguments follow.
        process.start(QStringLiteral(VEXTO_WINE_RUN), QStringList{program} + arguments);
    } else {
        process.start(program, arguments);
    }
}

void rememberSecret(const std::string& secret) {
    // Every text contains the empty string, so an empty key in the set would make each later check
    // fail.
    if (secret.empty()) return;
    Secrets& s = secrets();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.keys.insert(secret);
}

void expectNoSecrets(const QString& text, const std::string& where) {
    Secrets& s = secrets();
    const std::lock_guard<std::mutex> lock(s.mutex);
    for (const std::string& key : s.keys) {
        if (text.contains(QString::fromStdString(key))) {
            ADD_FAILURE() << where << " shows a key: " << text.toStdString();
        }
    }
}

// The function keeps a reference to the list, which has to outlive it. A text that shows a key
// fails the test and is still added.
std::function<void(const QString&)> checkedSink(QStringList& into) {
    return [&into](const QString& text) {
        expectNoSecrets(text, "a message");
        into << text;
    };
}

const char* lineName(Line line) { return line == Line::V2 ? "v2" : "v1"; }

// GoogleTest finds this by its name and argument type and uses it to print a Line in failure
// messages and parameter values.
void PrintTo(Line line, std::ostream* out) { *out << lineName(line); }

// On V1 the member is looked up inside the object named v1Object, on V2 directly in the body. A
// missing holder or member gives null instead of an exception; on V1 the body itself has to be an
// object.
nlohmann::json messageMember(const nlohmann::json& body, Line line, const char* v1Object,
                             const char* name) {
    const nlohmann::json& holder = line == Line::V1 ? body.value(v1Object, nlohmann::json()) : body;
    return holder.is_object() ? holder.value(name, nlohmann::json()) : nlohmann::json();
}

// Passes port 0 and learns the real port from the line "LISTENING <port>" on the simulator's
// stdout. The constructor returns only once that line came, the process ended or the start timeout
// passed, so a test can use url() right after checking that it started.
Simulator::Simulator(const std::vector<std::string>& instances, const nlohmann::json& faults,
                     const QString& certificate, Line line, bool messageStore, bool receipts) {
    const QDir certs(certsFolder());
    QStringList arguments = {"--port",       "0",
                             "--cert",       certs.filePath(certificate + ".pem"),
                             "--key",        certs.filePath(certificate + ".key"),
                             "--dialect",    lineName(line),
                             "--global-key", kGlobalKey,
                             "--record",     dir_.filePath("record.jsonl"),
                             "--instance",   QStringLiteral("tarvo:%1:open").arg(kDefaultKey)};
    for (const std::string& instance : instances) {
        arguments << "--instance" << QString::fromStdString(instance);
    }
    if (!messageStore)
        arguments << "--message-store"
                  << "no";
    if (!receipts)
        arguments << "--receipts"
                  << "no";
    // With no faults the option is left out altogether and no file is written.
    if (!faults.empty()) {
        fixture::writeFile(dir_.filePath("faults.json"), QByteArray::fromStdString(faults.dump()));
        arguments << "--fault-file" << dir_.filePath("faults.json");
    }
    // Kept out of stdout, where the loop below looks for the port line.
    process_.setStandardErrorFile(dir_.filePath("simulator.log"));
    process_.start(QStringLiteral(VEXTO_SIM), arguments);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // The line may arrive in pieces, so output is gathered until a newline. A wait of 500 ms
    // without data is no failure while the process still runs.
    while (clock.elapsed() < kStartTimeoutMs && !output.contains('\n')) {
        if (!process_.waitForReadyRead(500) && process_.state() == QProcess::NotRunning) break;
        output += process_.readAllStandardOutput();
    }
    const QByteArray listening = output.left(output.indexOf('\n')).trimmed();
    // The prefix is 10 characters long: "LISTENING 40123" leaves "40123". Text that is not a
    // number gives 0, reported below as a failed start.
    if (listening.startsWith("LISTENING ")) port_ = listening.mid(10).toInt();
    if (port_ <= 0) ADD_FAILURE() << "the simulator did not start: " << output.toStdString();
}

// Runs before the members are destroyed, so the process has been stopped by the time the folder
// holding its record and log goes away.
Simulator::~Simulator() { stop(process_); }

QString Simulator::url(Build build) const {
    return QStringLiteral("https://%1:%2").arg(hostFor(build)).arg(port_);
}

// Reads the record file anew on each call, so the result grows while the simulator runs. A file
// that cannot be opened gives an empty array.
nlohmann::json Simulator::requests() const {
    nlohmann::json all = nlohmann::json::array();
    QFile file(dir_.filePath("record.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return all;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        // Parsing without exceptions: a line that is not valid JSON goes into the array as a
        // discarded value.
        all.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return all;
}

// Replaces the faults rather than adding to them: the old ones are deleted first, and an empty
// list stops there, which is how a test clears them. For a moment between the two requests no
// fault is set.
void Simulator::setFaults(const nlohmann::json& faults) const {
    httplib::SSLClient client("127.0.0.1", port_);
    trustTestCa(client);
    const httplib::Headers key = {{"apikey", kGlobalKey}};
    const auto cleared = client.Delete("/_sim/fault", key);
    if (!cleared || cleared->status != 200) ADD_FAILURE() << "the faults were not removed";
    if (faults.empty()) return;
    const auto added = client.Post("/_sim/fault", key, faults.dump(), "application/json");
    if (!added || added->status != 201) ADD_FAILURE() << "the faults were not added";
}

void Simulator::control(const std::string& path, const nlohmann::json& body,
                        const char* failure) const {
    httplib::SSLClient client("127.0.0.1", port_);
    trustTestCa(client);
    const auto set = client.Post(path, {{"apikey", kGlobalKey}}, body.dump(), "application/json");
    // No answer at all and any status but 200 both fail the test with the caller's text; nothing
    // is thrown, so the test goes on.
    if (!set || set->status != 200) ADD_FAILURE() << failure;
}

void Simulator::setMessageStatus(const std::string& id, const std::string& status) const {
    control("/_sim/message-status", {{"id", id}, {"status", status}},
            "the message status was not set");
}

void Simulator::setReceipts(const std::string& id, const std::vector<std::string>& receipts) const {
    control("/_sim/message-status", {{"id", id}, {"receipts", receipts}},
            "the receipts were not set");
}

nlohmann::json Simulator::storedMessages(const std::string& instance) const {
    httplib::SSLClient client("127.0.0.1", port_);
    trustTestCa(client);
    // An empty condition asks for the instance's messages without a filter.
    const nlohmann::json body = {{"where", nlohmann::json::object()}};
    const auto found = client.Post("/chat/findMessages/" + instance, {{"apikey", kGlobalKey}},
                                   body.dump(), "application/json");
    if (!found || found->status != 200) {
        ADD_FAILURE() << "the stored messages were not read";
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(found->body, nullptr, false);
}

// Counts messages by their text, or by the caption for a document, so a count above 1 shows a row
// sent twice. Each message has to be one of these two kinds, because the lookup in a const object
// needs the member to exist.
std::map<std::string, int> storedTexts(const Simulator& simulator, const std::string& instance) {
    std::map<std::string, int> stored;
    for (const auto& message : simulator.storedMessages(instance)) {
        const nlohmann::json& m = message.at("message");
        ++stored[m.contains("extendedTextMessage") ? m["extendedTextMessage"].value("text", "")
                                                   : m["documentMessage"].value("caption", "")];
    }
    return stored;
}

void Simulator::refuseConnections(int seconds) const {
    control("/_sim/outage", {{"seconds", seconds}}, "the outage was not started");
}

void Simulator::setLine(Line line) const {
    control("/_sim/dialect", {{"dialect", lineName(line)}}, "the server's line was not changed");
}

void Simulator::setState(const std::string& instance, const std::string& state) const {
    control("/_sim/state/" + instance, {{"state", state}}, "the state was not set");
}

nlohmann::json Simulator::requestsTo(const std::string& prefix) const {
    nlohmann::json matching = nlohmann::json::array();
    for (const auto& request : requests()) {
        // Searching backwards from position 0 can only match at the start: "/chat" matches
        // "/chat/findMessages/x" but not "/x/chat".
        if (request.value("path", "").rfind(prefix, 0) == 0) matching.push_back(request);
    }
    return matching;
}

ProgramFolder::ProgramFolder(const Simulator& simulator, Build build)
    : ProgramFolder(simulator, QString(), build) {}

// A name becomes the start of the temporary folder's name, with the X's replaced by a unique
// ending. Since program_ is built from dir_, dir_ has to stay declared before it in the class.
ProgramFolder::ProgramFolder(const Simulator& simulator, const QString& name, Build build)
    : serverUrl(simulator.url(build)),
      dir_(name.isEmpty() ? QTemporaryDir()
                          : QTemporaryDir(QDir::temp().filePath(name + "-XXXXXX"))),
      build_(build),
      program_(dir_.filePath(build == Build::Windows ? "vexto-whatsapp.exe" : "vexto-whatsapp")) {
    const QString built = build == Build::Windows
                              ? QDir(windowsBin()).filePath("vexto-whatsapp.exe")
                              : QStringLiteral(VEXTO_PROGRAM);
    if (!QFile::copy(built, program_)) {
        ADD_FAILURE() << "cannot copy the program";
    }
    // Qt looks for its platform plugins beside the program (its libraries are
    // found through the launcher's search path).
    if (build == Build::Windows) {
        const QDir plugins(QDir(windowsBin()).filePath("platforms"));
        QDir(dir_.path()).mkdir("platforms");
        for (const QString& name : plugins.entryList(QDir::Files)) {
            QFile::copy(plugins.filePath(name), QDir(file("platforms")).filePath(name));
        }
    }
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

// The harness's sections with the test's `extra` lines put first into each: a section
// given twice is read only once, and of two keys the first counts, as on Windows.
std::string mergedIni(const std::vector<std::pair<std::string, std::string>>& sections,
                      const std::string& extra) {
    // Extra lines that come before any section header belong to the harness's first section, so
    // the list must not be empty.
    std::string current = sections.front().first;
    std::map<std::string, std::string> linesOf;
    std::istringstream lines(extra);
    for (std::string line; std::getline(lines, line);) {
        // Only a line with both brackets opens a section, and what follows the closing one is
        // dropped.
        if (line.starts_with('[') && line.find(']') != std::string::npos) {
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        linesOf[current] += line + "\n";
    }
    std::string text;
    for (const auto& [name, own] : sections) {
        // The test's lines go before the harness's own: extra text "[Dispatch]" with RetryPauseS=1
        // puts that line above IntervalMs, and an IntervalMs given there would win over the
        // harness's.
        text += "[" + name + "]\n" + linesOf[name] + own;
        // What is left in the map afterwards are sections the harness does not have; the loop
        // below writes those at the end.
        linesOf.erase(name);
    }
    for (const auto& [name, more] : linesOf) text += "[" + name + "]\n" + more;
    return text;
}

}  // namespace

// Without settingsText the merged sections are written; with it, that text replaces them whole and
// extraIni has no effect.
void ProgramFolder::writeSettings() const {
    const QString ini = file("vexto-whatsapp.ini");
    const std::string text = mergedIni(
        {{"Evolution",
          "EvolutionApiURL=" + serverUrl.toStdString() + "\n" +
              (withGlobalKey ? std::string("GlobalAPI=") + kGlobalKey + "\n" : std::string()) +
              "ChaveInstanciaPadrao=" + kDefaultKey +
              "\nCAFile=" + QDir(certsFolder()).filePath("ca.pem").toStdString() + "\n"},
         {"Dispatch", "IntervalMs=" + std::to_string(intervalMs) +
                          "\nWaitMs=" + std::to_string(waitMs) +
                          "\nWaitCTeMs=" + std::to_string(waitCTeMs) + "\n"},
         {"Ui", "MessageBoxTimeoutMs=" + std::to_string(messageBoxTimeoutMs) + "\n"}},
        extraIni);
    // An empty text means that no file is written; one left by an earlier run in this folder stays
    // as it is.
    if (settingsText && settingsText->empty()) return;
    fixture::writeFile(ini, QByteArray::fromStdString(settingsText.value_or(text)));
    QFile::setPermissions(ini, settingsPrivate ? QFile::ReadOwner | QFile::WriteOwner
                                               : QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther);
}

// The condition never holds, so the run lasts until the program ends or the time is up.
RunResult ProgramFolder::run(const QStringList& arguments, int timeoutMs) const {
    return runUntil(
        arguments, [] { return false; }, timeoutMs);
}

RunResult ProgramFolder::runUntil(const QStringList& arguments, const std::function<bool()>& done,
                                  int timeoutMs) const {
    // Written before each start, so fields a test changes between two runs take effect in the next
    // one.
    writeSettings();
    QProcess process;
    // Started from elsewhere, as the business application would.
    process.setWorkingDirectory(QDir::tempPath());
    RunResult result;
    QElapsedTimer clock;
    clock.start();
    startProgram(process, build_, program_, arguments, environment);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        ADD_FAILURE() << "the program did not start";
        return result;
    }
    // For a Windows build, a timeout of 25000 ms becomes 28000 ms.
    const int limitMs = timeoutMs + (build_ == Build::Windows ? kWineStartMs : 0);
    while (clock.elapsed() < limitMs) {
        // This wait also paces the loop, so done() is asked about every 50 ms, and not again once
        // the program has ended.
        if (process.waitForFinished(50)) {
            result.endedByItself = true;
            break;
        }
        if (done()) break;
    }
    // Called when the time ran out as well as when the condition held. The program then gets what
    // is left of the limit, but at least 5 s: with 2000 ms left it still has 5000 ms to end.
    if (!result.endedByItself && whenDone) {
        whenDone(process);
        result.endedByItself =
            process.waitForFinished(std::max<qint64>(limitMs - clock.elapsed(), 5000));
    }
    // Taken before the kill or stop below, so the time spent ending the process is not counted.
    result.elapsedMs = clock.elapsed();
    // Ends the program with no chance to clean up. endedByItself stays false, so the crash check
    // does not blame the program, and the stop() that follows finds nothing left to do.
    if (!result.endedByItself && killWhenDone) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!result.endedByItself) stop(process);
    // The exit code and the complete stderr are there only once the process has ended, so these
    // reads stay after the stop.
    result.exitCode = process.exitCode();
    result.stderrText = QString::fromUtf8(process.readAllStandardError());
    expectNoSecrets(result.stderrText, "the program's stderr");
    expectNoCrash(process, result);
    if (build_ == Build::Windows && result.exitCode != 0) showLogEnd(file(kLogName));
    return result;
}

// No record file counts as a record without rows, so callers need no check of their own.
nlohmann::json recordRows(const ProgramFolder& folder) {
    const QString path = folder.file(QStringLiteral("VXENTREG.dbf"));
    return QFile::exists(path) ? fixture::dump(path) : nlohmann::json::array();
}

// The result points into the rows passed in, so they have to outlive it; a temporary would leave
// it dangling. The first match wins, and null means there is none.
const nlohmann::json* recordRowOf(const nlohmann::json& rows, int docenvRecord) {
    for (const nlohmann::json& row : rows) {
        if (row.value("DOCENV_REC", 0) == docenvRecord) return &row;
    }
    return nullptr;
}

// A row is pending unless it is deleted or its STATUS is "E"; a row without a STATUS counts as
// pending. Rows with "E", an empty status and a deletion mark give 1.
int pendingRows(const nlohmann::json& dump) {
    int pending = 0;
    for (const auto& row : dump) {
        if (!row.value("_deleted", false) && row.value("STATUS", "") != "E") ++pending;
    }
    return pending;
}

// Deleted rows are not skipped here, unlike in pendingRows, so an index into the result is the
// row's place in the dump. A row without STATUS throws.
std::vector<std::string> rowStatuses(const nlohmann::json& dump) {
    std::vector<std::string> result;
    for (const auto& row : dump) result.push_back(row.at("STATUS").get<std::string>());
    return result;
}

std::vector<std::string> rowStatuses(const ProgramFolder& folder) {
    return rowStatuses(fixture::dump(folder.docenv()));
}

// Reads the table again on each call, which suits it as a condition for runUntil. A table without
// rows counts as handled.
bool allRowsHandled(const ProgramFolder& folder) {
    return pendingRows(fixture::dump(folder.docenv())) == 0;
}

}  // namespace e2e
