/*
 * Follows sent messages until their last status, asking about one at a time and writing what comes
 * back to the delivery record. Messages enter open_ through load() or follow(); takeDue() hands
 * out the look that is due longest, and answered() must follow with the same id before another is
 * given. step() retries failed writes, marks late messages and removes those no longer followed.
 * Each change is made in memory first and then saved, so a locked table delays the record but
 * loses no answer while the program runs.
 */
#include "receipt_follower.h"

#include <algorithm>
#include <chrono>

#include "app/log/log.h"
#include "app/texts/log_texts.h"
#include "delivery_status.h"
#include "receipt_rhythm.h"

namespace app {
namespace {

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
                   {"instance", row.instance},
                   {"from", from},
                   {"status", row.status}}};
    // Said "não entregue" before: the desk's count of late messages goes down when it arrives.
    if (late) line.fields.push_back({"late", "yes"});
    line.fields.push_back({kTextField, row.words});
    return line;
}

// The server took the message (a poll said so), and it is neither confirmed nor failed.
bool takenNotConfirmed(std::string_view status) { return status == "SERVER_ACK"; }

}  // namespace

// Falls back to the time the row was handled when the answer's time is empty or unreadable; 0 when
// neither can be read, which stillFollowed() refuses.
std::int64_t sentSecondsOf(const DeliveryRow& row) {
    const std::int64_t sent = recordSeconds(row.sentAt);
    return sent != 0 ? sent : recordSeconds(row.handledAt);
}

ReceiptFollower::ReceiptFollower(DeliveryRecord& record, FollowSettings settings,
                                 std::function<bool(const std::string&)> canAsk)
    : record_(record), settings_(std::move(settings)), canAsk_(std::move(canAsk)) {}

bool ReceiptFollower::stillFollowed(const DeliveryRow& row, std::int64_t sentS) const {
    if (row.refused() || sentS == 0) return false;
    // Another instance's message is that instance's to follow and to judge.
    if (row.instance.empty() || !canAsk_ || !canAsk_(row.instance)) return false;
    const StatusWord* s = statusWord(row.status);
    // A status word missing from the table does not end the following; a last step does, and so
    // does a rhythm with no further look for this count.
    return !(s && s->lastStep) && settings_.rhythm.nextLookS(sentS, row.looks).has_value();
}

std::int64_t ReceiptFollower::nowS() const {
    return settings_.nowS ? settings_.nowS() : systemNowS();
}

void ReceiptFollower::load() {
    const std::int64_t now = nowS();
    const std::vector<DeliveryRow> rows = record_.rows([&](const DeliveryRow& row) {
        const std::int64_t sentS = sentSecondsOf(row);
        // The age test comes first and costs no canAsk_ call; a message exactly followForS() old
        // is still taken.
        return now - sentS <= settings_.rhythm.followForS() && stillFollowed(row, sentS);
    });
    for (const DeliveryRow& row : rows) {
        follow(row);
        // follow() starts every entry as not yet said to be late. The recorded words restore that,
        // so a restart does not log the same message as undelivered again.
        for (Followed& f : open_) {
            if (f.row.messageId == row.messageId)
                f.notDeliveredSaid = row.words == kNotDeliveredWords;
        }
    }
}

void ReceiptFollower::follow(const DeliveryRow& row) {
    const std::int64_t sentS = sentSecondsOf(row);
    if (!stillFollowed(row, sentS)) return;
    // A message already in the list keeps its entry, with its look count and any unsaved change.
    const bool known = std::any_of(open_.begin(), open_.end(), [&](const Followed& f) {
        return f.row.messageId == row.messageId;
    });
    if (known) return;
    open_.push_back({row, sentS, false, false});
}

void ReceiptFollower::save(Followed& f) {
    try {
        // A line no longer in the record (retention, a PACK) leaves nothing to write.
        record_.update(f.row);
        f.unsaved = false;
        if (unwritable_) logEvent({"record", {{kTextField, texto::kRegistroAceitaDeNovo}}});
        unwritable_ = false;
    } catch (const std::exception& failure) {
        f.unsaved = true;
        // Closing makes the next call open the table afresh. unwritable_ keeps the log to one line
        // per spell of failures, until a write succeeds.
        record_.close();
        if (!unwritable_) {
            logEvent(
                {"record", {{"error", failure.what()}, {kTextField, texto::kConfirmacaoAguarda}}});
        }
        unwritable_ = true;
    }
}

void ReceiptFollower::saveWaiting() {
    for (Followed& f : open_) {
        if (f.unsaved) save(f);
        // One failure ends the round, so a locked table is not tried again for each waiting
        // message.
        if (unwritable_) return;  // the next step tries again
    }
}

