// End-to-end harness: the simulator binary, a throwaway program folder with
// the built program, its settings and tables, and runs of the program.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QWidget;

namespace e2e {

inline constexpr char kGlobalKey[] = "0123456789abcdef0123456789abcdef";
inline constexpr char kDefaultKey[] = "tarvochave0123456789ab";
inline constexpr char kShopKey[] = "lojachave0123456789abc";
// The shop's instance, open, as the simulator's `instances` take it.
inline constexpr char kShop[] = "loja";
inline const std::string kShopOpen = std::string(kShop) + ":" + kShopKey + ":open";

// How many times slower than the plain build the programs of this build compute: the
// sanitizer builds run them unoptimised and instrumented (a 30 MiB answer costs the
// program about 1.4 s in the plain build and 26 s under ASan+UBSan, on the same cores).
// A time bound that counts the program's own work, not only its waits, scales that part
// by it.
#ifdef VEXTO_SANITIZED_BUILD
inline constexpr int kComputeSlowdown = 25;
#else
inline constexpr int kComputeSlowdown = 1;
#endif

QString certsFolder();

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// The same for the program a run starts: the Windows build's under Wine is slower again at
// its own work (Wine's start of each request and file call; a margin, as the sanitizers'
// factor is, for bounds that count the program's work).
inline constexpr int kWineSlowdown = 3;
int programSlowdown();

// Whose program a run starts: this build's, or the Windows build's under Wine.
enum class Build { Linux, Windows };
// Windows when VEXTO_WIN_BIN names the folder of the Windows build's programs.
Build programBuild();
// The folder of the Windows build's programs (VEXTO_WIN_BIN).
QString windowsBin();
// Starts `program` of `build` as the runs start the program: without a screen, and a
// Windows one under Wine, in the one Wine prefix every Windows run shares (Wine keeps
// share modes and windows per prefix).
// `environment` adds NAME=VALUE entries to the run's environment.
void startProgram(QProcess& process, Build build, const QString& program,
                  const QStringList& arguments, const QStringList& environment = {});

// An https address on 127.0.0.1 where nothing listens.
QString unusedUrl();

// Keys the runs must never show; the fixed ones above are always included.
void rememberSecret(const std::string& secret);
// Fails the test, naming `where`, when `text` holds a remembered key.
void expectNoSecrets(const QString& text, const std::string& where);
// A message sink that collects every text into `into`, checking each for keys.
std::function<void(const QString&)> checkedSink(QStringList& into);
// Every text a person can read in `window` and its children, but the value of
// a field that is shown masked.
QStringList shownTexts(const QWidget& window);

// The line of the Evolution API server: 1.x (1.8.2) or 2.x (2.2.3) shapes.
enum class Line { V1, V2 };
// "v1" or "v2", as the simulator's --dialect and test names spell it.
const char* lineName(Line line);
// Test names and failure messages show the line by its name.
void PrintTo(Line line, std::ostream* out);
// A member of a send's body: the 1.x line nests the message in `v1Object`, the 2.x
// line keeps it flat. Null when it is not there.
nlohmann::json messageMember(const nlohmann::json& body, Line line, const char* v1Object,
                             const char* name);

// The local Evolution API server, with the default instance open.
class Simulator {
public:
    // `instances` are NAME:KEY:STATE; `faults` a JSON array (empty for none);
    // `certificate` names the server's PEM pair in the certificates folder.
    // `messageStore` false: like a 1.x server without a database, it keeps no messages;
    // `receipts` false: a server that keeps no receipts.
    explicit Simulator(const std::vector<std::string>& instances = {},
                       const nlohmann::json& faults = nlohmann::json::array(),
                       const QString& certificate = QStringLiteral("server"), Line line = Line::V1,
                       bool messageStore = true, bool receipts = true);
    Simulator(Line line, const std::vector<std::string>& instances,
              const nlohmann::json& faults = nlohmann::json::array())
        : Simulator(instances, faults, QStringLiteral("server"), line) {}
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool started() const { return port_ > 0; }
    // Windows checks a certificate against a name only, never against an address:
    // its programs are given the name.
    QString url(Build build = programBuild()) const;
    // Every request received so far, from the record file.
    nlohmann::json requests() const;
    // The requests whose path starts with `prefix`.
    nlohmann::json requestsTo(const std::string& prefix) const;
    // Replaces the faults in force (an empty array removes them all).
    void setFaults(const nlohmann::json& faults) const;
    // The status the server gives a sent message from now on.
    void setMessageStatus(const std::string& id, const std::string& status) const;
    // The receipts the server keeps for a sent message from now on, in the order they came.
    void setReceipts(const std::string& id, const std::vector<std::string>& receipts) const;
    // The messages the server keeps for `instance` (its message store), oldest first.
    nlohmann::json storedMessages(const std::string& instance) const;
    // The server refuses every connection for `seconds`, then listens again.
    void refuseConnections(int seconds) const;
    // The server speaks `line` from now on, as one upgraded (or rolled back) in place:
    // its instances, keys and stored messages stay.
    void setLine(Line line) const;
    // Puts `instance` into `state` from now on ("open" links a phone to it, "connecting" and
    // "close" as in a reconnect); creates it if missing.
    void setState(const std::string& instance, const std::string& state) const;

private:
    // One call to the simulator's control routes; `failure` is reported when it is refused.
    void control(const std::string& path, const nlohmann::json& body, const char* failure) const;

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

struct RunResult {
    bool endedByItself = false;
    int exitCode = -1;
    QString stderrText;
    qint64 elapsedMs = 0;
};

// A program folder holding a copy of the program (not a link: the program
// finds its folder from its own resolved path).
class ProgramFolder {
public:
    explicit ProgramFolder(const Simulator& simulator, Build build = programBuild());
    // In a folder whose name begins with `name` (accents and spaces, say).
    ProgramFolder(const Simulator& simulator, const QString& name, Build build = programBuild());

