// Follows the receipts of sent messages: between queue rows the dispatcher lets it make at
// most one status request, on the rhythm of receipt_rhythm.h, and each status further
// along lands in the record and in the log. The request itself runs wherever `ask` runs
// it (the client's worker): its answer comes back through `done` on the calling thread,
// and no second request starts before it has.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivery_record.h"
#include "receipt_rhythm.h"

namespace app {

struct StatusAnswer {
    std::string status;  // empty: the server keeps no record of the message
    std::string error;   // the request failed
};

using StatusDone = std::function<void(const StatusAnswer&)>;
using StatusAsk =
    std::function<void(const std::string& messageId, const std::string& number, StatusDone done)>;

struct FollowSettings {
    // A message whose phone has not confirmed it this long after the send is "não entregue".
    std::int64_t notDeliveredAfterS = 4 * 3600;
    std::function<std::int64_t()> nowS;  // the wall clock; the system's unless a test sets one
    ReceiptRhythm rhythm;
};

class ReceiptFollower {
public:
    ReceiptFollower(DeliveryRecord& record, StatusAsk ask, FollowSettings settings);
    ~ReceiptFollower();
    ReceiptFollower(const ReceiptFollower&) = delete;
    ReceiptFollower& operator=(const ReceiptFollower&) = delete;

    // The record's messages still followed (after a restart). Throws store::StoreError.
    void load();
    // A message just sent, its row already in the record.
    void follow(const DeliveryRow& row);
    // Says what fell due without asking ("não entregue") and starts at most one request.
    void step();

    bool asking() const { return asking_; }
    std::size_t followed() const { return open_.size(); }

private:
    struct Followed {
        DeliveryRow row;
        std::int64_t sentS = 0;
        bool notDeliveredSaid = false;
        bool unsaved = false;  // a change the record could not take yet
    };
    void markNotDelivered(std::int64_t nowS);
    void answered(const std::string& messageId, const StatusAnswer& answer);
    bool stillFollowed(const DeliveryRow& row, std::int64_t sentS) const;
    void save(Followed& f);
    void saveWaiting();
    std::int64_t nowS() const;

    DeliveryRecord& record_;
    StatusAsk ask_;
    FollowSettings settings_;
    std::vector<Followed> open_;
    bool asking_ = false;
    std::int64_t askedAtS_ = 0;
    bool failing_ = false;     // the last request failed: said once until one succeeds
    bool unwritable_ = false;  // the record refused a change: said once until it takes one
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
