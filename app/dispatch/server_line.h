// Which API version of the Evolution API server the program speaks (1.x or 2.x), so that
// every request follows the request schema that server validates against. Each version
// refuses the other's bodies, so a wrong guess loses every message.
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
    std::string why;  // empty when the version text placed it; otherwise the reason
};

// Asks `client` for the server's version and places it. Never raises: a server that
// answers something else gets the 1.x schema, one that cannot be reached is asked again.
LineAnswer askServerLine(evolution::TApiVaVovazo& client);

// What asking the API version again after a schema refusal decided.
struct LineAgain {
    bool sendAgain = false;     // the version in use changed: send the request once more
    std::string note;           // otherwise: why the refusal stands
    bool settingHolds = false;  // the settings fix the version: every request is refused
};

class ServerLine {
public:
    using Clock = std::chrono::steady_clock;
    // How long the server may be out of reach before it is asked again: it may come back
    // upgraded to the other API version.
    static constexpr std::chrono::seconds kOutageBeforeAsking{60};

    // `fixed`: the API version the settings name; empty: the server is asked once per run.
    explicit ServerLine(std::optional<evolution::TVersionOption> fixed,
                        std::function<Clock::time_point()> now = &Clock::now,
                        std::function<LineAnswer(evolution::TApiVaVovazo&)> ask = &askServerLine);

    // Before a request whose schema depends on the API version: sets the client's
    // VersionAPI, asking the server first when its version is not known or an outage may
    // have changed it.
    void prepare(evolution::TApiVaVovazo& client);

    // prepare(), then `exchange` (which talks to the same server): a failure that shows the
    // server out of reach is noted, any other outcome shows it reachable. Failures propagate.
    void around(evolution::TApiVaVovazo& client, const std::function<void()>& exchange);

    // After a request was refused in the other API version's schema (`refusal`): asks the
    // server's version at once, logs what it found and why it asked, and sets the client's
    // VersionAPI to it. A GET / that does not place the version leaves the one the refusal
    // shows. With the version fixed by the settings nothing is asked and nothing changes:
    // the note says what the server appears to speak and names the setting, and the
    // refusal holds the queue (settingHolds).
    LineAgain afterShapeRefusal(evolution::TApiVaVovazo& client, const ShapeRefusal& refusal);
    // The outcome of an exchange with the server that did not propagate (the connection
    // check takes its own failures in): null for an answer. Called within around(), it
    // stands for that exchange's outcome.
    void observe(const std::exception_ptr& failure);

private:
    bool mustAsk() const;
    evolution::TVersionOption inUse() const;
    // Takes in what a question found: the version, or a server out of reach.
    void take(const LineAnswer& answer);
    void unreachable();

    std::optional<evolution::TVersionOption> fixed_;
    std::function<Clock::time_point()> now_;
    std::function<LineAnswer(evolution::TApiVaVovazo&)> ask_;
    std::optional<evolution::TVersionOption> known_;
    std::optional<Clock::time_point> unreachableSince_;
    bool told_ = false;      // the log names the fixed version
    bool observed_ = false;  // the exchange under way told its outcome itself
};

}  // namespace app
