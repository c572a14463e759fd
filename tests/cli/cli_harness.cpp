/*
 * Starts the program under test and the simulator as child processes and collects what they leave:
 * exit code, output and recorded requests. A test creates a SimProcess, takes the options from
 * connectionArgs and the keys from keysFor, and passes both to runCli. Simulator and program agree
 * on a key without exchanging it, because each side derives it from the instance name with keyOf.
 * VEXTO_WIN_BIN switches the runs to the Windows program, which changes the command, the line
 * endings and the host name in the URL.
 */
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace cli_test {

namespace {

constexpr int kProgramLimitMs = 30000;
// Applies to each single wait, so a simulator that prints in pieces may take longer in total.
constexpr int kStartLimitMs = 10000;

QStringList qtArgs(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    return list;
}

// A Windows console program ends its lines with CR LF; the tests read lines.
std::string readAll(QProcess& process, QProcess::ProcessChannel channel) {
    // QProcess reads from one current channel, so it has to be chosen before each readAll.
    process.setReadChannel(channel);
    QByteArray text = process.readAll();
    if (windowsProgram()) text.replace("\r\n", "\n");
    return text.toStdString();
}

void startProgram(QProcess& process, const std::vector<std::string>& args) {
    if (!windowsProgram()) {
        process.start(QString::fromUtf8(VEXTO_EVOLUTION_PROGRAM), qtArgs(args));
        return;
    }
    // Under Wine the runner is what starts, and the program's path becomes its first argument.
    // Arguments go as a list without a shell, so spaces and quotes need no escaping.
    const QString program = qEnvironmentVariable("VEXTO_WIN_BIN") + "/vexto-evolution.exe";
    process.start(QString::fromUtf8(VEXTO_WINE_RUN), QStringList{program} + qtArgs(args));
}

}  // namespace

// A variable that is set but empty counts as not set.
bool windowsProgram() { return !qEnvironmentVariableIsEmpty("VEXTO_WIN_BIN"); }

std::string keyOf(const std::string& instance) {
    std::string key;
    for (char c : instance) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    // The padding alone is longer than 22 characters, so even an empty name gives a full key:
    // "cli" becomes "clik0123456789abcdefgh". Names that differ only in dropped characters, such
    // as capitals or hyphens, get the same key.
    key += "k0123456789abcdefghijklmnopqrstuvwxyz";
    return key.substr(0, 22);
}

std::string certsDir() {
    const char* dir = std::getenv("VEXTO_TEST_CERTS");
    // Records the failure but goes on with an empty folder name, as a function that returns a
    // value cannot use ASSERT.
    if (dir == nullptr) ADD_FAILURE() << "VEXTO_TEST_CERTS is not set";
    return dir == nullptr ? std::string() : std::string(dir);
}

// With exceptions off, text that is not JSON gives a discarded value; callers test it with
// is_discarded().
nlohmann::json Outcome::document() const { return nlohmann::json::parse(out, nullptr, false); }

std::vector<std::string> Outcome::repeatedMembers() const {
    using Event = nlohmann::json::parse_event_t;
    // Works as a stack, one set per open object, so equal names in different objects do not count:
    // {"a":1,"b":{"a":2},"a":3} gives just one "a", from the outer object.
    std::vector<std::set<std::string>> open;  // names seen in each object being read
    std::vector<std::string> repeated;
    // Only the callback's findings count; the parsed document itself is not needed.
    [[maybe_unused]] const nlohmann::json document = nlohmann::json::parse(
        out,
        [&](int, Event event, nlohmann::json& parsed) {
            if (event == Event::object_start) open.emplace_back();
            if (event == Event::object_end && !open.empty()) open.pop_back();
            if (event == Event::key && !open.empty() &&
                !open.back().insert(parsed.get<std::string>()).second) {
                repeated.push_back(parsed.get<std::string>());
            }
            return true;
        },
        false);
    return repeated;
}

Outcome runCli(const std::vector<std::string>& args, const Environment& env,
               const std::string& input) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed before `env` is added, so values from the developer's shell cannot leak in while
    // those of the test still count.
    for (const char* name : {"EVOLUTION_GLOBAL_KEY", "EVOLUTION_INSTANCE_KEY", "COLUMNS"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const auto& [name, value] : env) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    startProgram(process, args);
    Outcome outcome;
    // The untouched outcome keeps code -1, the same as after a timeout or a crash.
    if (!process.waitForStarted(kStartLimitMs)) return outcome;
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Without the end of input, a program that reads stdin to its end would wait until the time
    // limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(kProgramLimitMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return outcome;
    }
    outcome.out = readAll(process, QProcess::StandardOutput);
    outcome.err = readAll(process, QProcess::StandardError);
    if (process.exitStatus() == QProcess::NormalExit) outcome.code = process.exitCode();
    return outcome;
}

