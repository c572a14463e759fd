// The dispatch tick: at most one queued DOCENV row per tick.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quiet_queue.h"

namespace evolution {
class TApiVaVovazo;
}

namespace app {

inline constexpr char kFiltroPendentes[] = " STATUS <> 'E'  ";

struct DispatchTimings {
    int waitMs = 3000;
    int waitCTeMs = 6000;
    // A queue that looks unchanged is still scanned in full this often (0: every tick).
    int fullScanEveryMs = 60000;
};

// What the tick asks of the window around it.
struct DispatchHooks {
    std::function<void()> notConnected;     // tells the user, stops the timer, ends the program
    std::function<void()> showWaitingPage;  // single-message dispatch only
    std::function<void()> requestQuit;
    std::function<void(int milliseconds)> wait;  // blocks the calling thread
};

// How long to wait after a row: longer for electronic freight documents.
int waitAfterRow(const std::string& pathDoc, const DispatchTimings& timings);

// Closes a handled row: marks it "E" and lets go of its record lock (always, so the queue never
// jams and the business application sees it handled), waits, deletes the document only when it went
// out (a failed send must not destroy the user's file), and in single-message dispatch asks the
// program to end. A failure to mark the row propagates before anything else happens, so the row
// stays pending.
void finishRow(store::Table& queue, const std::string& pathDoc, bool sent, bool singleMessage,
               const DispatchTimings& timings, const DispatchHooks& hooks);

class Dispatcher {
public:
    Dispatcher(evolution::TApiVaVovazo& client, store::Table& queue, DispatchTimings timings,
               DispatchHooks hooks);

    // One tick. The queue is read only when it looks changed since a tick found nothing to
    // send, or when a full scan is due (QuietQueue). The row is sent under its record lock,
    // and only if it is still pending once the lock is ours; a row another program holds is
    // left for a later tick. A send error is rethrown after the row has been finished.
    void tick(bool singleMessage);

    // The queue's part of a tick: true when a pending row is current. Reads the queue only
    // when it looks changed since a scan found nothing, or when a full scan is due.
    bool findPendingRow();

private:
    bool instanceIsOpen();
    void reopenQueue();

    evolution::TApiVaVovazo& client_;
    store::Table& queue_;
    DispatchTimings timings_;
    DispatchHooks hooks_;
    QuietQueue quiet_;
};

}  // namespace app
