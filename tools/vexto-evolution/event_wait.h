// Waiting for the event of a worker operation. The component hands a worker's
// result to this thread through the Qt event queue, and drops the result of a
// failed worker without a word, so the wait ends on whichever comes first: the
// event, every worker having finished without one, or the time limit.
#pragma once

#include <chrono>
#include <functional>

namespace cli {

enum class WaitOutcome { Arrived, WorkersEnded, TimedOut };

// Runs this thread's Qt events until `arrived()` holds, or it cannot anymore.
WaitOutcome waitForEvent(const std::function<bool()>& arrived, std::chrono::milliseconds limit);

}  // namespace cli
