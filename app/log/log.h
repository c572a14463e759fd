// The program's record of what it did: every event goes to the log file (unless switched
// off) and as one line to stderr when that is a file or a pipe (or a console, when
// [Log] Console asks), so support can answer "did my
// message go out?" long after the run. A log that cannot be written never stops
// the program: it says so once and goes on without it.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "log_file.h"
#include "log_line.h"

namespace app {

// Where the log goes from now on; a disabled log writes stderr only.
void configureLog(const LogSettings& settings);
// The log file's path, empty while the log is off.
std::string logFilePath();

// Texts that must never be written, nor any part of them from
// kShortestSecretPart characters on (a server's error body may echo a key).
// The number and the document's path, which come from the queue, are written
// as they are.
inline constexpr std::size_t kShortestSecretPart = 8;
void addLogSecret(const std::string& secret);
void clearLogSecrets();  // for the tests
std::string hideSecrets(std::string text);

// One event: a stderr line, and a line of the log file.
void logEvent(const LogEvent& event);
// Keeps `event` to be written just before the next event: for what arrives in the middle of
// Qt's own work (its warnings), where nothing of the program, Qt's clock included, may run.
void logLater(LogEvent event);
// A free-standing remark (a warning, a settings problem, a message box).
void logNote(const char* kind, const QString& text);

// Told of every event logged, with its time (the tray follows dispatch so).
using LogEventListener = std::function<void(const std::string& time, const LogEvent& event)>;
void setLogEventListener(LogEventListener listener);

// Told once each time the log stops being writable, with the text said on stderr.
void setLogProblemListener(std::function<void(const QString&)> listener);

// Why the program is about to end; the end event carries the last reason given.
void setEndReason(const std::string& reason);
void logEnd();

// Local time with date, milliseconds and UTC offset: 2026-03-05T14:07:31.042-03:00.
std::string logTimestamp();

}  // namespace app
