/*
 * Tracks active conditions by key in a map, so that repeated sightings become few log lines and
 * listener calls. Within a round, seen gathers keys in a set and endRound ends the mapped
 * conditions missing from it; set acts on one key at once.
 */
#include "repeating_conditions.h"

#include "app/log/log.h"

namespace app {
namespace {

LogEvent withCondition(LogEvent line, const char* condition) {
    line.fields.push_back({"condition", condition});
    return line;
}

}  // namespace

RepeatingConditions::RepeatingConditions(Clock clock, std::chrono::seconds every)
    : clock_(std::move(clock)), every_(every) {}

void RepeatingConditions::beginRound() { seenInRound_.clear(); }

void RepeatingConditions::endRound() {
    for (auto it = conditions_.begin(); it != conditions_.end();) {
        // Taken first, because end erases the entry `it` points to; a map's other iterators stay
        // valid.
        const auto next = std::next(it);
        if (seenInRound_.count(it->first) == 0) end(it);
        it = next;
    }
    seenInRound_.clear();
}

void RepeatingConditions::seen(const std::string& key, const LogEvent& line) {
    seenInRound_.insert(key);
    const auto now = clock_();
    auto it = conditions_.find(key);
    if (it == conditions_.end()) {
        conditions_.emplace(key, Condition{line, now, now});
        logEvent(withCondition(line, "started"));
        if (listener_) listener_(key, true);
        return;
    }
    it->second.line = line;
    // Counted from the last logged line, not the last sighting: with an hour, a line at 0 s keeps
    // sightings up to 3599 s silent.
    if (now - it->second.logged < every_) return;
    it->second.logged = now;
    logEvent(withCondition(line, "lasting"));
}

void RepeatingConditions::set(const std::string& key, bool present, const LogEvent& line) {
    if (present) {
        seen(key, line);
        return;
    }
    seenInRound_.erase(key);
    const auto it = conditions_.find(key);
    if (it != conditions_.end()) end(it);
}

void RepeatingConditions::end(std::map<std::string, Condition>::iterator it) {
    const Condition& c = it->second;
    LogEvent line{c.line.kind, {}};
    if (!c.line.fields.empty()) line.fields.push_back(c.line.fields.front());
    const auto lasted = std::chrono::duration_cast<std::chrono::seconds>(clock_() - c.started);
    line.fields.push_back({"lasted", std::to_string(lasted.count()) + "s"});
    logEvent(withCondition(line, "ended"));
    // Copied before the erase destroys it. The listener is called last, so active(key) is already
    // false when it hears of the end.
    const std::string key = it->first;
    conditions_.erase(it);
    if (listener_) listener_(key, false);
}

}  // namespace app
