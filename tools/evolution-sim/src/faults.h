// Faults injected on purpose: answers the client must survive. Set at start or through the
// control route; the first fault (in the order added) that matches a request and has firings
// left is the one that fires.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace evolution_sim {

enum class FaultKind { status, notjson, delay, close, huge, wrongtype };

struct Fault {
    std::string path;    // exact, or a prefix when it ends with '*'
    std::string method;  // empty: any
    FaultKind kind = FaultKind::status;
    int status = 500;
    std::optional<std::string> body;  // status kind; absent: the server's error body
    std::string content_type = "application/json";
    int delay_ms = 3000;
    size_t size_bytes = 31457280;
    std::optional<int> times;  // absent: every time
    // The server acts on the request first (a send is stored), then the fault replaces its
    // answer: an answer that comes too late, or never whole, for a message that went out.
    bool handled = false;

    bool matches(const std::string& method_in, const std::string& raw_path,
                 const std::string& decoded_path) const;
};

// Throws std::invalid_argument with a message that names the bad member.
Fault parse_fault(const nlohmann::json& spec);

class FaultBook {
public:
    void add(Fault fault);
    void clear();
    // The fault to apply to this request, counting one firing; nothing when none applies.
    std::optional<Fault> take(const std::string& method, const std::string& raw_path,
                              const std::string& decoded_path);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace evolution_sim
