/*
 * Turns JSON descriptions into faults and decides which one hits a request. parse_fault checks
 * every range before a Fault reaches the book, so the code that writes the answers can rely on
 * them. FaultBook keeps the faults in the order added, and its mutex guards adding, clearing and
 * taking, so two requests at once cannot both use up the last firing.
 */
#include "faults.h"

#include <stdexcept>
#include <string_view>

namespace evolution_sim {

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};

constexpr KindName kKinds[] = {
    {FaultKind::status, "status"}, {FaultKind::notjson, "notjson"},
    {FaultKind::delay, "delay"},   {FaultKind::close, "close"},
    {FaultKind::huge, "huge"},     {FaultKind::wrongtype, "wrongtype"},
};

// The shift is done in size_t because 1 << 31 does not fit a 32-bit int.
constexpr size_t kMaxHugeBytes = size_t(1) << 31;
constexpr int kMaxDelayMs = 600000;

bool path_matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') {
        return std::string_view(path).starts_with(
            std::string_view(pattern).substr(0, pattern.size() - 1));
    }
    return pattern == path;
}

// Separates absent from wrong: a missing member gives the fallback, while one that does not
// convert, such as null, throws std::invalid_argument, the type callers expect.
template <typename T>
T member_or(const nlohmann::json& spec, const char* name, T fallback) {
    if (!spec.contains(name)) return fallback;
    try {
        return spec.at(name).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument(std::string("fault member \"") + name +
                                    "\" has the wrong type");
    }
}

}  // namespace

bool Fault::matches(const std::string& method_in, const std::string& raw_path,
                    const std::string& decoded_path) const {
    if (!method.empty() && method != method_in) return false;
    // Both forms of the path are tried, so a pattern may be written as "/x/a b" or "/x/a%20b".
    return path_matches(path, decoded_path) || path_matches(path, raw_path);
}

Fault parse_fault(const nlohmann::json& spec) {
    if (!spec.is_object()) throw std::invalid_argument("a fault must be a JSON object");
    Fault f;
    f.path = member_or<std::string>(spec, "path", "");
    if (f.path.empty() || f.path.front() != '/') {
        throw std::invalid_argument("fault member \"path\" must start with \"/\"");
    }
    f.method = member_or<std::string>(spec, "method", "");
    const auto kind = member_or<std::string>(spec, "kind", "");
    bool known = false;
    for (const auto& k : kKinds) {
        if (kind == k.name) {
            f.kind = k.kind;
            known = true;
        }
    }
    // A missing kind is read as "" and ends here too, so the default kind in Fault never stands in
    // for it.
    if (!known) throw std::invalid_argument("unknown fault kind \"" + kind + "\"");
    f.status = member_or<int>(spec, "status", f.status);
    if (f.status < 100 || f.status > 599) {
        throw std::invalid_argument("fault member \"status\" must be 100 to 599");
    }
    // Set only when present, because an empty text means an empty answer and absence means the
    // server's error body.
    if (spec.contains("body")) f.body = member_or<std::string>(spec, "body", "");
    f.content_type = member_or<std::string>(spec, "contentType", f.content_type);
    f.delay_ms = member_or<int>(spec, "delayMs", f.delay_ms);
    if (f.delay_ms < 0 || f.delay_ms > kMaxDelayMs) {
        throw std::invalid_argument("fault member \"delayMs\" must be 0 to 600000");
    }
    f.handled = member_or<bool>(spec, "handled", false);
    f.size_bytes = member_or<size_t>(spec, "sizeBytes", f.size_bytes);
    // A negative size wraps to a huge value when read as size_t, so -1 fails the upper limit.
    if (f.size_bytes < 16 || f.size_bytes > kMaxHugeBytes) {
        throw std::invalid_argument("fault member \"sizeBytes\" must be 16 to 2 GiB");
    }
    // Zero is refused, since a fault is removed only when its count falls to 0 after a firing.
    if (spec.contains("times")) {
        f.times = member_or<int>(spec, "times", 0);
        if (*f.times < 1) throw std::invalid_argument("fault member \"times\" must be 1 or more");
    }
    // The text becomes a header value, where a line break would end the header early.
    for (const char c : f.content_type) {
        if (c == '\r' || c == '\n' || c == '\0') {
            throw std::invalid_argument("fault member \"contentType\" holds a line break");
        }
    }
    return f;
}

void FaultBook::add(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultBook::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& method, const std::string& raw_path,
                                     const std::string& decoded_path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->matches(method, raw_path, decoded_path)) continue;
        // Copied first, because the entry may be erased on the next line. With times at 2, the
        // first firing leaves 1 and the second removes the fault. An absent count never runs down.
        Fault fired = *it;
        if (it->times && --*it->times == 0) faults_.erase(it);
        return fired;
    }
    return std::nullopt;
}

}  // namespace evolution_sim
