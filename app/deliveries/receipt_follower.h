// Follows the receipts of sent messages on the rhythm of receipt_rhythm.h, each message on
// the instance that sent it. This part decides and writes, on the record's one writer
// thread; the status polls themselves run elsewhere (receipt_poller.h) and their answers
// are handed back here. A status further along lands in the record and the log.
//
// "Não entregue" is said only on evidence: the server knows the message (a poll gave at
// least SERVER_ACK) and no DELIVERY_ACK came in the set time. A server that answers no
// receipt for any message (one that keeps none) is said once as such, and its messages
// stay "enviada". A row whose instance this run has no key for is left to a run that has.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "delivery_record.h"
#include "receipt_rhythm.h"

namespace app {

struct StatusAnswer {
    std::string status;  // the furthest status among the message's receipts ("": none)
    std::string error;   // the poll failed
};

// One status poll, blocking; never run on the dispatch worker.
using StatusPoll = std::function<StatusAnswer(const std::string& messageId)>;
// The poll for messages sent by `instance`, with that instance's key; empty when this run
// has no key for it. Called on the record's writer thread.
using StatusPolls = std::function<StatusPoll(const std::string& instance)>;

struct FollowSettings {
    // A message the server took whose phone has not confirmed it this long after the send is
    // "não entregue".
    std::int64_t notDeliveredAfterS = 4 * 3600;
    std::function<std::int64_t()> nowS;  // the wall clock; the system's unless a test sets one
    ReceiptRhythm rhythm;
};

struct DueLook {
    std::string messageId;
    std::string instance;
};

class ReceiptFollower {
public:
    // `canAsk`: whether this run has the key of an instance.
    ReceiptFollower(DeliveryRecord& record, FollowSettings settings,
                    std::function<bool(const std::string& instance)> canAsk);

    // The record's messages still followed (after a restart). Throws store::StoreError.
    void load();
    // A message just sent, its line already in the record.
    void follow(const DeliveryRow& row);
    // Writes what waits and says what fell due without asking ("não entregue").
    void step();
    // The look due now, if any; taken: the next comes after its answer.
    std::optional<DueLook> takeDue();
    void answered(const std::string& messageId, const StatusAnswer& answer);

    std::size_t followed() const { return open_.size(); }
    // No receipt at all for any message this run, though several were asked about.
    bool noReceipts() const { return emptyAnswers_ >= kEmptyAnswersToSay && !anyReceipt_; }

    static constexpr int kEmptyAnswersToSay = 3;

private:
    struct Followed {
        DeliveryRow row;
        std::int64_t sentS = 0;
        bool notDeliveredSaid = false;
        bool unsaved = false;  // a change the record could not take yet
    };
    void markNotDelivered(std::int64_t nowS);
    bool stillFollowed(const DeliveryRow& row, std::int64_t sentS) const;
    void save(Followed& f);
    void saveWaiting();
    std::int64_t nowS() const;

    DeliveryRecord& record_;
    FollowSettings settings_;
    std::function<bool(const std::string&)> canAsk_;
    std::vector<Followed> open_;
    std::optional<std::string> awaited_;  // the message whose answer is awaited
    bool failing_ = false;               // the last poll failed: said once until one succeeds
    bool unwritable_ = false;  // the record refused a change: said once until it takes one
    int emptyAnswers_ = 0;
    bool anyReceipt_ = false;
    bool noReceiptsSaid_ = false;
};

// When `row` was sent: ENVIADO_EM, or TRATADO for a line written without it.
std::int64_t sentSecondsOf(const DeliveryRow& row);

}  // namespace app
