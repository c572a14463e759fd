// Conditions that a tick meets again and again (a row another program keeps locked, the
// queue in exclusive use, a row waiting for its retry): a line every tick would bury the
// rows' history, so each is logged when it starts, once an hour while it lasts, and when
// it ends, with `condition=started|lasting|ended`.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/log/log_line.h"

namespace app {

class RepeatingConditions {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RepeatingConditions(
        Clock clock = [] { return std::chrono::steady_clock::now(); },
        std::chrono::seconds every = std::chrono::hours(1));

    // A round is one look at everything that can hold a condition (a whole queue scan):
    // what was not seen in it has ended.
    void beginRound();
    void endRound();
    // Seen now. `line` is what the start (and each hourly reminder) logs; the end logs
    // the line's kind and first field.
    void seen(const std::string& key, const LogEvent& line);
    // A condition looked at on its own, outside any round.
    void set(const std::string& key, bool present, const LogEvent& line);
    bool active(const std::string& key) const { return conditions_.count(key) != 0; }
    // Told of each condition that starts (true) or ends (false), by its key.
    void setListener(std::function<void(const std::string& key, bool started)> listener) {
        listener_ = std::move(listener);
    }

private:
    struct Condition {
        LogEvent line;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point logged;
    };
    void end(std::map<std::string, Condition>::iterator it);

    Clock clock_;
    std::chrono::seconds every_;
    std::map<std::string, Condition> conditions_;
    std::set<std::string> seenInRound_;
    std::function<void(const std::string& key, bool started)> listener_;
};

}  // namespace app
