// A local stand-in for an Evolution API server, speaking HTTPS on 127.0.0.1.
// Tests embed it on a thread; the evolution-sim program wraps it for the demo and the
// end-to-end tests.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace evolution_sim {

// Which server line the answers imitate: 1.8.x or 2.2.x.
enum class Dialect { v1, v2 };

// An instance that exists from the start. An empty key gets a generated one.
struct InstanceSeed {
    std::string name;
    std::string key;
    std::string state;  // "open", "connecting" or "close"
};

struct Options {
    std::string cert_file;
    std::string key_file;
    Dialect dialect = Dialect::v1;
    std::string global_key;
    std::string record_file;  // every request appended as one JSON line; empty: memory only
    std::vector<InstanceSeed> instances;
    nlohmann::json faults = nlohmann::json::array();  // objects shaped like POST /_sim/fault
    std::string picture_base;  // where profile picture URLs point; empty: this server
    // Whether sent messages are kept for /chat/findMessages. A 1.x server run without a
    // database keeps none and answers [] whatever was sent; 2.x always keeps them.
    bool message_store = true;
    // Whether receipts are kept for /chat/findStatusMessage: a server that keeps none
    // answers [] for every message.
    bool receipts = true;
    // Receives one line per answered request (method, path, status). Never given a key.
    std::function<void(std::string_view)> log;
};

class Simulator {
public:
    // Throws std::invalid_argument for a bad option (seed, fault, missing global key) and
    // std::runtime_error when the record file cannot be opened.
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port), serves on a thread and returns the port.
    // Throws std::runtime_error when the certificate does not load or the port is taken.
    int start(int port = 0);
    // Stops serving and waits for the threads; also interrupts delayed answers.
    void stop();
    int port() const;

    // Every request received so far except the control routes, oldest first, as
    // {"method","path","headers","body"} objects.
    nlohmann::ordered_json requests() const;
    void clear_requests();

    // The same changes as the control routes.
    void set_state(const std::string& name, const std::string& state);
    // The line it speaks from now on, as a server upgraded (or rolled back) in place.
    void set_dialect(Dialect dialect);
    void add_instance(const InstanceSeed& seed);
    void add_fault(const nlohmann::json& fault);
    void clear_faults();
    // Stops listening for `seconds` (connections are refused), then listens again on the
    // same port; returns at once.
    void refuse_connections(int seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "v1" or "v2"; throws std::invalid_argument otherwise.
Dialect parse_dialect(std::string_view text);
// "NAME:KEY:STATE"; the key may be empty and may hold ':'. Throws std::invalid_argument.
InstanceSeed parse_instance_seed(std::string_view text);

}  // namespace evolution_sim
