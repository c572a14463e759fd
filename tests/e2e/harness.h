// End-to-end harness: the simulator binary, a throwaway program folder with
// the built program, its settings and tables, and runs of the program.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

inline constexpr char kGlobalKey[] = "0123456789abcdef0123456789abcdef";
inline constexpr char kDefaultKey[] = "tarvochave0123456789ab";
inline constexpr char kShopKey[] = "lojachave0123456789abc";

QString certsFolder();

// The local Evolution API server, dialect v1, with the default instance open.
class Simulator {
public:
    // `instances` are NAME:KEY:STATE; `faults` a JSON array (empty for none).
    explicit Simulator(const std::vector<std::string>& instances = {},
                       const nlohmann::json& faults = nlohmann::json::array());
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool started() const { return port_ > 0; }
    QString url() const;
    // Every request received so far, from the record file.
    nlohmann::json requests() const;
    // The requests whose path starts with `prefix`.
    nlohmann::json requestsTo(const std::string& prefix) const;

private:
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
    explicit ProgramFolder(const Simulator& simulator);

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString docenv() const { return file("DOCENV.dbf"); }

    // [Dispatch]/[Ui] values; written with the settings at the first run.
    int intervalMs = 100;
    int waitMs = 50;
    int waitCTeMs = 50;
    int messageBoxTimeoutMs = 200;
    std::string extraIni;
    // Replaces the generated settings file; an empty text means no file at all.
    std::optional<std::string> settingsText;
    bool settingsPrivate = true;  // chmod 600

    void writeSettings() const;
    // Runs the program until it ends or `timeoutMs` passes (then it is stopped).
    RunResult run(const QStringList& arguments, int timeoutMs) const;
    // Runs it until `done` holds (polled) or `timeoutMs` passes, then stops it.
    RunResult runUntil(const QStringList& arguments, const std::function<bool()>& done,
                       int timeoutMs) const;

private:
    QTemporaryDir dir_;
    QString url_;
    QString program_;
};

// The rows of DOCENV that are still pending (STATUS not "E", not deleted).
int pendingRows(const nlohmann::json& dump);

}  // namespace e2e