SimProcess::SimProcess(const SimOptions& options) {
    const std::string certs = certsDir();
    const std::string folder = dir_.path().toStdString();
    // Port 0 lets the system pick a free one, so simulators can run side by side; the real port is
    // read from the output below.
    std::vector<std::string> args = {"--port",       "0",
                                     "--cert",       certs + "/server.pem",
                                     "--key",        certs + "/server.key",
                                     "--dialect",    options.dialect,
                                     "--global-key", kGlobalKey,
                                     "--record",     folder + "/requests.jsonl"};
    // Puts the key between name and state: "cli:open" becomes "cli:<key>:open", as substr(colon)
    // keeps the colon. A seed must have one.
    for (const std::string& seed : options.instances) {
        const std::size_t colon = seed.find(':');
        const std::string name = seed.substr(0, colon);
        args.insert(args.end(), {"--instance", name + ":" + keyOf(name) + seed.substr(colon)});
    }
    if (!options.faults.empty()) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the simulator starts.
        std::ofstream(folder + "/faults.json") << options.faults;
        args.insert(args.end(), {"--fault-file", folder + "/faults.json"});
    }
    process_.setStandardErrorFile(QString::fromStdString(folder + "/sim.log"));
    process_.start(QString::fromUtf8(EVOLUTION_SIM_PROGRAM), qtArgs(args));
    std::string line;
    // The line may arrive in pieces, so they are gathered until a line break comes or a wait
    // fails.
    while (process_.waitForReadyRead(kStartLimitMs)) {
        line += process_.readAll().toStdString();
        if (line.find('\n') != std::string::npos) break;
    }
    // Skips the ten characters of "LISTENING ". Otherwise port_ stays 0 and started() is false,
    // which tests must check because a constructor cannot stop them.
    if (line.starts_with("LISTENING ")) port_ = std::atoi(line.c_str() + 10);
    if (port_ <= 0) ADD_FAILURE() << "the simulator did not start: " << line;
}

SimProcess::~SimProcess() {
    process_.terminate();
    // The process has to end before the members go, as it writes into the folder that dir_
    // removes.
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

// Windows checks a certificate against a name only, never against an address.
std::string SimProcess::url() const {
    return std::string(windowsProgram() ? "https://localhost:" : "https://127.0.0.1:") +
           std::to_string(port_);
}

// Reads the whole file again on each call, so the list grows over the simulator's life; count
// before a run to tell its own requests. An unreadable line stays in as a discarded value and
// still counts.
std::vector<nlohmann::json> SimProcess::requests() const {
    std::ifstream file(dir_.path().toStdString() + "/requests.jsonl");
    std::vector<nlohmann::json> requests;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) requests.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return requests;
}

std::string SimProcess::requestLine(const nlohmann::json& request) {
    return request.value("method", "") + " " + request.value("path", "");
}

// Leaves the dialect out; callers add it when they need one.
std::vector<std::string> connectionArgs(const SimProcess& sim, const std::string& instance) {
    return {"--url", sim.url(), "--ca-file", certsDir() + "/ca.pem", "--instance", instance};
}

Environment keysFor(const std::string& instance) {
    return {{"EVOLUTION_GLOBAL_KEY", kGlobalKey}, {"EVOLUTION_INSTANCE_KEY", keyOf(instance)}};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace cli_test
