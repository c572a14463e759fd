// A fault of the desk rather than of a row: a refusal every row would meet alike (the
// settings keep the wrong server line, the server refuses the instance's key or does not
// know the instance while its state request passes). Marking rows for it would eat the
// whole queue within minutes, so the rows stay pending, as while the connection is down:
// none is taken until the next try falls due, the log says when it starts, hourly while
// it lasts and when it ends, and it ends the program once it lasts the not-connected
// limit. Anything that finds such a fault raises it; the next row that goes out ends it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/client.h"
#include "repeating_conditions.h"

namespace app {

struct DeskFault {
    std::string cause;    // a short key for the log: "line", "key", "instance"
    std::string why;      // for the log: what happened and what to change, in support's words
    std::string advice;   // for the person at the desk: the same, in Portuguese
    std::string summary;  // for the tray's tooltip: a few Portuguese words
};

// The settings keep the `fixed` line's shapes, and the server speaks `spoken`'s; `note`
// is what the log says of it.
DeskFault fixedLineFault(evolution::TVersionOption fixed, evolution::TVersionOption spoken,
                         const std::string& note);
// A send refused with `status` (401, 403, 404) while the state request passes; `why` for
// the log.
DeskFault refusedSendFault(long status, const std::string& why);

class DeskCondition {
public:
    using Clock = RepeatingConditions::Clock;
    explicit DeskCondition(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Found now; the next row is tried again after `pause`.
    void raise(const DeskFault& fault, std::chrono::seconds pause);
    // A row went out: the fault is gone.
    void clear();

    bool held() const { return fault_.has_value(); }
    // Held, and its next try not yet due: no row is taken now.
    bool holdsRows() const;
    // Held for `limit` or longer.
    bool outlasted(std::chrono::seconds limit) const;
    // The fault held, when it is.
    const std::optional<DeskFault>& fault() const { return fault_; }
    // Why the program ends, for the log.
    std::string endReason(std::chrono::seconds limit) const;

private:
    Clock clock_;
    RepeatingConditions conditions_;
    std::optional<DeskFault> fault_;
    std::chrono::steady_clock::time_point since_;
    std::chrono::steady_clock::time_point nextTry_;
};

}  // namespace app
