#include "row_delivery.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "api/client.h"
#include "api/errors.h"
#include "api/instance_lookup.h"
#include "api/message_lookup.h"
#include "app/deliveries/deliveries.h"
#include "app/deliveries/kept_documents.h"
#include "app/log/log_events.h"
#include "app/texts/log_texts.h"
#include "refusal_words.h"
#include "retry_rules.h"
#include "shape_refusal.h"
#include "store/file_faults.h"
#include "store/path_text.h"
#include "store/table.h"
#include "test_stop.h"

namespace app {
namespace {

constexpr std::int64_t kLongestPauseS = 900;

bool hasDigit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class DocumentState { File, Missing, Unreadable };

// A document that is not there, or not a file, is worth no request; one whose folder cannot
// be read now (a network drive that dropped) is tried again later, never refused for it.
DocumentState documentState(const std::string& pathDoc) {
    const std::filesystem::path path = store::pathFromUtf8(pathDoc);
    if (store::fileCallFails(store::FileCall::Open, path)) return DocumentState::Unreadable;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::regular) return DocumentState::File;
    if (!error || error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory) {
        return DocumentState::Missing;
    }
    return DocumentState::Unreadable;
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
    // The slot stays held, its finished step on the disk, until the call this returns
    // empties it (once the row's record line is written).
    std::function<void()> handOver(const std::shared_ptr<SlotsAwaitingRecord>& awaiting) {
        if (!journal_) return {};
        if (!awaiting) {
            free();
            return {};
        }
        const std::size_t index = *index_;
        journal_ = nullptr;
        awaiting->indices.insert(index);
        return [awaiting, index] {
            if (awaiting->indices.erase(index) == 0) return;
            if (const std::shared_ptr<Journal> journal = awaiting->journal.lock())
                journal->release(index, true);
        };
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
                finishSent(entry_.messageId, texto::kAceitaAntesDeParar);
                return nullptr;
            case JournalState::Refused:
                finishRefused(texto::kRecusadaAntesDeParar, texto::kConcluidaAposReinicio,
                              texto::kRecusadaAntesDeParar);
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
        if (row_.document()) {
            switch (documentState(row_.pathDoc)) {
                case DocumentState::File:
                    break;
                case DocumentState::Missing:
                    return refusedHere(missingDocumentInWords(addressee()),
                                       "documento ausente: " + row_.pathDoc,
                                       "recusado antes de qualquer requisição: o documento não "
                                       "existe ou não é um arquivo");
                case DocumentState::Unreadable:
                    // Nothing left for the server: no lookup is owed for this try.
                    return failed(std::make_exception_ptr(
                                      evolution::FileError(texto::kPastaIlegivel + row_.pathDoc)),
                                  true);
            }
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
        sentS_ = QDateTime::currentSecsSinceEpoch();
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

    // The row stays pending as it was, nothing marked: the queue is held until the fault
    // is mended, or for the not-connected limit.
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
                logLookup(row_.record, texto::kConsultaEncontrada);
                finishSent(found.messageId, texto::kEncontradaAposEnvioSemResposta);
                if (d_.desk) d_.desk->clear();
                return true;
            case evolution::LookupAnswer::NotFound:
                logLookup(row_.record, texto::kConsultaNaoEncontrada);
                return false;
            case evolution::LookupAnswer::CannotTell:
                logLookup(row_.record, texto::kConsultaSemResposta);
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
                logRetry(
                    row_.record, row_.document(), number_, error,
                    verdict.why + texto::kEnviadaDeNovoNaLinha + lineLabel(d_.client.VersionAPI()),
                    ++entry_.tries, localTime(d_.nowMs / 1000));
                return attempt();
            }
            if (again.settingHolds && d_.desk) {
                return heldByTheDesk(
                    fixedLineFault(spoken, otherLine(spoken), error + "; " + again.note));
            }
            verdict = {Remedy::Final, verdict.why + "; " + again.note};
        }
        bool refusedAlone = false;
        if (verdict.remedy == Remedy::Desk) {
            const long status = statusOf(failure);
            switch (d_.desk ? d_.desk->weigh({row_.record, row_.document(), status}, askRowless(),
                                             !single_)
                            : RefusalOwner::Row) {
                case RefusalOwner::Instance:
                    return heldByTheDesk(
                        refusedSendFault(status, verdict.why + " (" + error + ")"));
                case RefusalOwner::NotYet:
                    verdict = {Remedy::Retry, verdict.why + texto::kAguardaOsSeguintes};
                    break;
                case RefusalOwner::Row:
                    verdict = {Remedy::Final, verdict.why + texto::kRecusaSoDesteRegistro};
                    refusedAlone = true;
                    break;
            }
        }
        const std::int64_t nowS = d_.nowMs / 1000;
        const std::int64_t since = entry_.sinceS != 0 ? entry_.sinceS : nowS;
        const std::string why = giveUpReason(verdict, nowS - since);
        if (!why.empty()) {
            const std::string words = refusedAlone ? rowRefusedAloneInWords(failure, addressee())
                                                   : refusalInWords(failure, addressee());
            finishRefused(error, why, words);
            return std::make_exception_ptr(RefusalInWords(words));
        }
        entry_.state = JournalState::Retry;
        entry_.tries += 1;
        entry_.sinceS = since;
        // Due times are whole seconds: counted from the next one, the pause is never shorter
        // than asked, whatever the fraction of the second the failure came in.
        const std::int64_t nextWholeS = (d_.nowMs + 999) / 1000;
        entry_.dueS = nextWholeS + retryPauseS(entry_.tries, d_.timings.retryPauseS);
        // A lookup that failed is still owed; a send that may have arrived now owes one.
        entry_.lookUp = sendFailed ? verdict.remedy == Remedy::LookUpFirst : true;
        slot_.write(entry_);
        logRetry(row_.record, row_.document(), number_, error, verdict.why, entry_.tries,
                 localTime(entry_.dueS));
        if (single_) d_.hooks.requestQuit();
        return nullptr;
    }

