#include "deliveries.h"

#include <exception>

#include "app/log/log.h"
#include "delivery_status.h"
#include "store/path_text.h"

namespace app {
namespace {

std::string fileNameOf(const std::string& pathDoc) {
    // Either system's separator: the business application may run elsewhere.
    const std::size_t cut = pathDoc.find_last_of("/\\");
    return cut == std::string::npos ? pathDoc : pathDoc.substr(cut + 1);
}

}  // namespace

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
    if (h.messageId.empty()) {
        row.words = kRefusedWords;
        row.reason = h.reason;
    } else {
        row.status = "SERVER_ACK";  // the server took it
        row.words = statusWord(row.status)->words;
    }
    return row;
}

Deliveries::Deliveries(std::unique_ptr<DeliveryRecord> record, StatusAsk ask,
                       FollowSettings settings)
    : record_(std::move(record)), follower_(*record_, std::move(ask), std::move(settings)) {}

Deliveries::~Deliveries() = default;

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
    } catch (const std::exception& failure) {
        if (!unwritable_) {
            logEvent({"record",
                      {{"file", store::utf8Of(record_->path())},
                       {"error", failure.what()},
                       {kTextField, "handled rows wait to be written; dispatch goes on"}}});
        }
        unwritable_ = true;
        // A damaged or vanished file is opened afresh next time.
        record_->close();
        return false;
    }
    if (unwritable_) logEvent({"record", {{kTextField, "the waiting rows are written"}}});
    unwritable_ = false;
    follower_.follow(row);
    return true;
}

void Deliveries::handled(const HandledRow& handled) {
    DeliveryRow row = recordRowOf(handled);
    // Behind rows that wait, so the record keeps the order of the queue.
    if (!waiting_.empty() || !write(row, handled.recovered)) {
        waiting_.emplace_back(std::move(row), handled.recovered);
    }
}

void Deliveries::writeWaiting() {
    while (!waiting_.empty()) {
        auto& [row, recovered] = waiting_.front();
        if (!write(row, recovered)) return;
        waiting_.pop_front();
    }
}

void Deliveries::betweenRows() {
    writeWaiting();
    if (!loaded_) {
        try {
            follower_.load();
            loaded_ = true;
        } catch (const std::exception&) {
            return;  // the record is not readable now: the next call tries again
        }
    }
    follower_.step();
}

}  // namespace app
