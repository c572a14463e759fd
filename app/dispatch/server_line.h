// Which line of the Evolution API server the program talks to (1.x or 2.x), so that every
// request goes out in the shapes that server takes. Each line refuses the other's bodies,
// so a wrong guess loses every message.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "api/client.h"
#include "shape_refusal.h"

namespace app {

// What asking the server once found.
struct LineAnswer {
    bool reached = false;  // false: try again before the next request
    std::string version;   // as the server wrote it; empty when unread
    evolution::TVersionOption line = evolution::TVersionOption::V1;  // what to speak
    std::string why;  // empty when the version placed the line; otherwise the reason
};

// Asks `client` for the server's version and places it. Never raises: a server that
// answers something else gets the 1.x shapes, one that cannot be reached is asked again.
LineAnswer askServerLine(evolution::TApiVaVovazo& client);

// What asking the line again after a shape refusal decided.
struct LineAgain {
    bool sendAgain = false;     // the line in use changed: send the request once more
    std::string note;           // otherwise: why the refusal stands
    bool settingHolds = false;  // the settings fix the line: every request meets the refusal
};

class ServerLine {
public:
    using Clock = std::chrono::steady_clock;
    // How long the server may be out of reach before it is asked again: it may come back
    // upgraded to the other line.
    static constexpr std::chrono::seconds kOutageBeforeAsking{60};

    // `fixed`: the line the settings name; empty: the server is asked once per run.
    explicit ServerLine(std::optional<evolution::TVersionOption> fixed,
                        std::function<Clock::time_point()> now = &Clock::now,
                        std::function<LineAnswer(evolution::TApiVaVovazo&)> ask = &askServerLine);

    // Before a request whose shape depends on the line: sets the client's VersionAPI,
    // asking the server first when its line is not known or an outage may have changed it.
    void prepare(evolution::TApiVaVovazo& client);

    // prepare(), then `exchange` (which talks to the same server): a failure that shows the
    // server out of reach is noted, any other outcome shows it reachable. Failures propagate.
    void around(evolution::TApiVaVovazo& client, const std::function<void()>& exchange);

    // After a request was refused in the other line's shapes (`refusal`): asks the
    // server's line at once, logs what it found and why it asked, and sets the client's
    // VersionAPI to it. A GET / that does not place the line leaves the line the refusal
    // shows. With the line fixed by the settings nothing is asked and nothing changes:
    // the note says what the server appears to speak and names the setting, and the
    // refusal is the desk's (settingHolds).
    LineAgain afterShapeRefusal(evolution::TApiVaVovazo& client, const ShapeRefusal& refusal);
    // The outcome of an exchange with the server that did not propagate (the connection
    // check takes its own failures in): null for an answer. Called within around(), it
    // stands for that exchange's outcome.
    void observe(const std::exception_ptr& failure);

private:
    bool mustAsk() const;
    evolution::TVersionOption inUse() const;
    // Takes in what a question found: the line, or a server out of reach.
    void take(const LineAnswer& answer);
    void unreachable();

    std::optional<evolution::TVersionOption> fixed_;
    std::function<Clock::time_point()> now_;
    std::function<LineAnswer(evolution::TApiVaVovazo&)> ask_;
    std::optional<evolution::TVersionOption> known_;
    std::optional<Clock::time_point> unreachableSince_;
    bool told_ = false;      // the log names the fixed line
    bool observed_ = false;  // the exchange under way told its outcome itself
};

}  // namespace app