    // The instance's own look-up with its key: a request that carries no row.
    RowlessAnswer askRowless() {
        try {
            evolution::lookUpOwnInstance(d_.client);
            return {true, 0};
        } catch (const evolution::ProtocolError& refused) {
            return {true, refused.status()};
        } catch (...) {
            return {false, 0};
        }
    }

    // The server's API version is asked once per row in hand: a refusal of the send again
    // is final.
    LineAgain askLineAgain(const ShapeRefusal& refusal) {
        if (askedLine_) {
            return {false, texto::kRecusadaDeNovo};
        }
        askedLine_ = true;
        if (!d_.hooks.lineAgain) return {false, texto::kLinhaNaoPerguntada};
        return d_.hooks.lineAgain(refusal);
    }

    // Empty while the row may still be retried.
    std::string giveUpReason(const Verdict& verdict, std::int64_t failingForS) const {
        if (verdict.remedy == Remedy::Final) return verdict.why;
        if (d_.timings.retryForS <= 0) return verdict.why + texto::kSemNovaTentativa;
        if (!slot_.kept()) return verdict.why + texto::kSemPosicaoNoDiario;
        if (failingForS >= d_.timings.retryForS) {
            return verdict.why + texto::kAindaFalhando + std::to_string(failingForS) +
                   texto::kSegundosDeTentativas;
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
        // The bytes as they went out, read before the document is deleted.
        const std::string docSha = row_.document() ? fileSha256Hex(row_.pathDoc) : std::string();
        finishRow(d_.queue, row_.pathDoc, true, single_, d_.timings, d_.hooks);
        stopPoint("deleted");
        tellRecord(messageId, {}, docSha);
    }

    // `error` is the server's own text, for the log; `words` what the record tells the person.
    void finishRefused(const std::string& error, const std::string& why, const std::string& words) {
        entry_.state = JournalState::Refused;
        slot_.write(entry_);
        logHandledRow(row_.record, row_.document(), number_, error, true, row_.pathDoc, why);
        finishRow(d_.queue, row_.pathDoc, false, single_, d_.timings, d_.hooks);
        tellRecord({}, words, {});
    }

    // Off in the documented way (it cannot be opened or written at all), the journal
    // leaves dispatch as it was without one.
    bool journalInUse() const { return d_.journal != nullptr && !d_.journal->off(); }

    // After the mark: until the record has the row's line the journal's slot stays, so a
    // stop before it leaves the slot, and the row is recorded from it at the next start.
    void tellRecord(const std::string& messageId, const std::string& reason,
                    const std::string& docSha) {
        if (!d_.hooks.handled) {
            slot_.free();
            return;
        }
        HandledRow handled;
        handled.docenvRecord = row_.record;
        handled.whatsapp = row_.whatsapp;
        handled.number = number_;
        handled.msgdoc = row_.msgdoc;
        handled.pathDoc = row_.pathDoc;
        handled.messageId = messageId;
        handled.reason = reason;
        handled.handledS = d_.nowMs / 1000;
        handled.instance = d_.client.NomeInstancia();
        if (!messageId.empty()) {
            handled.jid = d_.client.UltimoRemoteJid();
            handled.sentS = sentS_ != 0 ? sentS_ : d_.nowMs / 1000;
        }
        handled.docSha = docSha;
        handled.recorded = slot_.handOver(d_.awaiting);
        d_.hooks.handled(handled);
    }

    const Delivery& d_;
    RowInHand& hand_;
    const QueuedRow& row_;
    bool single_;
    JournalEntry entry_;
    SlotInHand slot_;
    std::string number_;
    bool askedLine_ = false;
    std::int64_t sentS_ = 0;  // when the send's answer came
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

// Kept for a resend in the program's own folder when the desk keeps sent documents.
void deleteDocument(const std::string& pathDoc) { leaveItsPlace(pathDoc); }

}  // namespace app
