#include "row_delivery.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "api/client.h"
#include "api/errors.h"
#include "api/message_lookup.h"
#include "app/deliveries/deliveries.h"
#include "app/log/log_events.h"
#include "refusal_words.h"
#include "retry_rules.h"
#include "shape_refusal.h"
#include "store/path_text.h"
#include "store/table.h"
#include "test_stop.h"

namespace app {
namespace {

constexpr std::int64_t kLongestPauseS = 900;

bool hasDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A document that cannot even be opened for what it is: nothing worth a request.
bool documentIsAFile(const std::string& pathDoc) {
    std::error_code error;
    return std::filesystem::is_regular_file(store::pathFromUtf8(pathDoc), error);
}

long statusOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        return error.status();
    } catch (...) {
        return 0;
    }
}

std::string localTime(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate).toStdString();
}

// The row's journal slot, let go of on every path; emptied once the row is finished.
class SlotInHand {
public:
    SlotInHand(Journal* journal, std::optional<std::size_t> index)
        : journal_(index ? journal : nullptr), index_(index) {}
    ~SlotInHand() {
        if (journal_) journal_->release(*index_, false);
    }
    SlotInHand(const SlotInHand&) = delete;
    SlotInHand& operator=(const SlotInHand&) = delete;

    bool kept() const { return journal_ != nullptr; }
    // False when the step is not on the disk, also when there is no slot to write it in.
    bool write(const JournalEntry& entry) { return journal_ && journal_->write(*index_, entry); }
    void free() {
        if (journal_) journal_->release(*index_, true);
        journal_ = nullptr;
    }

private:
    Journal* journal_;
    std::optional<std::size_t> index_;
};

class RowWay {
public:
    RowWay(const Delivery& d, RowInHand& hand, bool singleMessage, JournalEntry entry,
           std::optional<std::size_t> index)
        : d_(d),
          hand_(hand),
          row_(hand.row),
          single_(singleMessage),
          entry_(std::move(entry)),
          slot_(d.journal, index),
          number_(d.client.NormalizarNumero(row_.whatsapp)) {
        entry_.record = row_.record;
        entry_.fingerprint = row_.fingerprint;
        entry_.path = row_.pathDoc;
    }

    std::exception_ptr go() {
        switch (entry_.state) {
            case JournalState::Marked:
                finishSent(entry_.messageId,
                           "accepted before the program stopped; marked "
                           "without sending again");
                return nullptr;
            case JournalState::Refused:
                finishRefused("refused before the program stopped", "finished after a restart",
                              "recusada antes de o programa parar");
                return nullptr;
            case JournalState::Sending:
                // The program stopped with the request out: it may have arrived.
                entry_.lookUp = true;
                break;
            case JournalState::Free:
            case JournalState::Retry:
                break;
        }
        if (single_) d_.hooks.showWaitingPage();
        return attempt();
    }

private:
    std::exception_ptr attempt() {
        if (entry_.lookUp) {
            try {
                if (foundOnTheServer()) return nullptr;
            } catch (...) {
                return failed(std::current_exception(), false);
            }
        }
        // Without a digit there is no number to send to: nothing worth a request.
        if (!hasDigit(row_.whatsapp)) {
            return refusedHere(
                noNumberInWords(addressee()), "número sem algarismos: \"" + row_.whatsapp + "\"",
                "recusado antes de qualquer requisição: o número não tem algarismos");
        }
        if (row_.document() && !documentIsAFile(row_.pathDoc)) {
            return refusedHere(missingDocumentInWords(addressee()),
                               "documento ausente: " + row_.pathDoc,
                               "recusado antes de qualquer requisição: o documento não existe ou "
                               "não é um arquivo");
        }
        entry_.state = JournalState::Sending;
        entry_.atMs = d_.nowMs;
        entry_.lookUp = false;
        if (!slot_.write(entry_) && journalInUse()) {
            // Sent without this record, a stop before the answer's record would leave
            // nothing to say the message may be out, and the next run would send it again.
            hand_.notRecorded = true;
            return nullptr;
        }
        stopPoint("sending");
        std::string messageId;
        std::exception_ptr failure;
        try {
            messageId =
                row_.document()
                    ? d_.client.EnviarMensagemDeMidia(row_.whatsapp, "", row_.msgdoc, row_.pathDoc)
                    : d_.client.EnviarMensagemDeTexto(row_.whatsapp, row_.msgdoc);
        } catch (...) {
            failure = std::current_exception();
        }
        stopPoint("answered");
        if (!failure && messageId.empty()) {
            // An answer without a message id does not say the message went out.
            failure = std::make_exception_ptr(evolution::LookupError("key"));
        }
        if (failure) return failed(failure, true);
        finishSent(messageId, {});
        if (d_.desk) d_.desk->clear();
        return nullptr;
    }

