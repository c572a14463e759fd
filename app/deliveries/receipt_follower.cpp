#include "receipt_follower.h"

#include <algorithm>
#include <chrono>

#include "app/log/log.h"
#include "delivery_status.h"
#include "receipt_rhythm.h"

namespace app {
namespace {

// Longer than any request may take (the client's own limit is two minutes).
constexpr std::int64_t kLongestAnswerS = 600;

std::int64_t systemNowS() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LogEvent receiptLine(const DeliveryRow& row, const std::string& from, bool late) {
    LogEvent line{"receipt",
                  {{"record", std::to_string(row.docenvRecord)},
                   {"number", row.sent},
                   {"id", row.messageId},
                   {"from", from},
                   {"status", row.status}}};
    // Said "não entregue" before: the desk's count of late messages goes down when it arrives.
    if (late) line.fields.push_back({"late", "yes"});
    line.fields.push_back({kTextField, row.words});
    return line;
}

}  // namespace

ReceiptFollower::ReceiptFollower(DeliveryRecord& record, StatusAsk ask, FollowSettings settings)
    : record_(record), ask_(std::move(ask)), settings_(std::move(settings)) {}

ReceiptFollower::~ReceiptFollower() { *alive_ = false; }

bool ReceiptFollower::stillFollowed(const DeliveryRow& row, std::int64_t sentS) const {
    if (row.refused()) return false;
    const StatusWord* s = statusWord(row.status);
    return !(s && s->lastStep) && settings_.rhythm.nextLookS(sentS, row.looks).has_value();
}

std::int64_t ReceiptFollower::nowS() const {
    return settings_.nowS ? settings_.nowS() : systemNowS();
}

void ReceiptFollower::load() {
    const std::int64_t now = nowS();
    const std::vector<DeliveryRow> rows = record_.rows([&](const DeliveryRow& row) {
        const std::int64_t sentS = recordSeconds(row.handledAt);
        return sentS != 0 && now - sentS <= settings_.rhythm.followForS() &&
               stillFollowed(row, sentS);
    });
    for (const DeliveryRow& row : rows) {
        follow(row);
        for (Followed& f : open_) {
            if (f.row.messageId == row.messageId)
                f.notDeliveredSaid = row.words == kNotDeliveredWords;
        }
    }
}

void ReceiptFollower::follow(const DeliveryRow& row) {
    const std::int64_t sentS = recordSeconds(row.handledAt);
    if (!stillFollowed(row, sentS)) return;
    const bool known = std::any_of(open_.begin(), open_.end(), [&](const Followed& f) {
        return f.row.messageId == row.messageId;
    });
    if (known) return;
    open_.push_back({row, sentS, false, false});
}

void ReceiptFollower::save(Followed& f) {
    try {
        record_.update(f.row);  // a line gone since (a PACK) leaves nothing to write
        f.unsaved = false;
        if (unwritable_) logEvent({"record", {{kTextField, "the record takes changes again"}}});
        unwritable_ = false;
    } catch (const std::exception& failure) {
        f.unsaved = true;
        if (!unwritable_) {
            logEvent({"record",
                      {{"error", failure.what()},
                       {kTextField, "a receipt waits to be written; dispatch goes on"}}});
        }
        unwritable_ = true;
    }
}

void ReceiptFollower::saveWaiting() {
    for (Followed& f : open_) {
        if (f.unsaved) save(f);
        if (unwritable_) return;  // the next step tries again
    }
}

// Time alone says it: no request is needed.
void ReceiptFollower::markNotDelivered(std::int64_t now) {
    for (Followed& f : open_) {
        if (f.notDeliveredSaid || delivered(f.row.status)) continue;
        if (now - f.sentS < settings_.notDeliveredAfterS) continue;
        f.notDeliveredSaid = true;
        f.row.words = kNotDeliveredWords;
        f.row.changedAt = recordTime(now);
        logEvent({"undelivered",
                  {{"record", std::to_string(f.row.docenvRecord)},
                   {"number", f.row.sent},
                   {"id", f.row.messageId},
                   {"status", f.row.status},
                   {"after_s", std::to_string(settings_.notDeliveredAfterS)},
                   {kTextField, "no delivery receipt this long after the send: not delivered"}}});
        save(f);
    }
}

void ReceiptFollower::step() {
    const std::int64_t now = nowS();
    saveWaiting();
    markNotDelivered(now);
    // Looks that are spent, or older than the follow, end here.
    std::erase_if(open_, [&](const Followed& f) {
        return !f.unsaved &&
               (!stillFollowed(f.row, f.sentS) || now - f.sentS > settings_.rhythm.followForS());
    });
    // An answer that never comes (a worker that could not deliver it) must not end the
    // following: after a while the request counts as failed and the next one may go.
    if (asking_ && now - askedAtS_ > kLongestAnswerS) asking_ = false;
    if (asking_) return;
    auto due = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        const std::optional<std::int64_t> at = settings_.rhythm.nextLookS(it->sentS, it->row.looks);
        if (!at || *at > now) continue;
        if (due == open_.end() || *at < *settings_.rhythm.nextLookS(due->sentS, due->row.looks))
            due = it;
    }
    if (due == open_.end()) return;
    asking_ = true;
    askedAtS_ = now;
    const std::string id = due->row.messageId;
    std::weak_ptr<bool> alive = alive_;
    ask_(id, due->row.sent, [this, alive, id](const StatusAnswer& answer) {
        if (alive.expired()) return;
        answered(id, answer);
    });
}

void ReceiptFollower::answered(const std::string& messageId, const StatusAnswer& answer) {
    asking_ = false;
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const Followed& f) { return f.row.messageId == messageId; });
    if (it == open_.end()) return;
    Followed& f = *it;
    f.row.looks += 1;
    if (!answer.error.empty()) {
        if (!failing_) {
            logEvent({"receipt",
                      {{"id", messageId},
                       {"error", answer.error},
                       {kTextField, "status request failed; asked again on the next look"}}});
        }
        failing_ = true;
        save(f);
        return;
    }
    failing_ = false;
    if (movesForward(f.row.status, answer.status)) {
        const std::string from = f.row.status;
        f.row.status = answer.status;
        // Said once: a message that is late stays "não entregue" until its phone confirms it.
        if (!(f.notDeliveredSaid && !delivered(f.row.status))) {
            f.row.words = statusWord(f.row.status)->words;
        }
        f.row.changedAt = recordTime(nowS());
        logEvent(receiptLine(f.row, from, f.notDeliveredSaid));
    }
    save(f);
}

}  // namespace app
