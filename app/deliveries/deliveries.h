// What dispatch tells the record, and the one point between queue rows where receipts are
// followed. Neither ever stops dispatch: a record that cannot be written now (locked by the
// business application, a full disk, a damaged file) keeps its rows here, says so once in
// the log, and takes them at a later call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "delivery_record.h"
#include "receipt_follower.h"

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
    // Rows handled more than `keepDays` days ago leave the record (0: they stay).
    Deliveries(std::unique_ptr<DeliveryRecord> record, StatusAsk ask, FollowSettings settings,
               int keepDays = 90);
    ~Deliveries();

    // The row's record line, written now or kept for a later call.
    void handled(const HandledRow& row);
    // Between queue rows: the lines that wait, then at most one status request.
    void betweenRows();
    // At the end of the run: a last try for the lines that wait; those the record still cannot
    // take are named in the log (their `row` lines hold what became of each).
    void finish();

    // REENVIO, ORIGEM and SITUACAO of the line of `row` (addressed by its message id, a
    // refused row by its line, checked): how "Reenviar" marks an original and its copy.
    // False when the record cannot take it now, or no line holds that row any more.
    bool updateLinks(DeliveryRow row);
    // The file of the record's name is someone else's table: the record is off for the run.
    bool off() const { return off_; }

    DeliveryRecord& record() { return *record_; }
    const ReceiptFollower& follower() const { return follower_; }
    std::size_t waiting() const { return waiting_.size(); }

private:
    bool write(DeliveryRow& row, bool recovered);
    void writeWaiting();
    void dropOldRows();

    std::unique_ptr<DeliveryRecord> record_;
    ReceiptFollower follower_;
    struct Waiting {
        DeliveryRow row;
        bool recovered = false;
        std::function<void()> recorded;
    };
    std::deque<Waiting> waiting_;
    bool loaded_ = false;
    bool unwritable_ = false;
    bool off_ = false;
    int keepDays_;
    std::function<std::int64_t()> nowS_;
    std::int64_t nextCleanS_ = 0;       // when the record is looked through for old rows next
    std::vector<DeliveryRow> oldRows_;  // found, still to be dropped (each checked first)
};

}  // namespace app
