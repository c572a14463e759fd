#include "event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

#include "client.h"

namespace cli {

namespace {
// How long one look at the workers may block the queue.
constexpr std::chrono::milliseconds kSlice{20};
}  // namespace

WaitOutcome waitForEvent(const std::function<bool()>& arrived, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const bool idle = evolution::waitForWorkers(std::clamp(left, decltype(left){0}, kSlice));
        // A worker queues its result before it counts itself out, so once all
        // are idle one more pass over the queue delivers whatever they left.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (arrived()) return WaitOutcome::Arrived;
        if (idle) return WaitOutcome::WorkersEnded;
        if (Clock::now() >= deadline) return WaitOutcome::TimedOut;
    }
}

}  // namespace cli
