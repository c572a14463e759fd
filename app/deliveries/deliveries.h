// The record's one writer: what dispatch tells the record, and the moments between queue
// rows where receipts are followed. Neither ever stops dispatch: a record that cannot be
// written now (locked by the business application, a full disk) keeps its lines here, says
// so once in the log, and takes them at a later call; a row's journal slot is emptied only
// once its line is on the disk (or the record is off for the run). Every call comes from
// one thread (the dispatch worker); the status polls run on a thread of their own and their
// answers are written from here.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "delivery_record.h"
#include "receipt_follower.h"
#include "receipt_poller.h"

namespace app {

// A queue row as it left the dispatcher.
struct HandledRow {
    std::uint32_t docenvRecord = 0;
    std::string whatsapp;  // as the business application wrote it
    std::string number;    // as it went out
    std::string msgdoc;
    std::string pathDoc;
    std::string messageId;  // empty: refused
    std::string reason;     // a refusal's reason in words
    std::int64_t handledS = 0;
    // Finished from the journal after a stop: it may be in the record already.
    bool recovered = false;
    std::string instance;    // the instance that sent it (or would have)
    std::string jid;         // the send answer's key.remoteJid
    std::int64_t sentS = 0;  // when the send's answer came (0: not sent)
    std::string docSha;      // SHA-256 of the document's bytes as sent, in hex
    std::string origin;      // on a copy "Reenviar" queued: its original (the record's ORIGEM)
    // Called once the row's line is on the disk, or the record is off for the run: the
    // row's journal slot may be emptied then, not before.
    std::function<void()> recorded;
};

// SHA-256 of `bytes` in lower-case hex, as the record keeps TEXTO_SHA and DOC_SHA.
std::string sha256Hex(std::string_view bytes);
// The same of a file's bytes; empty when it cannot be read.
std::string fileSha256Hex(const std::string& path);

DeliveryRow recordRowOf(const HandledRow& handled);

class Deliveries {
public:
    // Rows handled more than `keepDays` days ago leave the record (0: they stay). `polls`
    // gives each instance's status poll; `poller` runs them (a thread of its own unless a
    // test gives another).
    Deliveries(std::unique_ptr<DeliveryRecord> record, StatusPolls polls, FollowSettings settings,
               int keepDays = 90, std::unique_ptr<ReceiptPoller> poller = pollOnAThreadOfItsOwn());
    ~Deliveries();

    // The row's record line, written now or kept for a later call.
    void handled(const HandledRow& row);
    // Between queue rows (and on a timer while the queue is idle): the lines that wait, the
    // answer of the last status poll, and the next poll started. Never waits for a poll.
    void betweenRows();
    // At the end of the run: a last try for the lines that wait (those the record still
    // cannot take are named in the log). A run that never had a moment between rows (a
    // single-message run) first follows the receipts due, bounded: a few polls, a few
    // seconds, and applies KeepDays.
    void finish();
    // REENVIO, ORIGEM and SITUACAO of the line of `row` (addressed by its message id, a
    // refused row by its line, checked): how "Reenviar" marks an original and its copy.
    // False when the record cannot take it now, or no line holds that row any more.
    bool updateLinks(DeliveryRow row);
    // The file of the record's name is someone else's table: the record is off for the run.
    bool off() const { return off_; }
    // No receipt at all came for any message this run, though several were asked about.
    bool noReceipts() const { return follower_.noReceipts(); }

    DeliveryRecord& record() { return *record_; }
    const ReceiptFollower& follower() const { return follower_; }
    std::size_t waiting() const { return waiting_.size(); }

    // Lines that may wait for the record with their journal slot held; past that the
    // oldest let their slot go (a stop then loses their line, the log keeps it).
    static constexpr std::size_t kMostHeldSlots = 32;
    // A single-message run's follow at its end.
    static constexpr int kPollsAtTheEnd = 3;
    static constexpr std::chrono::seconds kFollowAtTheEnd{5};

private:
    bool write(DeliveryRow& row, bool recovered);
    void writeWaiting();
    void dropOldRows();
    bool loadFollower();
    void takeAnswer();
    bool startPoll();
    std::int64_t nowS() const;

    std::unique_ptr<DeliveryRecord> record_;
    StatusPolls polls_;
    std::set<std::string> askable_;  // instances this run has the key of
    ReceiptFollower follower_;
    std::unique_ptr<ReceiptPoller> poller_;
    struct Waiting {
        DeliveryRow row;
        bool recovered = false;
        std::function<void()> recorded;
    };
    std::deque<Waiting> waiting_;
    bool loaded_ = false;
    bool unwritable_ = false;
    bool off_ = false;
    bool hadMoments_ = false;
    bool slotsLetGoSaid_ = false;
    int keepDays_;
    std::function<std::int64_t()> nowS_;
    std::int64_t nextCleanS_ = 0;       // when the record is looked through for old rows next
    std::vector<DeliveryRow> oldRows_;  // found, still to be dropped (each checked first)
};

}  // namespace app
