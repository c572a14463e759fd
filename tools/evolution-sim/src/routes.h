// The server's routes as data: method, path, dialects, who may call, what a success looks
// like, the body members the client must send, and the code that answers.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "evolution_sim/simulator.h"
#include "reply.h"
#include "text_codec.h"
#include "validation.h"
#include "world.h"

namespace evolution_sim {

// Who may call a route.
enum class Access {
    anyone,     // no key looked at
    global,     // the global key only
    instance,   // the named instance must exist (404 first); then the global key or its own
    inventory,  // the global key, or an instance key that then sees only its instance
};

// The JSON type of a success answer, so a "wrongtype" fault can answer the other one.
enum class Shape { object, array };

inline constexpr unsigned kV1 = 1;
inline constexpr unsigned kV2 = 2;
inline constexpr unsigned kBoth = kV1 | kV2;

struct Context {
    World& world;
    Dialect dialect;
    std::string server_url;    // https://127.0.0.1:port
    std::string picture_base;  // where picture URLs point
    const std::string& global_key;
    const std::string& apikey;  // as the request sent it
    const Target& target;
    std::string name;              // the decoded instance name of a named route
    Instance* instance = nullptr;  // set for Access::instance
    const nlohmann::json& body;    // parsed body; an empty object when there was none
    bool message_store = true;     // sent messages are kept for /chat/findMessages
    bool receipts = true;          // receipts are kept for /chat/findStatusMessage

    bool v1() const { return dialect == Dialect::v1; }
    std::string picture_url(std::string_view number) const;
};

struct Route {
    std::string_view method;
    std::string_view path;  // ends with '/' for a named route: the instance name follows
    unsigned dialects;
    Access access;
    int status;             // of a success
    Shape shape;            // of a success
    bool needs_connection;  // 500 "Connection Closed" unless the instance is open
    Schema v1_body;
    Schema v2_body;
    Reply (*answer)(Context&);

    bool named() const { return path.size() > 1 && path.back() == '/'; }
};

std::span<const Route> instance_routes();
std::span<const Route> message_routes();
std::span<const Route> chat_routes();
std::span<const Route> group_routes();

// A member's text when it is a string; otherwise the fallback.
std::string string_member(const nlohmann::json& object, const char* name,
                          const char* fallback = "");

// Shared by the routes that take a phone number.
std::string digits_of(std::string_view text);
std::string user_jid(std::string_view number);  // number + "@s.whatsapp.net"
// The simulator's rule for who is on WhatsApp: 10 to 15 digits.
bool number_exists(std::string_view number);

}  // namespace evolution_sim
