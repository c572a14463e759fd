// A fault of the desk rather than of a row: a refusal every row would meet alike (the
// settings keep the wrong server line, the server refuses the instance's key or does not
// know the instance while its state request passes). Marking rows for it would eat the
// whole queue within minutes, so the rows stay pending, as while the connection is down:
// none is taken until the next try falls due, the log says when it starts, hourly while
// it lasts and when it ends, and it ends the program once it lasts the not-connected
// limit. Anything that finds such a fault raises it; the next row that goes out ends it.
//
// A refused send (401, 403, 404) holds the queue only on evidence that it does not depend on
// the row: the instance's own look-up with its key, a request that carries no row, is
// refused the same way, or a second row meets the same refusal where one of the two is a
// text (two documents alike prove nothing: a web firewall answering 403 to document uploads,
// or a proxy that does not route sendMedia, refuses every document and no text). A row so
// refused is kept pending while the rows behind it are tried; once another row went out it
// alone is refused, in words (single-message dispatch has no other row: the look-up decides).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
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

// A send refused with a status every row might meet alike.
struct SendRefusal {
    std::uint32_t record = 0;
    bool document = false;
    long status = 0;
};

// What the instance's own look-up answered right after such a refusal.
struct RowlessAnswer {
    bool asked = false;    // false: it could not be asked (no connection, say)
    long refusedWith = 0;  // the status it was refused with; 0: it passed
};

enum class RefusalOwner {
    Instance,  // the instance's key or the instance itself: every row would meet it, the
               // queue is held
    Row,       // this row alone: it is refused, the others go on
    NotYet,    // no evidence either way: the row waits while the rows behind it are tried
};

class DeskCondition {
public:
    using Clock = RepeatingConditions::Clock;
    explicit DeskCondition(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Found now; the next row is tried again after `pause`.
    void raise(const DeskFault& fault, std::chrono::seconds pause);
    // A row went out: the fault is gone, and every row kept pending on a refusal is shown
    // to be refused for itself.
    void clear();
    // Whose the refusal is, on the evidence so far (see the top of this file). Without
    // `othersToTry` (single-message dispatch has one row) the instance's look-up decides.
    RefusalOwner weigh(const SendRefusal& refusal, const RowlessAnswer& rowless,
                       bool othersToTry = true);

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
    // Rows kept pending on a refusal, by record; `cleared`: another row went out since.
    struct Suspect {
        SendRefusal refusal;
        bool cleared = false;
    };
    std::map<std::uint32_t, Suspect> suspects_;
    std::chrono::steady_clock::time_point since_;
    std::chrono::steady_clock::time_point nextTry_;
};

}  // namespace app
