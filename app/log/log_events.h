// The program's own events as log lines: what support reads to follow a run.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "api/client.h"

namespace app {

// How the program was started: the run mode, the company and the instance name.
void logStart(const std::string& mode, const std::string& company, const std::string& instance);

// One line per handled row; the outcome is the message id or the error, and a
// document row says what becomes of its file and why.
// `note` says how the outcome came about when it is not a plain send (a row finished
// after a restart, a message found on the server).
void logHandledRow(std::uint32_t record, bool document, const std::string& number,
                   const std::string& outcome, bool failed, const std::string& pathDoc,
                   const std::string& note = {});
// A test send from the configuration window, told like a queue row but without a
// record: the number as sent, the message id or the error, the attachment's path.
// A test attachment is never deleted, so no fate is told. `line`, when given, is the
// server line whose shapes the send went out in; `note` how the outcome came about when
// it is not a plain send (sent again in the other line's shapes, a refusal that stands).
void logTestSend(bool document, const std::string& number, const std::string& outcome, bool failed,
                 const std::string& path,
                 std::optional<evolution::TVersionOption> line = std::nullopt,
                 const std::string& note = {});
// A failure as the log tells it: the client's text, and for a refusal the server's own
// words (a number without WhatsApp, a refused file).
std::string failureText(const std::exception_ptr& failure);
// The shapes in use, as [Evolution] VersionAPI names them: "V1" or "V2".
const char* dialectText(evolution::TVersionOption line);
// A passing failure: the row stays pending and is tried again at `next`.
void logRetry(std::uint32_t record, bool document, const std::string& number,
              const std::string& error, const std::string& why, int tries, const std::string& next);
// What the server's message store said before a send was repeated.
void logLookup(std::uint32_t record, const std::string& result);
// The dispatch journal set aside, not usable, or a leftover it finished.
void logJournalNote(const std::string& text);
// A sent row's document the system would not delete: it stays, and this says why.
void logUndeletedDocument(const std::string& pathDoc, const std::error_code& error);

// The server's line as the program found it: the version it reported (empty when
// not asked or unread), the request shapes used from now on, and why, when the
// version did not decide them.
void logServerLine(const std::string& version, evolution::TVersionOption line,
                   const std::string& why);

// The connection state as a check found it. A check every tick would bury the
// rows, so the log keeps each change and an unchanged state once an hour.
void logStateCheck(const std::string& instance, const std::string& state, bool open);

// How pairing a phone went on the configuration window's QR page: linked, already open,
// the account linked (its number and profile name).
void logPairing(const std::string& instance, const std::string& outcome,
                const std::string& number = {}, const std::string& profile = {});
// Pairing that ends without a scan: the code could not be renewed ("not-renewed") or is no
// longer renewed ("no-scan"), with what happened in words.
void logPairingStopped(const std::string& instance, const std::string& outcome,
                       const std::string& text);

}  // namespace app
