// The deliveries window follows the record and the queue by itself: a thread of its own
// looks at both files every second, reads again the one that changed (and both every half
// minute, whatever the file times say), and computes the lines and their view there. The
// GUI thread only takes the finished view in, so a record of 100 000 rows costs it no read,
// no filter and no sort; the rows it lets go of are freed on the feed's thread too.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deliveries_lines.h"

namespace app {

struct DeliveriesSource {
    // The record's rows, oldest first; the queue's pending rows. Either may throw.
    std::function<std::vector<DeliveryRow>()> readRecord;
    std::function<std::vector<PendingRow>()> readQueue;
    // Changes whenever the record was written (the sizes and times of its files); the queue's
    // own, when given (else the record's covers both).
    std::function<std::string()> changeStamp;
    std::function<std::string()> queueStamp;
};

class DeliveriesFeed : public QObject {
public:
    using Arrived =
        std::function<void(std::shared_ptr<const DeliveriesSnapshot>, const DeliveriesView&)>;

    // `arrived` runs on this object's thread with each new snapshot and its view.
    DeliveriesFeed(DeliveriesSource source, Arrived arrived, int everyMs = 1000);
    ~DeliveriesFeed() override;
    DeliveriesFeed(const DeliveriesFeed&) = delete;
    DeliveriesFeed& operator=(const DeliveriesFeed&) = delete;

    // Following while the window is in sight; paused, nothing is read.
    void follow(bool on);
    bool following() const;
    // A new filter or sort: the view is computed again from the rows at hand.
    void setSpec(const ViewSpec& spec);
    // The queue row the dispatcher sends now (0: none).
    void setInHand(std::uint32_t record);
    // Reads now and delivers the view before returning, on the calling thread (the window's
    // first showing, and the tests).
    void readNow();
    // A snapshot the window no longer shows: freed on the feed's thread.
    void retire(std::shared_ptr<const DeliveriesSnapshot> old);
    // Ends the feed's thread once its read in hand is done: nothing is read after this
    // returns (the program ends, the tables go).
    void stop();

private:
    void run();
    // Under no lock: reads when `force` or the stamp changed; true when there is news.
    bool read(bool force);
    void deliver(bool onThisThread);

    DeliveriesSource source_;
    Arrived arrived_;
    int everyMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool on_ = false;
    bool dirty_ = false;  // spec or row in hand changed: compute again
    ViewSpec spec_;
    std::uint32_t inHand_ = 0;
    DeliveryRow inHandRow_;  // its queue row, kept once the queue no longer lists it
    // The thread's own: the rows last read.
    std::shared_ptr<const std::vector<DeliveryRow>> record_;
    std::vector<PendingRow> queue_;
    std::string error_;
    std::string stamp_;
    std::string queueStamp_;
    std::int64_t lastFullMs_ = 0;
    std::vector<std::shared_ptr<const DeliveriesSnapshot>> retired_;
    std::mutex readMutex_;  // one read at a time (the thread's, or readNow's)
    std::thread thread_;
};

}  // namespace app
