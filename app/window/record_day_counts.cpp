#include "record_day_counts.h"

#include <QDate>
#include <QMetaObject>
#include <chrono>
#include <exception>

namespace app {

std::string localDay() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

RecordDayCounts::RecordDayCounts(DeliveriesSource source, Arrived arrived,
                                 std::function<std::string()> day, int everyMs)
    : source_(std::move(source)),
      arrived_(std::move(arrived)),
      day_(std::move(day)),
      everyMs_(everyMs) {
    thread_ = std::thread([this] { run(); });
}

RecordDayCounts::~RecordDayCounts() { stop(); }

void RecordDayCounts::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RecordDayCounts::run() {
    std::string stamp;
    std::string counted;  // the day of the counts last delivered
    bool read = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        const std::string now = source_.changeStamp ? source_.changeStamp() : std::string();
        const std::string day = day_();
        // A record that could not be read is tried again on the next look; the counts
        // last delivered stay in sight meanwhile.
        if (!read || now.empty() || now != stamp || day != counted) {
            try {
                const DayCounts counts = countsOf(source_.readRecord(), day);
                stamp = now;
                counted = day;
                read = true;
                QMetaObject::invokeMethod(
                    this, [this, counts] { arrived_(counts); }, Qt::QueuedConnection);
            } catch (const std::exception&) {
                read = false;
            }
        }
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(everyMs_), [this] { return stop_; });
    }
}

}  // namespace app
