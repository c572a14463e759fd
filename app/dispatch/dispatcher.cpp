#include "dispatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "api/client.h"
#include "app/deliveries/deliveries.h"
#include "app/journal/journal.h"
#include "app/log/log_events.h"
#include "app/texts/log_texts.h"
#include "row_delivery.h"
#include "store/table.h"
#include "test_stop.h"

namespace app {
namespace {

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const JournalSlot* slotOf(const std::vector<JournalSlot>& inUse, const QueuedRow& row) {
    const auto it = std::find_if(inUse.begin(), inUse.end(), [&](const JournalSlot& slot) {
        return slot.entry.record == row.record && slot.entry.fingerprint == row.fingerprint;
    });
    return it == inUse.end() ? nullptr : &*it;
}

LogEvent lockedRowLine(std::uint32_t record) {
    return {"locked", {{"record", std::to_string(record)}, {kTextField, texto::kRegistroTravado}}};
}

LogEvent waitingRowLine(const JournalEntry& entry) {
    return {"waiting",
            {{"record", std::to_string(entry.record)},
             {"tries", std::to_string(entry.tries)},
             {"due", std::to_string(entry.dueS)},
             {kTextField, texto::kAguardaNovaTentativa}}};
}

constexpr char kExclusiveQueue[] = "queue in exclusive use";
// The queue's file cannot be read or locked now (a network drive that dropped, a folder
// taken away): its rows wait, and go out once it can.
constexpr char kUnreadableQueue[] = "queue cannot be read";
constexpr char kNotRecorded[] = "journal cannot record a send";

LogEvent notRecordedLine(std::uint32_t record) {
    return {"journal", {{kTextField, texto::kDiarioNaoGravaEnvio + std::to_string(record) + ")"}}};
}

}  // namespace

int waitAfterRow(const std::string& pathDoc, const DispatchTimings& timings) {
    return pathDoc.find("CTe") != std::string::npos ? timings.waitCTeMs : timings.waitMs;
}

void finishRow(store::Table& queue, const std::string& pathDoc, bool sent, bool singleMessage,
               const DispatchTimings& timings, const DispatchHooks& hooks) {
    queue.edit();
    queue.setFieldText("STATUS", "E");
    queue.post();
    stopPoint("marked");
    // Nobody needs to wait for us while we wait after the row.
    queue.unlockRecord();
    hooks.wait(waitAfterRow(pathDoc, timings));
    if (sent) deleteDocument(pathDoc);
    if (singleMessage) hooks.requestQuit();
}

Dispatcher::Dispatcher(evolution::TApiVaVovazo& client, store::Table& queue,
                       DispatchTimings timings, DispatchHooks hooks,
                       std::shared_ptr<Journal> journal)
    : client_(client),
      queue_(queue),
      timings_(timings),
      hooks_(std::move(hooks)),
      journal_(std::move(journal)),
      awaiting_(std::make_shared<SlotsAwaitingRecord>()),
      quiet_(queue, std::chrono::milliseconds(timings.fullScanEveryMs)) {
    awaiting_->journal = journal_;
    conditions_.setListener(
        [this](const std::string& key, bool started) { noteCondition(key, started); });
}

void Dispatcher::noteCondition(const std::string& kind, bool present) {
    const bool held = conditionsHeld_.count(kind) != 0;
    if (held == present) return;
    if (present) {
        conditionsHeld_.insert(kind);
    } else {
        conditionsHeld_.erase(kind);
    }
    if (hooks_.conditionChanged) hooks_.conditionChanged(kind, present);
}

Dispatcher::~Dispatcher() = default;

std::int64_t Dispatcher::nowMs() const { return hooks_.nowMs ? hooks_.nowMs() : systemNowMs(); }

bool Dispatcher::connected(bool singleMessage) {
    const ConnectionVerdict verdict =
        connection_.check(client_, notConnectedLimit(timings_.notConnectedForS, singleMessage));
    if (const std::exception_ptr failure = connection_.lastFailure()) {
        if (hooks_.stateFailed) hooks_.stateFailed(failure);
    }
    // A fault of the settings ends at once, in its own words, not as a lost connection.
    if (verdict == ConnectionVerdict::End && !connection_.advice().empty() &&
        hooks_.deskOutlasted) {
        hooks_.deskOutlasted(connection_.advice(), connection_.endReason());
        return false;
    }
    // The person waiting for the one message sees that it is on its way.
    if (verdict == ConnectionVerdict::Waiting && singleMessage) hooks_.showWaitingPage();
    noteCondition(kNotConnectedCondition, verdict != ConnectionVerdict::Open);
    if (verdict == ConnectionVerdict::End) hooks_.notConnected(connection_.endReason());
    return verdict == ConnectionVerdict::Open;
}

void Dispatcher::reopenQueue() {
    // Reopening is what shows rows appended since the last scan. The filter is on before
    // the table opens, so opening is the one pass that finds the first pending row
    // (switching it on afterwards and then moving to the first row read the file twice).
    queue_.close();
    queue_.setFilter(kFiltroPendentes);
    queue_.setFiltered(true);
    queue_.open();
}

// Walks the pending rows in order and takes the first that may go now: rows waiting for
// their retry, rows another program holds and rows another copy is sending are passed
// over. A walk that reaches the end also finishes what a stopped program left behind.
std::unique_ptr<RowInHand> Dispatcher::takeRow() {
    if (!quiet_.mustScan()) return nullptr;  // unchanged since a scan found nothing to send
    reopenQueue();
    const std::int64_t nowS = nowMs() / 1000;
    const std::vector<JournalSlot> inUse =
        journal_ ? journal_->entries() : std::vector<JournalSlot>{};
    std::vector<QueuedRowKey> pending;
    bool busy = false;
    RetrySummary retries;
    conditions_.beginRound();
    for (bool more = !queue_.isEmpty(); more; queue_.next(), more = !queue_.eof()) {
        const QueuedRow row = readQueuedRow(queue_);
        pending.push_back({row.record, row.fingerprint, row.pathDoc});
        const JournalSlot* slot = slotOf(inUse, row);
        if (slot && slot->heldElsewhere) {
            busy = true;  // another copy has it in hand
            continue;
        }
        if (slot && slot->entry.state == JournalState::Retry && slot->entry.dueS > nowS) {
            ++retries.rows;
            retries.nextDueS =
                std::min(retries.nextDueS.value_or(slot->entry.dueS), slot->entry.dueS);
            conditions_.seen("waiting " + std::to_string(row.record), waitingRowLine(slot->entry));
            continue;
        }
        auto hand = std::make_unique<RowInHand>();
        try {
            hand->lock = std::make_unique<HeldRow>(queue_);
        } catch (const store::LockedError&) {
            // Someone is changing the row: the rows behind it go on meanwhile.
            busy = true;
            conditions_.seen("locked " + std::to_string(row.record), lockedRowLine(row.record));
            continue;
        }
        queue_.refresh();
        if (queue_.fieldText("STATUS") == "E") continue;  // another copy sent it meanwhile
        hand->row = readQueuedRow(queue_);
        if (const JournalSlot* now = slotOf(inUse, hand->row)) {
            if (!journal_->adopt(now->index)) {
                busy = true;
                continue;
            }
            hand->slot = *now;
        }
        retries_ = retries;
        quiet_.scanned(true);
        return hand;
    }
    conditions_.endRound();
    retries_ = retries;
    std::optional<std::chrono::milliseconds> wakeIn;
    if (retries.nextDueS) wakeIn = std::chrono::seconds(*retries.nextDueS - nowS);
    quiet_.scanned(busy, wakeIn);
    finishLeftovers(pending);
    return nullptr;
}

// Slots whose row is no longer pending: a sent row marked by a program that stopped before
// deleting its document gets that deletion, unless a pending row names the same file (the
// business application reused the name: that document is the new row's); any other such
// slot is dropped (its row was handled or removed by someone else). Slots another running
// copy holds are its own.
void Dispatcher::finishLeftovers(const std::vector<QueuedRowKey>& pending) {
    if (!journal_) return;
    std::set<std::pair<std::uint32_t, std::uint64_t>> stillPending;
    std::set<std::string> pendingDocuments;
    for (const QueuedRowKey& row : pending) {
        stillPending.insert({row.record, row.fingerprint});
        if (!row.pathDoc.empty()) pendingDocuments.insert(row.pathDoc);
    }
    for (const JournalSlot& slot : journal_->entries()) {
        if (slot.heldElsewhere) continue;
        if (awaiting_ && awaiting_->indices.count(slot.index) != 0) continue;  // ours, in hand
        if (stillPending.count({slot.entry.record, slot.entry.fingerprint}) != 0) continue;
        if (!journal_->adopt(slot.index)) continue;
        recordLeftover(slot.entry);
        if (slot.entry.state == JournalState::Marked) {
            const bool reused = pendingDocuments.count(slot.entry.path) != 0;
            if (!reused) deleteDocument(slot.entry.path);
            logJournalNote(texto::kSobraRegistro + std::to_string(slot.entry.record) +
                           texto::kSobraEnviadoEMarcado +
                           (slot.entry.path.empty() ? texto::kSobraSemDocumento
                            : reused                ? texto::kSobraDocumentoFica
                                                    : texto::kSobraDocumentoApagado));
        } else {
            logJournalNote(texto::kSobraRegistro + std::to_string(slot.entry.record) + " (" +
                           journalStateName(slot.entry.state) + texto::kSobraDescartada);
        }
        journal_->release(slot.index, true);
    }
}

// A row marked before the program stopped may have missed its line in the record.
void Dispatcher::recordLeftover(const JournalEntry& entry) {
    const bool finished =
        entry.state == JournalState::Marked || entry.state == JournalState::Refused;
    if (!hooks_.handled || !finished || !queue_.goTo(entry.record)) return;
    const QueuedRow row = readQueuedRow(queue_);
    if (row.fingerprint != entry.fingerprint) return;  // the record now holds another row
    HandledRow handled{row.record,
                       row.whatsapp,
                       client_.NormalizarNumero(row.whatsapp),
                       row.msgdoc,
                       row.pathDoc,
                       entry.messageId,
                       entry.messageId.empty() ? "recusada antes de o programa parar" : "",
                       entry.atMs / 1000,
                       true,
                       // The journal does not say which instance sent it: its receipts are
                       // left alone, never judged.
                       {},
                       {},
                       entry.messageId.empty() ? 0 : entry.atMs / 1000,
                       {},
                       {}};
    hooks_.handled(handled);
}

bool Dispatcher::findPendingRow() { return takeRow() != nullptr; }

bool Dispatcher::deskOutlasted(bool singleMessage) {
    const std::chrono::seconds limit = notConnectedLimit(timings_.notConnectedForS, singleMessage);
    if (!desk_.outlasted(limit)) return false;
    const std::string why = desk_.endReason(limit);
    if (hooks_.deskOutlasted) {
        hooks_.deskOutlasted(desk_.fault()->advice, why);
    } else {
        hooks_.notConnected(why);
    }
    return true;
}

void Dispatcher::tick(bool singleMessage) {
    if (!connected(singleMessage)) return;
    // No row is in hand here: the record's waiting lines and at most one status poll, also
    // while a queue hold keeps the rows back.
    if (!singleMessage && hooks_.betweenRows) hooks_.betweenRows();
    noteCondition("queue hold", desk_.held());
    if (deskOutlasted(singleMessage) || desk_.holdsRows()) return;
    std::unique_ptr<RowInHand> hand;
    try {
        hand = takeRow();
    } catch (const store::LockedError& busy) {
        conditions_.set(
            kExclusiveQueue, true,
            {"locked", {{kTextField, std::string(busy.what()) + texto::kFilaFicaComoEsta}}});
        return;
    } catch (const store::StoreError& unreadable) {
        conditions_.set(
            kUnreadableQueue, true,
            {"file", {{kTextField, std::string(unreadable.what()) + texto::kFilaIlegivel}}});
        return;
    }
    conditions_.set(kExclusiveQueue, false, {});
    conditions_.set(kUnreadableQueue, false, {});
    if (!hand) return;
    if (hooks_.rowTaken) hooks_.rowTaken(hand->row.record, hand->row.pathDoc);
    const Delivery delivery{client_, queue_,  journal_.get(), timings_,
                            hooks_,  nowMs(), &desk_,         awaiting_};
    const std::exception_ptr failure = deliverRow(delivery, *hand, singleMessage);
    conditions_.set(kNotRecorded, hand->notRecorded, notRecordedLine(hand->row.record));
    hand.reset();  // the row's lock goes before the program may end
    noteCondition("queue hold", desk_.held());
    if (deskOutlasted(singleMessage)) return;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace app
