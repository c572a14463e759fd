// One queue row's way out, step by step in the journal: look the message up when an earlier
// try may have gone out, send, and then mark, or leave the row for a retry, or give it up.
// A row the journal shows further along (accepted, marked, refused before a crash) is
// finished from there, without sending it again.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/journal/journal.h"
#include "desk_condition.h"
#include "dispatcher.h"

namespace app {

struct QueuedRow {
    std::uint32_t record = 0;
    std::string whatsapp;
    std::string msgdoc;
    std::string pathDoc;
    std::uint64_t fingerprint = 0;

    bool document() const { return !pathDoc.empty(); }
};

// The current row of `queue`.
QueuedRow readQueuedRow(const store::Table& queue);

// Holds the record lock of the current queue row: between our check that the row is still
// pending and our mark, no other copy of this program (nor the business application) can
// send or change it.
class HeldRow {
public:
    explicit HeldRow(store::Table& queue);
    ~HeldRow();
    HeldRow(const HeldRow&) = delete;
    HeldRow& operator=(const HeldRow&) = delete;

private:
    store::Table& queue_;
};

// A pending row taken for this tick: its lock, and its journal slot when it has one (taken).
struct RowInHand {
    QueuedRow row;
    std::optional<JournalSlot> slot;
    std::unique_ptr<HeldRow> lock;
    // Left pending unsent: its "sending" step could not be made durable.
    bool notRecorded = false;
};

// Journal slots of finished rows whose record line is not on the disk yet: held by this
// program and emptied only once the record has the line, so a stop before that leaves the
// slot, and the next start writes the line from it.
struct SlotsAwaitingRecord {
    std::weak_ptr<Journal> journal;
    std::set<std::size_t> indices;
};

struct Delivery {
    evolution::TApiVaVovazo& client;
    store::Table& queue;
    Journal* journal;  // nullptr: none
    const DispatchTimings& timings;
    const DispatchHooks& hooks;
    std::int64_t nowMs;
    // Raised by a refusal every row would meet alike, ended by a row sent; nullptr: such a
    // refusal is final for its row, like any other.
    DeskCondition* desk = nullptr;
    std::shared_ptr<SlotsAwaitingRecord> awaiting;  // nullptr: slots are emptied at once
};

// Takes the row its way and lets go of its lock and slot. Returns a final failure for the
// error report, in words for the person at the desk (RefusalInWords), or nothing (sent,
// finished, left for a retry, or held by the desk's fault).
std::exception_ptr deliverRow(const Delivery& delivery, RowInHand& hand, bool singleMessage);

// The pause before try number `tries` + 1: the first pause, doubled for each further
// failure, at most a quarter of an hour.
std::int64_t retryPauseS(int tries, int firstPauseS);

// Deletes a sent row's document; one that cannot be deleted stays, and the log says why.
void deleteDocument(const std::string& pathDoc);

}  // namespace app
