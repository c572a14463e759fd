// "Reenviar": a refused or not delivered message queued again as a new DOCENV row, so the
// queue, the journal and the record cover it like any row the business application adds.
// The copy is the same message, once: the original queue row is compared whole with what
// the record says went out (number, text, caption, the document and its bytes), and any
// change refuses the resend, saying what changed; a document sent is taken from the kept
// documents, the bytes that went out; a message resent already is resent again only when
// the person agrees to a second copy. The original's record line then names its copy.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "delivery_record.h"
#include "store/table.h"

namespace app {

class KeptDocuments;

// What the record's SITUACAO says of an original once it is resent.
inline constexpr char kResentWords[] = "reenviada";

// Whether the desk may send the row again: refused (but not for a number without WhatsApp,
// which would meet the same refusal), not delivered in time, or failed on the way.
bool mayResend(const DeliveryRow& row);
// A refusal because the number has no WhatsApp: the number must be corrected instead.
bool refusedWithoutWhatsApp(const DeliveryRow& row);

struct Resent {
    std::uint32_t record = 0;     // the new DOCENV row; 0 when nothing was queued
    std::string why;              // in Portuguese, for the desk, when nothing was queued
    std::uint32_t alreadyAs = 0;  // resent already as this queue row: asked before another
};

// Where a resend reads and writes: the queue (open or not; it is opened), the record line
// of the original, read again now and marked with its copy through `markResent`, and the
// kept documents (nullptr: none kept).
struct ResendPlaces {
    store::Table& queue;
    std::function<std::optional<DeliveryRow>(std::uint32_t recNo)> readOriginal;
    std::function<void(const DeliveryRow& original, std::uint32_t copy)> markResent;
    const KeptDocuments* kept = nullptr;
};

// Appends the copy to the queue, marks the original and logs a `resend` line. Nothing is
// queued when the original changed or is gone (`why` says what changed), when it was resent
// already and `anotherCopy` is false (`alreadyAs`), or when a sent document is kept no more.
// Throws store::StoreError when the queue cannot be written (locked, missing).
Resent resendRow(const ResendPlaces& places, const DeliveryRow& row, bool anotherCopy);

class ResendLinks;

// "Reenviar" into the queue of `alias`: the original's line read again from the record (with
// the links that wait), the copy's links handed to `links` for the record's writer, the
// sent documents taken from the program's kept documents.
Resent resendInto(const store::Environment& env, const std::string& alias, ResendLinks& links,
                  const DeliveryRow& row, bool anotherCopy);

// The record's links that "Reenviar" makes (REENVIO and "reenviada" on the original, ORIGEM
// on its copy's line), handed from the window's thread to the record's one writer, the
// dispatch worker. The original's link is written between rows and at the end of the run;
// the copy's ORIGEM goes into the copy's own line when that line is appended, sent or
// refused alike. Until then a resend that reads the original sees the links too, so that a
// second click asks before another copy.
class ResendLinks {
public:
    // The window's thread: `original` is queued again as queue row `copy`.
    void resent(const DeliveryRow& original, std::uint32_t copy, const std::string& now);
    // `row` as the record holds it once the links waiting are written.
    void overlay(DeliveryRow& row) const;
    // The writer's thread, as queue row `record` is handled and before its line is written:
    // the ORIGEM its line carries when it is a copy (empty otherwise), given once.
    std::string originOf(std::uint32_t record);
    // The writer's thread, between rows and at the end of the run (`last`): `write` (the
    // record's updateLinks) for each link that waits. One the record cannot take now is tried
    // again at the next call, a few times; at the last call it is given up and logged.
    void write(const std::function<bool(const DeliveryRow&)>& write, bool last = false);
    std::size_t waiting() const;

private:
    struct Link {
        DeliveryRow line;
        int tries = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Link> links_;
    std::map<std::uint32_t, std::string> copies_;  // a copy's queue row: its original's ORIGEM
};

}  // namespace app
