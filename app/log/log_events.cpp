/*
 * Builds the program's own events as LogEvent values, a kind followed by fields in a fixed order,
 * and passes each to logEvent, which writes it. Test sends, handled rows and retries share
 * addSendFields, so their kind, number and outcome read alike, with long outcomes cut there.
 * Optional details are left out as whole fields when empty, not written with an empty value. Apart
 * from logStateCheck, which remembers the last state it wrote, the functions keep nothing between
 * calls.
 */
#include "log_events.h"

#include <QDateTime>
#include <filesystem>
#include <system_error>

#include "api/errors.h"
#include "app/texts/log_texts.h"
#include "log.h"
#include "store/path_text.h"

namespace app {
namespace {

struct DocumentFate {
    std::string what;
    std::string why;
};

// What finishing the row does with its document, said before it happens.
DocumentFate documentFate(const std::string& pathDoc, bool sent) {
    // The error_code overload reports a failed check instead of throwing it, so a path that cannot
    // be examined also counts as missing.
    std::error_code ignored;
    if (!std::filesystem::exists(store::pathFromUtf8(pathDoc), ignored)) {
        return {"missing", texto::kDocumentoAusente};
    }
    // Absence is tested first: a document that is gone reads "missing" whether or not the send
    // worked.
    if (!sent) return {"kept", texto::kDocumentoEnvioFalhou};
    return {"deleted", texto::kDocumentoEnviado};
}

constexpr int kStateLogSeconds = 3600;

// An error page can be megabytes long; its start says what went wrong.
constexpr std::size_t kMostOutcomeBytes = 2000;

std::string shortened(const std::string& text) {
    if (text.size() <= kMostOutcomeBytes) return text;
    // The byte at `cut` is the first one dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut moves back, so a character starting at byte 1999 and running on into 2000 is dropped
    // whole and 1999 bytes stay. The suffix gives the full size and comes on top of the limit.
    std::size_t cut = kMostOutcomeBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // whole characters
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// What a send line says whoever made the send: its kind, the number and how it ended.
void addSendFields(LogEvent& event, bool document, const std::string& number,
                   const std::string& outcome, bool failed) {
    event.fields.push_back({"kind", document ? "document" : "text"});
    event.fields.push_back({"number", number});
    // The key itself tells success from failure: the same text goes under "id" or "error", never
    // both.
    event.fields.push_back({failed ? "error" : "id", shortened(outcome)});
}

}  // namespace

const char* dialectText(evolution::TVersionOption line) {
    return line == evolution::TVersionOption::V2 ? "V2" : "V1";
}

std::string failureText(const std::exception_ptr& failure) {
    // An exception_ptr shows its type only by being thrown again; it must not be null here. The
    // first matching handler wins, so the client's own types stand before std::exception, which
    // would drop the error body and the detail.
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        return std::string(error.what()) + " " + error.errorBody();
    } catch (const evolution::TransportError& error) {
        // The HTTP library's own text stays for support, beside the words a person reads.
        if (error.detail().empty()) return error.what();
        return std::string(error.what()) + " (curl: " + error.detail() + ")";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return texto::kFalhaDesconhecida;
    }
}

void logTestSend(bool document, const std::string& number, const std::string& outcome, bool failed,
                 const std::string& path, std::optional<evolution::TVersionOption> line,
                 const std::string& note) {
    LogEvent event{"test", {}};
    addSendFields(event, document, number, outcome, failed);
    if (line) event.fields.push_back({"dialect", dialectText(*line)});
    if (document) event.fields.push_back({"path", path});
    if (!note.empty()) event.fields.push_back({"note", note});
    logEvent(event);
}

void logHandledRow(std::uint32_t record, bool document, const std::string& number,
                   const std::string& outcome, bool failed, const std::string& pathDoc,
                   const std::string& note) {
    LogEvent event{"row", {{"record", std::to_string(record)}}};
    addSendFields(event, document, number, outcome, failed);
    if (document) {
        event.fields.push_back({"path", pathDoc});
        // The file is looked up at this moment, so the row has to be logged before its document is
        // deleted; afterwards a sent document would read "missing". If the deletion then fails,
        // logUndeletedDocument adds a line that says "kept".
        const DocumentFate fate = documentFate(pathDoc, !failed);
        event.fields.push_back({"document", fate.what});
        if (!fate.why.empty()) event.fields.push_back({"why", fate.why});
    }
    if (!note.empty()) event.fields.push_back({"note", note});
    logEvent(event);
}

void logRetry(std::uint32_t record, bool document, const std::string& number,
              const std::string& error, const std::string& why, int tries,
              const std::string& next) {
    LogEvent event{"retry", {{"record", std::to_string(record)}}};
    // A retry always follows a failure, so the text goes under "error".
    addSendFields(event, document, number, error, true);
    event.fields.push_back({"why", why});
    event.fields.push_back({"tries", std::to_string(tries)});
    event.fields.push_back({"next", next});
    logEvent(event);
}

void logLookup(std::uint32_t record, const std::string& result) {
    logEvent({"lookup", {{"record", std::to_string(record)}, {kTextField, result}}});
}

void logJournalNote(const std::string& text) { logEvent({"journal", {{kTextField, text}}}); }

void logUndeletedDocument(const std::string& pathDoc, const std::error_code& error) {
    logEvent({"document",
              {{"path", pathDoc},
               {"document", "kept"},
               {"why", texto::kDocumentoNaoApagado + error.message()}}});
}

void logStateCheck(const std::string& instance, const std::string& state, bool open) {
    // Both values last for the whole run and have no lock, so calls must not overlap. They are
    // shared by all instances: checks alternating between two instances count as a change each
    // time.
    static std::string lastLogged;
    static QDateTime loggedAt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The line feed keeps the two parts apart; without it "ab" with "c" would equal "a" with "bc".
    const std::string seen = instance + '\n' + state;
    // The hour runs from the last line written, not from the last check, because loggedAt moves
    // only when a line goes out. An unchanged state is skipped at 3599 seconds and written again
    // at 3600.
    if (seen == lastLogged && loggedAt.isValid() && loggedAt.secsTo(now) < kStateLogSeconds) return;
    lastLogged = seen;
    loggedAt = now;
    logEvent(
        {"state", {{"instance", instance}, {"state", state}, {"connected", open ? "yes" : "no"}}});
}

void logPairing(const std::string& instance, const std::string& outcome, const std::string& number,
                const std::string& profile) {
    LogEvent event{"pairing", {{"instance", instance}, {"outcome", outcome}}};
    if (!number.empty()) event.fields.push_back({"number", number});
    if (!profile.empty()) event.fields.push_back({"profile", profile});
    logEvent(event);
}

void logPairingStopped(const std::string& instance, const std::string& outcome,
                       const std::string& text) {
    logEvent({"pairing", {{"instance", instance}, {"outcome", outcome}, {kTextField, text}}});
}

void logServerLine(const std::string& version, evolution::TVersionOption line,
                   const std::string& why) {
    LogEvent event{"server", {{"version", version}, {"dialect", dialectText(line)}}};
    // Without a reason the field is left out, which tells the reader that the version decided the
    // shapes.
    if (!why.empty()) event.fields.push_back({"why", why});
    logEvent(event);
}

void logStart(const std::string& mode, const std::string& company, const std::string& instance) {
    logEvent({"start", {{"mode", mode}, {"company", company}, {"instance", instance}}});
}

}  // namespace app
