// The dispatch tick: at most one queued DOCENV row per tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "connection_watch.h"
#include "desk_condition.h"
#include "quiet_queue.h"
#include "repeating_conditions.h"
#include "server_line.h"

namespace evolution {
class TApiVaVovazo;
}

namespace app {

class Journal;
struct RowInHand;
struct SlotsAwaitingRecord;
struct HandledRow;
struct JournalEntry;

// A pending row as the journal knows rows, and its document.
struct QueuedRowKey {
    std::uint32_t record = 0;
    std::uint64_t fingerprint = 0;
    std::string pathDoc;
};

inline constexpr char kFiltroPendentes[] = " STATUS <> 'E'  ";
// The condition of an instance that is not connected (DispatchHooks::conditionChanged).
inline constexpr char kNotConnectedCondition[] = "not connected";

struct DispatchTimings {
    int waitMs = 3000;
    int waitCTeMs = 6000;
    // A queue that looks unchanged is still scanned in full this often (0: every tick).
    int fullScanEveryMs = 60000;
    // A passing failure is tried again for this long before the row is given up ("E");
    // 0: the first failure is final.
    int retryForS = 3600;
    // The pause after the first failed try; it doubles with each further one.
    int retryPauseS = 30;
    // How long the instance may stay not connected before the program ends (0: at the
    // first state request); single-message dispatch waits at most 30 s.
    int notConnectedForS = 600;
};

// What the tick asks of the dispatch part around it (DispatchService).
struct DispatchHooks {
    // Tells the user, stops the timer, ends the program; `why` goes to the log.
    std::function<void(const std::string& why)> notConnected;
    std::function<void()> showWaitingPage;  // single-message dispatch only
    // A state request that failed: ServerLine keeps track of outages.
    std::function<void(const std::exception_ptr& failure)> stateFailed;
    std::function<void()> requestQuit;
    // The pause after a row, on the thread the tick runs on (the dispatch worker).
    std::function<void(int milliseconds)> wait;
    // A row taken for sending, before anything goes out (the row in hand).
    std::function<void(std::uint32_t record, const std::string& pathDoc)> rowTaken;
    // The wall clock, in milliseconds since 1970; the system's unless a test sets its own.
    std::function<std::int64_t()> nowMs;
    // A send refused in the other API version's request schema: what asking the server's
    // version again decided (ServerLine::afterShapeRefusal). Empty: such a refusal is final,
    // like any other.
    std::function<LineAgain(const ShapeRefusal&)> lineAgain;
    // A queue hold (a refusal every row would meet) that lasted the not-connected limit:
    // tells the user `advice`,
    // stops the timer, ends the program; `why` goes to the log. Empty: notConnected.
    std::function<void(const std::string& advice, const std::string& why)> deskOutlasted;
    // The record of handled rows (app/deliveries): told of each row once it is marked, and
    // called between two rows of continuous dispatch, to follow receipts. Empty: none.
    std::function<void(const HandledRow&)> handled;
    std::function<void()> betweenRows;
    // A condition the ticks meet again and again started (true) or ended (false): a row
    // another program holds, the queue in exclusive use, the instance not connected, a
    // queue hold. Empty: only the log hears of it.
    std::function<void(const std::string& kind, bool started)> conditionChanged;
};

// The rows waiting for a retry, as the last scan of the queue found them.
struct RetrySummary {
    int rows = 0;
    std::optional<std::int64_t> nextDueS;  // wall clock, seconds since 1970
};

// How long to wait after a row: longer for electronic freight documents.
int waitAfterRow(const std::string& pathDoc, const DispatchTimings& timings);

// Closes a handled row: marks it "E" and lets go of its record lock (always, so the queue never
// jams and the business application sees it handled), waits, deletes the document only when it went
// out (a refused send must not destroy the user's file), and in single-message dispatch asks the
// program to end. A failure to mark the row propagates before anything else happens, so the row
// stays pending.
void finishRow(store::Table& queue, const std::string& pathDoc, bool sent, bool singleMessage,
               const DispatchTimings& timings, const DispatchHooks& hooks);

class Dispatcher {
public:
    // Without a journal (nullptr) a crash can double a row or leave its document, and a
    // failed send is final at once.
    Dispatcher(evolution::TApiVaVovazo& client, store::Table& queue, DispatchTimings timings,
               DispatchHooks hooks, std::shared_ptr<Journal> journal = nullptr);
    ~Dispatcher();

    // The connection check of the start and of every tick: true when it is open. While it
    // is not (a reconnect, a server restarting) nothing is shown and the next check asks
    // again; a connection down for the limit, or a state request refused for good, ends
    // through the notConnected hook.
    bool connected(bool singleMessage);

    // The connection check (connected()) comes first.
    // One tick. The queue is read only when it looks changed since a tick found nothing to
    // send, when a full scan is due (QuietQueue), or when a row's retry falls due. Rows
    // waiting for a retry, and rows another program holds, are passed over; the first other
    // pending row is sent under its record lock, only if it is still pending once the lock
    // is ours. A final send error is rethrown after the row has been finished.
    // The tick blocks while it talks to the server and waits after a row: DispatchService runs
    // it on its worker (ExchangeWorker), one tick at a time.
    void tick(bool singleMessage);

    // The queue's part of a tick: true when a pending row may go now (its lock is let go
    // again). Reads the queue only when a tick would.
    bool findPendingRow();

    RetrySummary retries() const { return retries_; }
    // The queue hold, if any: a refusal every row would meet.
    const DeskCondition& desk() const { return desk_; }

private:
    void reopenQueue();
    std::unique_ptr<RowInHand> takeRow();
    void finishLeftovers(const std::vector<QueuedRowKey>& pending);
    void recordLeftover(const JournalEntry& entry);
    std::int64_t nowMs() const;
    // True when the queue hold has lasted the limit: the program ends.
    bool deskOutlasted(bool singleMessage);
    // Tells conditionChanged when `kind` starts or ends.
    void noteCondition(const std::string& kind, bool present);

    evolution::TApiVaVovazo& client_;
    store::Table& queue_;
    DispatchTimings timings_;
    DispatchHooks hooks_;
    std::shared_ptr<Journal> journal_;
    std::shared_ptr<SlotsAwaitingRecord> awaiting_;
    QuietQueue quiet_;
    RepeatingConditions conditions_;
    ConnectionWatch connection_;
    DeskCondition desk_;
    RetrySummary retries_;
    std::set<std::string> conditionsHeld_;  // those conditionChanged was told of
};

}  // namespace app
