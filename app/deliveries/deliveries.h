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
};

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

    DeliveryRecord& record() { return *record_; }
    const ReceiptFollower& follower() const { return follower_; }
    std::size_t waiting() const { return waiting_.size(); }

private:
    bool write(DeliveryRow& row, bool recovered);
    void writeWaiting();
    void dropOldRows();

    std::unique_ptr<DeliveryRecord> record_;
    ReceiptFollower follower_;
    std::deque<std::pair<DeliveryRow, bool>> waiting_;
    bool loaded_ = false;
    bool unwritable_ = false;
    int keepDays_;
    std::function<std::int64_t()> nowS_;
    std::int64_t nextCleanS_ = 0;         // when the record is looked through for old rows next
    std::vector<std::uint32_t> oldRows_;  // found, still to be dropped
};

}  // namespace app