    // A row the server could only refuse (a document that is not there would go out as an
    // empty message): refused here, before any request, in words that name what is missing.
    std::exception_ptr refusedHere(const std::string& words, const std::string& error,
                                   const std::string& why) {
        finishRefused(error, why, words);
        return std::make_exception_ptr(RefusalInWords(words));
    }

    Addressee addressee() const { return {number_, row_.record, row_.pathDoc}; }

    // The row stays pending as it was, nothing marked: the desk holds the queue until
    // its fault is mended, or for the not-connected limit.
    std::exception_ptr heldByTheDesk(const DeskFault& fault) {
        entry_.state = JournalState::Retry;
        entry_.dueS = d_.nowMs / 1000;
        slot_.write(entry_);
        d_.desk->raise(fault, std::chrono::seconds(std::max(1, d_.timings.retryPauseS)));
        if (single_) d_.hooks.showWaitingPage();
        return nullptr;
    }

    // Before sending again what may be out already.
    bool foundOnTheServer() {
        const evolution::SentLookup found =
            evolution::findSentMessage(d_.client, row_.whatsapp, row_.msgdoc, entry_.atMs / 1000);
        switch (found.answer) {
            case evolution::LookupAnswer::Found:
                logLookup(row_.record, "found on the server: not sent again");
                finishSent(found.messageId, "found on the server after a send without answer");
                if (d_.desk) d_.desk->clear();
                return true;
            case evolution::LookupAnswer::NotFound:
                logLookup(row_.record, "not on the server: sending again");
                return false;
            case evolution::LookupAnswer::CannotTell:
                logLookup(row_.record,
                          "the server holds no message to this number (a 1.x server without a "
                          "database holds none), so it cannot tell whether the earlier try went "
                          "out: sending again (a duplicate is better than a loss)");
                return false;
        }
        return false;
    }

    std::exception_ptr failed(const std::exception_ptr& failure, bool sendFailed) {
        const evolution::TVersionOption spoken = d_.client.VersionAPI();
        Verdict verdict = classify(failure, spoken);
        const std::string error = failureText(failure);
        if (verdict.remedy == Remedy::AskLineAgain) {
            const LineAgain again = askLineAgain(*shapeRefusal(failure, spoken));
            if (again.sendAgain) {
                logRetry(row_.record, row_.document(), number_, error,
                         verdict.why + "; sent again at once in the " +
                             lineLabel(d_.client.VersionAPI()) + " shapes",
                         ++entry_.tries, localTime(d_.nowMs / 1000));
                return attempt();
            }
            if (again.settingHolds && d_.desk) {
                return heldByTheDesk(
                    fixedLineFault(spoken, otherLine(spoken), error + "; " + again.note));
            }
            verdict = {Remedy::Final, verdict.why + "; " + again.note};
        }
        if (verdict.remedy == Remedy::Desk) {
            if (d_.desk) {
                return heldByTheDesk(
                    refusedSendFault(statusOf(failure), verdict.why + " (" + error + ")"));
            }
            verdict.remedy = Remedy::Final;
        }
        const std::int64_t nowS = d_.nowMs / 1000;
        const std::int64_t since = entry_.sinceS != 0 ? entry_.sinceS : nowS;
        const std::string why = giveUpReason(verdict, nowS - since);
        if (!why.empty()) {
            const std::string words = refusalInWords(failure, addressee());
            finishRefused(error, why, words);
            return std::make_exception_ptr(RefusalInWords(words));
        }
        entry_.state = JournalState::Retry;
        entry_.tries += 1;
        entry_.sinceS = since;
        entry_.dueS = nowS + retryPauseS(entry_.tries, d_.timings.retryPauseS);
        // A lookup that failed is still owed; a send that may have arrived now owes one.
        entry_.lookUp = sendFailed ? verdict.remedy == Remedy::LookUpFirst : true;
        slot_.write(entry_);
        logRetry(row_.record, row_.document(), number_, error, verdict.why, entry_.tries,
                 localTime(entry_.dueS));
        if (single_) d_.hooks.requestQuit();
        return nullptr;
    }

    // The line is asked once per row in hand: a refusal of the send again is final.
    LineAgain askLineAgain(const ShapeRefusal& refusal) {
        if (askedLine_) {
            return {false, "refused again after the server's line was asked: final"};
        }
        askedLine_ = true;
        if (!d_.hooks.lineAgain) return {false, "the server's line is not asked here"};
        return d_.hooks.lineAgain(refusal);
    }

