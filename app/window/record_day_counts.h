// The tray's counts of the day from the delivery record itself, so that they are the same
// after a restart and a receipt that came today for a message sent yesterday is not counted
// as a message sent today. A thread of its own looks at the record's files every second and
// reads them again when they changed or the day turned; it counts there, and the GUI thread
// only takes in the finished counts.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/deliveries/day_counts.h"
#include "deliveries_feed.h"

namespace app {

// The local date, "2027-01-02", as the record's times begin.
std::string localDay();

class RecordDayCounts : public QObject {
public:
    using Arrived = std::function<void(const DayCounts&)>;

    // `arrived` runs on this object's thread with each new count; the first is read at once.
    // `day` tells the day to count (a test sets it); only `readRecord` and `changeStamp` of
    // `source` are used.
    RecordDayCounts(DeliveriesSource source, Arrived arrived,
                    std::function<std::string()> day = localDay, int everyMs = 1000);
    ~RecordDayCounts() override;
    RecordDayCounts(const RecordDayCounts&) = delete;
    RecordDayCounts& operator=(const RecordDayCounts&) = delete;

    // Ends the thread once its read in hand is done: nothing is read after this returns.
    void stop();

private:
    void run();

    DeliveriesSource source_;
    Arrived arrived_;
    std::function<std::string()> day_;
    int everyMs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace app