// Time alone says it once the server has shown it knows the message: no request is needed.
void ReceiptFollower::markNotDelivered(std::int64_t now) {
    for (Followed& f : open_) {
        if (f.notDeliveredSaid || !takenNotConfirmed(f.row.status)) continue;
        if (now - f.sentS < settings_.notDeliveredAfterS) continue;
        f.notDeliveredSaid = true;
        // Only the words change. The status stays SERVER_ACK, so a later DELIVERY_ACK still moves
        // it forward.
        f.row.words = kNotDeliveredWords;
        f.row.changedAt = recordTime(now);
        logEvent({"undelivered",
                  {{"record", std::to_string(f.row.docenvRecord)},
                   {"number", f.row.sent},
                   {"id", f.row.messageId},
                   {"instance", f.row.instance},
                   {"status", f.row.status},
                   {"after_s", std::to_string(settings_.notDeliveredAfterS)},
                   {kTextField, texto::kSemConfirmacaoDeEntrega}}});
        save(f);
    }
}

void ReceiptFollower::step() {
    const std::int64_t now = nowS();
    // Marking comes before the removal below, so a message whose following ends in this very step
    // can still be marked late.
    saveWaiting();
    markNotDelivered(now);
    // Looks that are spent, or older than the follow, end here.
    std::erase_if(open_, [&](const Followed& f) {
        // An unsaved entry stays until its write succeeds, and the awaited one stays so that
        // answered() can find it. With nothing awaited the empty string matches no entry, since
        // follow() refuses rows without an id.
        return !f.unsaved && f.row.messageId != awaited_.value_or("") &&
               (!stillFollowed(f.row, f.sentS) || now - f.sentS > settings_.rhythm.followForS());
    });
}

std::optional<DueLook> ReceiptFollower::takeDue() {
    if (awaited_) return std::nullopt;
    const std::int64_t now = nowS();
    auto due = open_.end();
    std::int64_t dueAt = 0;
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        const std::optional<std::int64_t> at = settings_.rhythm.nextLookS(it->sentS, it->row.looks);
        if (!at || *at > now) continue;
        // The earliest due time wins: of looks due at 90 and 100, at time 120 the one at 90 goes
        // first. On a tie the entry listed first is kept.
        if (due == open_.end() || *at < dueAt) {
            due = it;
            dueAt = *at;
        }
    }
    if (due == open_.end()) return std::nullopt;
    awaited_ = due->row.messageId;
    return DueLook{due->row.messageId, due->row.instance};
}

void ReceiptFollower::answered(const std::string& messageId, const StatusAnswer& answer) {
    // Cleared before the search, so an answer for a message no longer listed still frees the next
    // look.
    if (awaited_ == messageId) awaited_.reset();
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const Followed& f) { return f.row.messageId == messageId; });
    if (it == open_.end()) return;
    Followed& f = *it;
    // A failed request counts as a look too, and both ways out below save the count.
    f.row.looks += 1;
    if (!answer.error.empty()) {
        // failing_ is shared by all messages, so a run of failed requests logs only its first.
        if (!failing_) {
            logEvent({"receipt",
                      {{"id", messageId},
                       {"instance", f.row.instance},
                       {"error", answer.error},
                       {kTextField, texto::kConsultaFalhouDeNovo}}});
        }
        failing_ = true;
        save(f);
        return;
    }
    failing_ = false;
    if (answer.status.empty()) {
        ++emptyAnswers_;
        if (noReceipts() && !noReceiptsSaid_) {
            noReceiptsSaid_ = true;
            logEvent({"receipts",
                      {{"instance", f.row.instance},
                       {"kept", "none"},  // what the tray tells the person at the computer
                       {"answers", std::to_string(emptyAnswers_)},
                       {kTextField, texto::kServidorSemConfirmacoes}}});
        }
    } else {
        anyReceipt_ = true;
    }
    // With READ (4) recorded, a late DELIVERY_ACK (3) changes nothing but the look count.
    if (movesForward(f.row.status, answer.status)) {
        const std::string from = f.row.status;
        const std::string at = recordTime(nowS());
        f.row.status = answer.status;
        // Said once: a message that is late stays "não entregue" until its phone confirms it.
        if (!(f.notDeliveredSaid && !delivered(f.row.status))) {
            f.row.words = statusWord(f.row.status)->words;
        }
        // A message first seen as READ gets the same time for delivery and reading; a time already
        // set is kept.
        if (delivered(f.row.status) && f.row.deliveredAt.empty()) f.row.deliveredAt = at;
        // Never null here, as movesForward() lets only known words through.
        const StatusWord* s = statusWord(f.row.status);
        if (s->lastStep && f.row.readAt.empty()) f.row.readAt = at;
        f.row.changedAt = at;
        logEvent(receiptLine(f.row, from, f.notDeliveredSaid));
    }
    save(f);
}

}  // namespace app