    // Empty while the row may still be retried.
    std::string giveUpReason(const Verdict& verdict, std::int64_t failingForS) const {
        if (verdict.remedy == Remedy::Final) return verdict.why;
        if (d_.timings.retryForS <= 0) return verdict.why + "; RetryForS=0: no retry";
        if (!slot_.kept()) return verdict.why + "; no journal slot to keep a retry in";
        if (failingForS >= d_.timings.retryForS) {
            return verdict.why + "; still failing after " + std::to_string(failingForS) +
                   " s of retries: given up";
        }
        return {};
    }

    // The one durable step between the answer and the mark: from here on the row is never
    // sent again, whatever stops the program.
    void finishSent(const std::string& messageId, const std::string& note) {
        entry_.state = JournalState::Marked;
        entry_.messageId = messageId;
        slot_.write(entry_);
        stopPoint("recorded");
        logHandledRow(row_.record, row_.document(), number_, messageId, false, row_.pathDoc, note);
        finishRow(d_.queue, row_.pathDoc, true, single_, d_.timings, d_.hooks);
        stopPoint("deleted");
        tellRecord(messageId, {});
        slot_.free();
    }

    // `error` is the server's own text, for the log; `words` what the record tells the desk.
    void finishRefused(const std::string& error, const std::string& why, const std::string& words) {
        entry_.state = JournalState::Refused;
        slot_.write(entry_);
        logHandledRow(row_.record, row_.document(), number_, error, true, row_.pathDoc, why);
        finishRow(d_.queue, row_.pathDoc, false, single_, d_.timings, d_.hooks);
        tellRecord({}, words);
        slot_.free();
    }

    // Off in the documented way (it cannot be opened or written at all), the journal
    // leaves dispatch as it was without one.
    bool journalInUse() const { return d_.journal != nullptr && !d_.journal->off(); }

    // After the mark: a stop before this line leaves the journal's slot, and the row is
    // recorded from it at the next start.
    void tellRecord(const std::string& messageId, const std::string& reason) {
        if (!d_.hooks.handled) return;
        d_.hooks.handled(HandledRow{row_.record, row_.whatsapp, number_, row_.msgdoc, row_.pathDoc,
                                    messageId, reason, d_.nowMs / 1000, false});
    }

    const Delivery& d_;
    RowInHand& hand_;
    const QueuedRow& row_;
    bool single_;
    JournalEntry entry_;
    SlotInHand slot_;
    std::string number_;
    bool askedLine_ = false;
};

}  // namespace

QueuedRow readQueuedRow(const store::Table& queue) {
    QueuedRow row;
    row.record = queue.recNo();
    row.whatsapp = queue.fieldText("WHATSAPP");
    row.msgdoc = queue.fieldText("MSGDOC");
    row.pathDoc = queue.fieldText("PATH_DOC");
    row.fingerprint = rowFingerprint(row.record, row.whatsapp, row.msgdoc, row.pathDoc);
    return row;
}

HeldRow::HeldRow(store::Table& queue) : queue_(queue) { queue_.lockRecord(); }
HeldRow::~HeldRow() { queue_.unlockRecord(); }

std::exception_ptr deliverRow(const Delivery& delivery, RowInHand& hand, bool singleMessage) {
    std::optional<std::size_t> index;
    JournalEntry entry;
    if (hand.slot) {
        index = hand.slot->index;
        entry = hand.slot->entry;
    } else if (delivery.journal) {
        index = delivery.journal->claim(hand.row.record, hand.row.fingerprint);
        // A copy that stopped since this tick's look may have left the row's slot: it counts.
        for (const JournalSlot& slot : delivery.journal->entries()) {
            if (index && slot.index == *index) entry = slot.entry;
        }
    }
    RowWay way(delivery, hand, singleMessage, entry, index);
    return way.go();
}

std::int64_t retryPauseS(int tries, int firstPauseS) {
    std::int64_t pause = std::max(1, firstPauseS);
    for (int n = 1; n < tries && pause < kLongestPauseS; ++n) pause *= 2;
    return std::min(pause, kLongestPauseS);
}

void deleteDocument(const std::string& pathDoc) {
    if (pathDoc.empty()) return;
    const std::filesystem::path path = store::pathFromUtf8(pathDoc);
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
    if (!std::filesystem::remove(path, error) && error) logUndeletedDocument(pathDoc, error);
}

}  // namespace app