    // The server in the settings file; the simulator's unless changed.
    QString serverUrl;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString docenv() const { return file("DOCENV.dbf"); }

    // [Dispatch]/[Ui] values; written with the settings at the first run.
    int intervalMs = 100;
    int waitMs = 50;
    int waitCTeMs = 50;
    int messageBoxTimeoutMs = 200;
    // More settings lines: [Evolution] ones before any section header. Each section is
    // written once, the test's lines first (the program reads the first of two).
    std::string extraIni;
    // NAME=VALUE entries added to the program's environment.
    QStringList environment;
    // Once `done` holds, runUntil() kills the program outright (SIGKILL) instead of asking.
    bool killWhenDone = false;
    // Once `done` holds, runUntil() does this to the program (a signal, say) instead, and
    // waits for it to end by itself.
    std::function<void(QProcess&)> whenDone;
    // Replaces the generated settings file; an empty text means no file at all.
    std::optional<std::string> settingsText;
    bool settingsPrivate = true;  // chmod 600
    bool withGlobalKey = true;    // false: a dispatch desk's file, without GlobalAPI

    void writeSettings() const;
    // Runs the program until it ends or `timeoutMs` passes (then it is stopped). A
    // Windows program is given a few seconds more: Wine's start counts in the time.
    RunResult run(const QStringList& arguments, int timeoutMs) const;
    // Runs it until `done` holds (polled) or `timeoutMs` passes, then stops it.
    RunResult runUntil(const QStringList& arguments, const std::function<bool()>& done,
                       int timeoutMs) const;

private:
    QTemporaryDir dir_;
    Build build_;
    QString program_;
};

// The rows of DOCENV that are still pending (STATUS not "E", not deleted).
int pendingRows(const nlohmann::json& dump);
// The STATUS of each row of a DOCENV dump, or of the folder's DOCENV, in record order.
std::vector<std::string> rowStatuses(const nlohmann::json& dump);
std::vector<std::string> rowStatuses(const ProgramFolder& folder);
// The lines of the record beside the queue (VXENTREG.dbf) as another engine reads them;
// none before the program has made it.
nlohmann::json recordRows(const ProgramFolder& folder);
// The line of queue row `docenvRecord` among `rows`; nullptr when there is none.
const nlohmann::json* recordRowOf(const nlohmann::json& rows, int docenvRecord);
// No row of the folder's DOCENV is pending any more.
bool allRowsHandled(const ProgramFolder& folder);
// How often the server stored each text or document caption for `instance`: what the
// recipients received.
std::map<std::string, int> storedTexts(const Simulator& simulator, const std::string& instance);

}  // namespace e2e
