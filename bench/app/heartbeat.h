// The worst lateness of a timer that should fire every `intervalMs` on the thread that made
// it: how long that thread's event loop was held.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <string>

#include "report.h"

namespace bench {

class Heartbeat {
public:
    explicit Heartbeat(int intervalMs) : intervalNs_(intervalMs * 1000000LL) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worstNs_ = std::max(worstNs_, now - last_ - intervalNs_);
            last_ = now;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    double worstMs() const { return static_cast<double>(worstNs_) / 1e6; }

private:
    qint64 intervalNs_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worstNs_ = 0;
};

inline constexpr double kStallGoalMs = 100;

inline std::string millis(double value) { return fixed(value, 1) + " ms"; }

// The summary row of a stall: ours against `reference`, named `referenceName`, both in ms.
inline void reportStall(const char* command, const std::string& benchmark, double ours,
                        const std::string& referenceName, double reference,
                        const std::string& ratioOf) {
    Row row;
    row.command = command;
    row.benchmark = benchmark;
    row.ours = millis(ours);
    row.reference = referenceName + " " + millis(reference);
    // How much of the reference's stall is left.
    row.ratio = ours / reference;
    row.ratioOf = ratioOf;
    row.target = "<= " + fixed(kStallGoalMs, 0) + " ms";
    row.met = ours <= kStallGoalMs;
    report(row);
}

}  // namespace bench
