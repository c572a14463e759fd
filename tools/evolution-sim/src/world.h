// What the simulated server knows: its instances, their keys, states and settings, and the
// messages sent through them. Not thread-safe by itself: the dispatcher holds `mutex`.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace evolution_sim {

enum class ConnState { open, connecting, close };

// The delivery steps a sent message goes through; each status query reveals one more.
inline constexpr std::string_view kDeliverySteps[] = {"SERVER_ACK", "DELIVERY_ACK", "READ"};

std::optional<ConnState> state_from_text(std::string_view text);
const char* state_text(ConnState state);

struct InstanceSettings {
    bool reject_call = false;
    std::string msg_call;
    bool groups_ignore = true;
    bool always_online = false;
    bool read_messages = false;
    bool read_status = false;
    bool sync_full_history = false;
};

struct SentMessage {
    std::string id;
    std::string remote_jid;
    std::string record_id;  // id of its status records
    int64_t timestamp = 0;
    int status_reads = 0;      // each status query shows one more delivery step
    std::string set_status;    // a status a test gave it; shown after the steps
    nlohmann::json message;    // as the send's answer showed it
    std::string message_type;  // "conversation", "documentMessage", ...
    bool pinned = false;       // a test holds it at its step: queries no longer advance it
    // The receipts as a test gave them, in the order they came (repeats included); when
    // set they are the message's receipts, whatever the queries.
    std::vector<std::string> receipts;
};

struct Instance {
    std::string name;
    std::string key;
    std::string id;
    ConnState state = ConnState::close;
    std::string created_at;
    std::string updated_at;
    InstanceSettings settings;
    int qr_count = 0;
    std::vector<SentMessage> messages;
    std::vector<std::string> chats;  // remote JIDs written to, in order

    std::string owner_number() const;  // the phone number paired with it, stable per name
};

class World {
public:
    std::mutex mutex;

    Instance* find(std::string_view name);
    Instance* find_by_key(std::string_view key);
    // Adds a new instance; an empty key gets an upper-case UUID.
    Instance& create(std::string name, std::string key, ConnState state);
    bool erase(std::string_view name);
    std::vector<Instance*> all();

private:
    std::vector<std::unique_ptr<Instance>> instances_;  // in creation order, like the server
};

}  // namespace evolution_sim
