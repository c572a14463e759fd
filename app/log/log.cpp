#include "log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "standard_streams.h"

namespace app {
namespace {

struct LogState {
    std::mutex mutex;
    std::unique_ptr<LogFile> file;
    std::vector<std::string> secrets;
    bool failing = false;  // said once; said again only after it worked meanwhile
    std::function<void(const QString&)> problemListener;
    LogEventListener eventListener;
    std::string endReason = texto::kFimLacoDeEventos;
    std::vector<LogEvent> later;  // logLater's, written before the next event
    bool consoleEcho = false;
};

LogState& state() {
    static LogState instance;
    return instance;
}

// Set while this thread writes a line: what the writing itself makes Qt say (a file call's
// warning) must not come back into the log and wait for the lock this thread holds.
thread_local bool tWritingLine = false;

// The log's lock, held so.
class Locked {
public:
    explicit Locked(LogState& s) : guard_(s.mutex) { tWritingLine = true; }
    ~Locked() { tWritingLine = false; }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
};

// Into a file or a pipe that stderr was sent to (someone asked for the lines there), as
// UTF-8 bytes; a console the program was started from stays quiet unless [Log] Console
// asks for them, and then gets them through the console's own API, so that its accents
// show. Caller holds the mutex.
void writeStderr(const LogState& s, const std::string& line) {
    if (!s.consoleEcho && isConsole(StandardStream::Error)) return;
    writeStandard(StandardStream::Error, line + '\n');
}

// Marks every character of `text` that belongs to a run of at least
// kShortestSecretPart characters also found in `secret`.
void markSecretParts(const std::string& text, const std::string& secret,
                     std::vector<bool>& hidden) {
    if (secret.size() < kShortestSecretPart) return;
    for (std::size_t from = 0; from + kShortestSecretPart <= secret.size(); ++from) {
        const std::string_view piece(secret.data() + from, kShortestSecretPart);
        for (std::size_t at = text.find(piece); at != std::string::npos;
             at = text.find(piece, at + 1)) {
            for (std::size_t i = at; i < at + kShortestSecretPart; ++i) hidden[i] = true;
        }
    }
}

std::string hideSecretsIn(std::string text, const std::vector<std::string>& secrets) {
    std::vector<bool> hidden(text.size(), false);
    for (const std::string& secret : secrets) markSecretParts(text, secret, hidden);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!hidden[i]) {
            out += text[i];
        } else if (i == 0 || !hidden[i - 1]) {
            out += "***";
        }
    }
    return out;
}

// Support needs the number and the document's path as they are; they come from
// the queue table, never from a server, so a key cannot be in them, while a
// number can happen to share eight digits with one.
bool isShownAsItIs(const std::string& key) { return key == "number" || key == "path"; }

// Caller holds the mutex.
std::optional<QString> appendToFile(LogState& s, const std::string& line) {
    if (!s.file) return std::nullopt;
    std::string error;
    if (s.file->append(line, error)) {
        s.failing = false;
        return std::nullopt;
    }
    if (s.failing) return std::nullopt;
    s.failing = true;
    return QString::fromUtf8(texto::kLogFalhou) +
           QDir::toNativeSeparators(QString::fromStdString(s.file->path())) + QStringLiteral(" (") +
           QString::fromStdString(error) + QStringLiteral(")");
}

}  // namespace

void configureLog(const LogSettings& settings) {
    LogState& s = state();
    const Locked lock(s);
    s.failing = false;
    s.file.reset();
    s.consoleEcho = settings.console;
    if (!settings.enabled) return;
    const QString path =
        QDir(QString::fromStdString(settings.folder)).filePath(QString::fromLatin1(kLogFileName));
    s.file = std::make_unique<LogFile>(path.toStdString(), settings.maxBytes, settings.keep);
}

std::string logFilePath() {
    LogState& s = state();
    const Locked lock(s);
    return s.file ? s.file->path() : std::string();
}

void addLogSecret(const std::string& secret) {
    LogState& s = state();
    const Locked lock(s);
    if (secret.size() >= kShortestSecretPart) s.secrets.push_back(secret);
}

void clearLogSecrets() {
    LogState& s = state();
    const Locked lock(s);
    s.secrets.clear();
}

std::string hideSecrets(std::string text) {
    LogState& s = state();
    const Locked lock(s);
    return hideSecretsIn(std::move(text), s.secrets);
}

void logLater(LogEvent event) {
    if (tWritingLine) return;  // said while a line is written: it would wait for this lock
    LogState& s = state();
    const Locked lock(s);
    s.later.push_back(std::move(event));
}

namespace {

void writeEvent(const LogEvent& given) {
    LogState& s = state();
    const std::string time = logTimestamp();
    std::optional<QString> problem;
    std::function<void(const QString&)> listener;
    LogEventListener eventListener;
    LogEvent event = given;
    {
        const Locked lock(s);
        for (LogField& field : event.fields) {
            if (!isShownAsItIs(field.key)) field.value = hideSecretsIn(field.value, s.secrets);
        }
        writeStderr(s, consoleLine(time, event));
        problem = appendToFile(s, fileLine(time, QCoreApplication::applicationPid(), event));
        listener = s.problemListener;
        eventListener = s.eventListener;
    }
    if (eventListener) eventListener(time, event);
    if (!problem) return;
    {
        const Locked lock(s);
        writeStderr(s, time + ' ' + problem->toStdString());
    }
    if (listener) listener(*problem);
}

}  // namespace

// The lines kept by logLater follow the event that is written now, so that a log still
// begins with its "start" line.
void logEvent(const LogEvent& given) {
    writeEvent(given);
    std::vector<LogEvent> kept;
    {
        const Locked lock(state());
        kept.swap(state().later);
    }
    for (const LogEvent& event : kept) writeEvent(event);
}

void logNote(const char* kind, const QString& text) {
    logEvent({kind, {{kTextField, text.toStdString()}}});
}

void setLogProblemListener(std::function<void(const QString&)> listener) {
    LogState& s = state();
    const Locked lock(s);
    s.problemListener = std::move(listener);
}

void setLogEventListener(LogEventListener listener) {
    LogState& s = state();
    const Locked lock(s);
    s.eventListener = std::move(listener);
}

void setEndReason(const std::string& reason) {
    LogState& s = state();
    const Locked lock(s);
    s.endReason = reason;
}

void logEnd() {
    std::string reason;
    {
        LogState& s = state();
        const Locked lock(s);
        reason = s.endReason;
    }
    logEvent({"end", {{"why", reason}}});
}

std::string logTimestamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return (now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + zone).toStdString();
}

}  // namespace app
