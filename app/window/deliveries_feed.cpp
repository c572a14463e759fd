#include "deliveries_feed.h"

#include <QMetaObject>
#include <chrono>

namespace app {
namespace {

constexpr std::int64_t kReadAnywayMs = 30000;

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DeliveriesFeed::DeliveriesFeed(DeliveriesSource source, Arrived arrived, int everyMs)
    : source_(std::move(source)), arrived_(std::move(arrived)), everyMs_(everyMs) {
    thread_ = std::thread([this] { run(); });
}

DeliveriesFeed::~DeliveriesFeed() { stop(); }

void DeliveriesFeed::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DeliveriesFeed::follow(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        on_ = on;
    }
    wake_.notify_all();
}

bool DeliveriesFeed::following() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_;
}

void DeliveriesFeed::setSpec(const ViewSpec& spec) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spec == spec_) return;
        spec_ = spec;
        dirty_ = true;
    }
    wake_.notify_all();
}

void DeliveriesFeed::setInHand(std::uint32_t record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record == inHand_) return;
        inHand_ = record;
        inHandRow_ = {};
        dirty_ = true;
    }
    wake_.notify_all();
}

void DeliveriesFeed::retire(std::shared_ptr<const DeliveriesSnapshot> old) {
    if (!old) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        retired_.push_back(std::move(old));
    }
    wake_.notify_all();
}

bool DeliveriesFeed::read(bool force) {
    const std::string recordStamp = source_.changeStamp ? source_.changeStamp() : std::string();
    const std::string queueStamp = source_.queueStamp ? source_.queueStamp() : recordStamp;
    const std::int64_t now = steadyMs();
    const bool anyway = force || now - lastFullMs_ >= kReadAnywayMs;
    // Each file read again only when it changed: a row handled writes both, a receipt the
    // record alone, the business application's append the queue alone.
    const bool recordDue = anyway || recordStamp.empty() || recordStamp != stamp_;
    const bool queueDue = anyway || queueStamp.empty() || queueStamp != queueStamp_;
    if (!recordDue && !queueDue) return false;
    std::string error;
    std::shared_ptr<const std::vector<DeliveryRow>> record;
    std::vector<PendingRow> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record = record_;
        queue = queue_;
    }
    if (recordDue) {
        try {
            record = std::make_shared<const std::vector<DeliveryRow>>(source_.readRecord());
        } catch (const std::exception& failure) {
            error = failure.what();  // what was read last stays in sight
        }
    }
    if (queueDue && source_.readQueue) {
        try {
            queue = source_.readQueue();
        } catch (const std::exception& failure) {
            if (error.empty()) error = failure.what();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    record_ = std::move(record);
    queue_ = std::move(queue);
    error_ = std::move(error);
    stamp_ = recordStamp;
    queueStamp_ = queueStamp;
    if (anyway) lastFullMs_ = now;
    return true;
}

void DeliveriesFeed::deliver(bool onThisThread) {
    std::shared_ptr<DeliveriesSnapshot> snapshot;
    ViewSpec spec;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dirty_ = false;
        for (const PendingRow& pending : queue_) {
            if (inHand_ != 0 && pending.record == inHand_) inHandRow_ = queuedRow(pending);
        }
        snapshot = buildSnapshot(record_, queue_, inHand_,
                                 inHandRow_.docenvRecord == inHand_ ? &inHandRow_ : nullptr);
        snapshot->error = error_;
        spec = spec_;
    }
    const DeliveriesView view = computeView(*snapshot, spec);
    std::shared_ptr<const DeliveriesSnapshot> done = std::move(snapshot);
    if (onThisThread) {
        arrived_(done, view);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, done, view] { arrived_(done, view); }, Qt::QueuedConnection);
}

void DeliveriesFeed::readNow() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
    }
    std::lock_guard<std::mutex> reading(readMutex_);
    read(true);
    deliver(true);
}

void DeliveriesFeed::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(everyMs_),
                       [this] { return stop_ || (on_ && dirty_) || !retired_.empty(); });
        if (stop_) return;
        // Freed here, not on the GUI thread: 100 000 rows take a while to let go of.
        std::vector<std::shared_ptr<const DeliveriesSnapshot>> retired = std::move(retired_);
        retired_.clear();
        const bool on = on_;
        const bool dirty = dirty_;
        lock.unlock();
        retired.clear();
        if (on) {
            std::lock_guard<std::mutex> reading(readMutex_);
            if (read(false) || dirty) deliver(false);
        }
        lock.lock();
    }
}

}  // namespace app
