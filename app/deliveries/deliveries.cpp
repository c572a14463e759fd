#include "deliveries.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <exception>
#include <utility>

#include "app/log/log.h"
#include "app/texts/log_texts.h"
#include "delivery_status.h"
#include "store/path_text.h"

namespace app {
namespace {

constexpr std::int64_t kCleanEveryS = 86400;
constexpr int kDropsPerCall = 50;

std::string fileNameOf(const std::string& pathDoc) {
    // Either system's separator: the business application may run elsewhere.
    const std::size_t cut = pathDoc.find_last_of("/\\");
    return cut == std::string::npos ? pathDoc : pathDoc.substr(cut + 1);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string fileSha256Hex(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

DeliveryRow recordRowOf(const HandledRow& h) {
    DeliveryRow row;
    row.docenvRecord = h.docenvRecord;
    row.given = h.whatsapp;
    row.sent = h.number;
    row.document = !h.pathDoc.empty();
    row.content = row.document ? fileNameOf(h.pathDoc) : h.msgdoc;
    row.handledAt = recordTime(h.handledS);
    row.changedAt = row.handledAt;
    row.messageId = h.messageId;
    row.instance = h.instance;
    row.jid = h.jid;
    if (h.sentS != 0) row.sentAt = recordTime(h.sentS);
    if (row.document) row.caption = h.msgdoc;
    row.textSha = sha256Hex(h.msgdoc);
    row.docSha = h.docSha;
    row.origin = h.origin;
    if (h.messageId.empty()) {
        row.words = kRefusedWords;
        row.reason = h.reason;
    } else {
        // The send's answer says PENDING: the server's own receipts say more.
        row.status = "PENDING";
        row.words = statusWord("SERVER_ACK")->words;
    }
    return row;
}

Deliveries::Deliveries(std::unique_ptr<DeliveryRecord> record, StatusPolls polls,
                       FollowSettings settings, int keepDays, std::unique_ptr<ReceiptPoller> poller)
    : record_(std::move(record)),
      polls_(std::move(polls)),
      follower_(*record_, settings,
                [this](const std::string& instance) {
                    // A key the run has stays; one it lacks may come (an instance created).
                    if (askable_.count(instance) != 0) return true;
                    const bool can = polls_ && static_cast<bool>(polls_(instance));
                    if (can) askable_.insert(instance);
                    return can;
                }),
      poller_(std::move(poller)),
      keepDays_(keepDays),
      nowS_(settings.nowS) {}

Deliveries::~Deliveries() = default;

std::int64_t Deliveries::nowS() const {
    return nowS_ ? nowS_() : QDateTime::currentSecsSinceEpoch();
}

bool Deliveries::write(DeliveryRow& row, bool recovered) {
    try {
        if (recovered) {
            // Looked up only after a stop, so a row is never written twice.
            const auto same = record_->rows([&](const DeliveryRow& r) {
                return r.docenvRecord == row.docenvRecord && r.messageId == row.messageId;
            });
            if (!same.empty()) return true;
        }
        row.recNo = record_->append(row);
    } catch (const ForeignRecordError& foreign) {
        logEvent({"record",
                  {{"file", store::utf8Of(record_->path())},
                   {"foreign", "yes"},  // what the tray tells the person at the computer
                   {"error", foreign.what()},
                   {kTextField, texto::kRegistroAlheio}}});
        off_ = true;
        record_->close();
        return false;
    } catch (const std::exception& failure) {
        if (!unwritable_) {
            logEvent({"record",
                      {{"file", store::utf8Of(record_->path())},
                       {"error", failure.what()},
                       {kTextField, texto::kRegistrosAguardamGravacao}}});
        }
        unwritable_ = true;
        // A damaged or vanished file is opened afresh next time.
        record_->close();
        return false;
    }
    if (unwritable_) logEvent({"record", {{kTextField, texto::kRegistrosGravados}}});
    unwritable_ = false;
    follower_.follow(row);
    return true;
}

void Deliveries::handled(const HandledRow& handled) {
    if (off_) {
        if (handled.recorded) handled.recorded();
        return;
    }
    DeliveryRow row = recordRowOf(handled);
    // Behind rows that wait, so the record keeps the order of the queue.
    if (!waiting_.empty() || !write(row, handled.recovered)) {
        if (off_) {
            if (handled.recorded) handled.recorded();
            return;
        }
        waiting_.push_back({std::move(row), handled.recovered, handled.recorded});
        if (waiting_.size() > kMostHeldSlots) {
            // The journal has few slots and the queue must go on: the oldest line waits
            // without one.
            Waiting& oldest = waiting_[waiting_.size() - kMostHeldSlots - 1];
            if (oldest.recorded) {
                if (!slotsLetGoSaid_) {
                    logEvent({"record",
                              {{"record", std::to_string(oldest.row.docenvRecord)},
                               {kTextField, texto::kRegistroParado}}});
                }
                slotsLetGoSaid_ = true;
                std::exchange(oldest.recorded, {})();
            }
        }
        return;
    }
    if (handled.recorded) handled.recorded();
}

bool Deliveries::updateLinks(DeliveryRow row) {
    if (off_) return false;
    try {
        return record_->updateLinks(row);
    } catch (const std::exception&) {
        record_->close();
        return false;
    }
}

void Deliveries::finish() {
    writeWaiting();
    if (!hadMoments_ && !off_) {
        // Bounded: the run ends a few seconds after its row at most.
        const auto until = std::chrono::steady_clock::now() + kFollowAtTheEnd;
        dropOldRows();
        if (loadFollower()) {
            for (int polls = 0; polls < kPollsAtTheEnd; ++polls) {
                follower_.step();
                if (!startPoll()) break;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                if (left.count() <= 0 || !poller_->waitForAnswer(left)) break;
                takeAnswer();
            }
            follower_.step();
        }
    }
    if (waiting_.empty()) return;
    std::string records;
    for (const Waiting& w : waiting_) {
        records += (records.empty() ? "" : ",") + std::to_string(w.row.docenvRecord);
    }
    logEvent({"record",
              {{"file", store::utf8Of(record_->path())},
               {"records", records},
               {kTextField, texto::kRegistroNoFim}}});
}

void Deliveries::writeWaiting() {
    while (!waiting_.empty()) {
        Waiting& w = waiting_.front();
        if (!write(w.row, w.recovered)) {
            if (!off_) return;
            // Off for the run: nothing more waits for it.
            for (Waiting& left : waiting_) {
                if (left.recorded) left.recorded();
            }
            waiting_.clear();
            return;
        }
        if (w.recorded) w.recorded();
        waiting_.pop_front();
    }
}

// Once a day the record is looked through; the rows found old then leave it a few at each
// moment between rows, each under its own record lock, so the business application is never
// held out of the table for more than one row's write.
void Deliveries::dropOldRows() {
    if (keepDays_ <= 0) return;
    const std::int64_t now = nowS();
    if (oldRows_.empty() && now >= nextCleanS_) {
        nextCleanS_ = now + kCleanEveryS;
        const std::int64_t oldest = now - std::int64_t{keepDays_} * 86400;
        try {
            for (DeliveryRow& row : record_->rows([oldest](const DeliveryRow& r) {
                     const std::int64_t at = recordSeconds(r.handledAt);
                     return at != 0 && at < oldest;
                 })) {
                oldRows_.push_back(std::move(row));
            }
        } catch (const std::exception&) {
            return;  // looked through again tomorrow
        }
        if (!oldRows_.empty()) {
            logEvent({"record",
                      {{"rows", std::to_string(oldRows_.size())},
                       {kTextField,
                        texto::kLinhasComMaisDe + std::to_string(keepDays_) + texto::kDiasSaem}}});
        }
    }
    for (int n = 0; n < kDropsPerCall && !oldRows_.empty(); ++n) {
        try {
            record_->drop(oldRows_.back());
        } catch (const std::exception&) {
            return;  // held by someone: the next call tries again
        }
        oldRows_.pop_back();
    }
}

bool Deliveries::loadFollower() {
    if (loaded_) return true;
    try {
        follower_.load();
        loaded_ = true;
    } catch (const std::exception&) {
        record_->close();
        return false;  // the record is not readable now: the next call tries again
    }
    return true;
}

void Deliveries::takeAnswer() {
    if (auto answer = poller_->take()) follower_.answered(answer->first, answer->second);
}

// The next look due, on its instance with that instance's key.
bool Deliveries::startPoll() {
    const std::optional<DueLook> due = follower_.takeDue();
    if (!due) return false;
    StatusPoll poll = polls_ ? polls_(due->instance) : StatusPoll{};
    if (!poll || !poller_->start(due->messageId, std::move(poll))) {
        follower_.answered(due->messageId, {{}, texto::kSemConsultaDaInstancia + due->instance});
        return false;
    }
    return true;
}

void Deliveries::betweenRows() {
    hadMoments_ = true;
    writeWaiting();
    if (off_) return;
    dropOldRows();
    if (!loadFollower()) return;
    takeAnswer();
    follower_.step();
    startPoll();
}

}  // namespace app
