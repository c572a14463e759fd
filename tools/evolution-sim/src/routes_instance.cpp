// The server's own routes: version, instance lifecycle, settings and the instance list.
#include <algorithm>
#include <string>

#include "directory.h"
#include "ids.h"
#include "pictures.h"
#include "routes.h"

namespace evolution_sim {

namespace {

// Reported by the 1.x creation answer and by both instance lists, whatever integration the client
// named at creation.
constexpr const char* kIntegration = "WHATSAPP-BAILEYS";
// The values a 2.x creation accepts; the match is exact, including case.
constexpr const char* kIntegrations[] = {"WHATSAPP-BAILEYS", "WHATSAPP-BUSINESS", "EVOLUTION"};

Json success(const char* message) {
    return Json{{"status", "SUCCESS"}, {"error", false}, {"response", {{"message", message}}}};
}

Json connection_state(const Instance& i) {
    return Json{{"instance", {{"instanceName", i.name}, {"state", state_text(i.state)}}}};
}

// Each call makes a fresh code, as the server does while it waits for a phone to pair.
Json qr_code(Instance& i) {
    // The raised count goes into the picture's seed, so two calls for one instance draw from
    // different texts. It is also reported as "count".
    ++i.qr_count;
    const std::string png = qr_like_png(i.name + '#' + std::to_string(i.qr_count));
    // The code is random and independent of the picture, which is drawn from the name and count
    // only.
    return Json{{"pairingCode", nullptr},
                {"code", "2@" + base64_encode(random_hex(48, false)).substr(0, 60)},
                {"base64", "data:image/png;base64," + base64_encode(png)},
                {"count", i.qr_count}};
}

// The settings members by their names in one server line: snake_case in 1.x, camelCase in 2.x.
struct SettingsNames {
    const char* reject_call;
    const char* msg_call;
    const char* groups_ignore;
    const char* always_online;
    const char* read_messages;
    const char* read_status;
    const char* sync_full_history;
};
// Filled by position, so both constants must keep the order of the struct's fields; a swap would
// silently send one setting under another's name.
constexpr SettingsNames kSnakeNames{"reject_call",      "msg_call",      "groups_ignore",
                                    "always_online",    "read_messages", "read_status",
                                    "sync_full_history"};
constexpr SettingsNames kCamelNames{"rejectCall",   "msgCall",    "groupsIgnore",   "alwaysOnline",
                                    "readMessages", "readStatus", "syncFullHistory"};

// Only a real JSON boolean is taken: the string "true" or the number 1 gives the fallback.
bool flag(const nlohmann::json& body, const char* name, bool fallback) {
    const auto it = body.find(name);
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Updates in place: the current value is the fallback for each flag, so members the body leaves
// out keep what they had.
void read_settings(const nlohmann::json& body, const SettingsNames& n, InstanceSettings& s) {
    s.reject_call = flag(body, n.reject_call, s.reject_call);
    // Tested for presence because an empty text is a valid value that clears the message. A member
    // that is present but not a string clears it as well.
    if (body.contains(n.msg_call)) s.msg_call = string_member(body, n.msg_call);
    s.groups_ignore = flag(body, n.groups_ignore, s.groups_ignore);
    s.always_online = flag(body, n.always_online, s.always_online);
    s.read_messages = flag(body, n.read_messages, s.read_messages);
    s.read_status = flag(body, n.read_status, s.read_status);
    s.sync_full_history = flag(body, n.sync_full_history, s.sync_full_history);
}

Json settings_json(const InstanceSettings& s, const SettingsNames& n) {
    return Json{{n.reject_call, s.reject_call},
                {n.msg_call, s.msg_call},
                {n.groups_ignore, s.groups_ignore},
                {n.always_online, s.always_online},
                {n.read_messages, s.read_messages},
                {n.read_status, s.read_status},
                {n.sync_full_history, s.sync_full_history}};
}

// Picks the names for the request's dialect. The result refers to a constant, so it may be kept by
// reference.
const SettingsNames& settings_names(const Context& c) { return c.v1() ? kSnakeNames : kCamelNames; }

// Needs both the URL and the typebot name; without either one the creation answer shows an empty
// object. The optional members fall back to an expiry of 0 and a delay of 1000.
Json typebot_v1(const nlohmann::json& body) {
    if (string_member(body, "typebot_url").empty() || string_member(body, "typebot").empty())
        return Json::object();
    return Json{{"enabled", true},
                {"url", string_member(body, "typebot_url")},
                {"typebot", string_member(body, "typebot")},
                {"expire", body.value("typebot_expire", 0)},
                {"keyword_finish", string_member(body, "typebot_keyword_finish")},
                {"delay_message", body.value("typebot_delay_message", 1000)},
                {"unknown_message", string_member(body, "typebot_unknown_message")},
                {"listening_from_me", flag(body, "typebot_listening_from_me", false)}};
}

Reply root(Context& c) {
    Json answer{{"status", 200},
                {"message", "Welcome to the Evolution API, it is working!"},
                {"version", c.v1() ? "1.8.2" : "2.2.3"}};
    // Members are written in the order they are added, so this branch sits where its member
    // belongs, between version and manager.
    if (c.v1()) {
        answer["swagger"] = c.server_url + "/docs";
    } else {
        answer["clientName"] = "evolution_exchange";
    }
    answer["manager"] = c.server_url + "/manager";
    answer["documentation"] = "https://doc.evolution-api.com";
    return json_reply(200, answer);
}

// All checks come before the world is touched, so a refused request leaves nothing behind. The
// order decides which error wins: an empty name, then (2.x) the integration, then a name already
// in use.
Reply create(Context& c) {
    const std::string name = c.body.at("instanceName").get<std::string>();
    if (name.empty()) {
        // The text sits in an array within an array, unlike the flat arrays that error_list gives
        // for the other refusals here.
        return error_reply(400, Json::array({Json::array(
                                    {"instance.instanceName does not meet minimum length of 1"})}));
    }
    const std::string integration = string_member(c.body, "integration");
    // 2.x only. A missing integration reads as an empty text, which is not in the list and is
    // refused too; 1.x ignores the member.
    if (!c.v1() && std::find(std::begin(kIntegrations), std::end(kIntegrations), integration) ==
                       std::end(kIntegrations)) {
        return error_list(400, {"Invalid integration"});
    }
    if (c.world.find(name) != nullptr) {
        return error_list(403, {"This name \"" + name + "\" is already in use."});
    }
    const bool with_qr = flag(c.body, "qrcode", false);
    // Held by reference, so the settings read below land in the created instance itself. Asking
    // for a QR code starts it as connecting; otherwise it starts closed.
    Instance& i = c.world.create(name, string_member(c.body, "token"),
                                 with_qr ? ConnState::connecting : ConnState::close);
    // A creation body may mix the two lines' names, member by member.
    read_settings(c.body, kSnakeNames, i.settings);
    // Read second, so camelCase wins where both forms are sent: reject_call true with rejectCall
    // false ends as false.
    read_settings(c.body, kCamelNames, i.settings);

    Json answer;
    if (c.v1()) {
        // The 1.x status is the fixed word "created", while 2.x gives the connection state.
        answer["instance"] =
            Json{{"instanceName", i.name},         {"instanceId", i.id},
                 {"integration", kIntegration},    {"webhook_wa_business", nullptr},
                 {"access_token_wa_business", ""}, {"status", "created"}};
        // 1.x wraps the key in an object; 2.x gives it as a plain string.
        answer["hash"] = Json{{"apikey", i.key}};
    } else {
        answer["instance"] = Json{{"instanceName", i.name},      {"instanceId", i.id},
                                  {"integration", integration},  {"webhookWaBusiness", nullptr},
                                  {"accessTokenWaBusiness", ""}, {"status", state_text(i.state)}};
        answer["hash"] = i.key;
    }
    for (const char* empty : {"webhook", "websocket", "rabbitmq", "sqs"}) {
        answer[empty] = Json::object();
    }
    if (c.v1()) answer["typebot"] = typebot_v1(c.body);
    answer["settings"] = settings_json(i.settings, settings_names(c));
    // Called only on request because it counts a code: the first connect after a creation with a
    // QR code then reports a count one higher.
    if (with_qr) answer["qrcode"] = qr_code(i);
    return json_reply(201, answer);
}

Reply state(Context& c) { return json_reply(200, connection_state(*c.instance)); }

// A GET that changes state: a closed instance becomes connecting, and each call until it is open
// hands out a new code. An open instance is left as it is and answers with its state.
Reply connect(Context& c) {
    Instance& i = *c.instance;
    if (i.state == ConnState::open) return json_reply(200, connection_state(i));
    i.state = ConnState::connecting;
    return json_reply(200, qr_code(i));
}

Reply logout(Context& c) {
    Instance& i = *c.instance;
    // Only a closed instance is refused; one that is still connecting can be logged out too.
    if (i.state == ConnState::close) {
        return error_list(400, {"The \"" + i.name + "\" instance is not connected"});
    }
    i.state = ConnState::close;
    return json_reply(200, success("Instance logged out"));
}

Reply remove(Context& c) {
    // An open instance has to be logged out first; closed and connecting ones can be deleted
    // directly.
    if (c.instance->state == ConnState::open) {
        return c.v1()
                   ? error_list(400, {"The \"" + c.name + "\" instance needs to be disconnected"})
                   : error_list(400, {"Deletion failed", "The instance needs to be disconnected"});
    }
    // Nothing after this may read c.instance, since its instance has been erased; the answer is a
    // fixed text.
    c.world.erase(c.name);
    return json_reply(200, success("Instance deleted"));
}

// Only acknowledges the request: the connection state, QR count and settings stay as they were.
Reply restart(Context&) { return json_reply(200, success("Instance restarted")); }

// These names must match kSnakeNames, and the list below kCamelNames. A new setting has to be
// added to SettingsNames, both constants, both lists, read_settings and settings_json.
constexpr Member kSettingsSnake[] = {
    {"reject_call", JsonType::boolean},   {"groups_ignore", JsonType::boolean},
    {"always_online", JsonType::boolean}, {"read_messages", JsonType::boolean},
    {"read_status", JsonType::boolean},   {"sync_full_history", JsonType::boolean},
    {"msg_call", JsonType::string},
};
constexpr Member kSettingsCamel[] = {
    {"rejectCall", JsonType::boolean},   {"groupsIgnore", JsonType::boolean},
    {"alwaysOnline", JsonType::boolean}, {"readMessages", JsonType::boolean},
    {"readStatus", JsonType::boolean},   {"syncFullHistory", JsonType::boolean},
    {"msgCall", JsonType::string},
};

// Each line validates its own names (the route's schemas): a 2.x server answers the 1.x names
// with 400 and the nested list of the camelCase members it misses.
Reply set_settings(Context& c) {
    Instance& i = *c.instance;
    // One set of names serves both the reading and the answer, so the client gets its settings
    // back under the names it sent, including the ones it did not change.
    read_settings(c.body, settings_names(c), i.settings);
    // fetch_instances shows this time in the 2.x list, and find_contacts gives it as the contacts'
    // updatedAt.
    i.updated_at = iso_now();
    return json_reply(201, Json{{"settings",
                                 {{"instanceName", i.name},
                                  {"settings", settings_json(i.settings, settings_names(c))}}}});
}

Reply find_settings(Context& c) {
    return json_reply(200, settings_json(c.instance->settings, settings_names(c)));
}

Json listed_v1(const Context& c, const Instance& i) {
    Json o{{"instanceName", i.name}, {"instanceId", i.id}};
    // The owner and profile members are absent unless the instance is open, whereas listed_v2
    // keeps its counterparts and sets them to null.
    if (i.state == ConnState::open) {
        o["owner"] = user_jid(i.owner_number());
        o["profileName"] = "Atendimento " + i.name;
        o["profilePictureUrl"] = c.picture_url(i.owner_number());
        o["profileStatus"] = "Disponível";
    }
    o["status"] = state_text(i.state);
    o["serverUrl"] = c.server_url;
    o["apikey"] = i.key;
    o["integration"] = Json{{"integration", kIntegration},
                            {"token", i.key},
                            {"webhook_wa_business", c.server_url + "/webhook/whatsapp"}};
    return Json{{"instance", o}};
}

Json listed_v2(const Context& c, const Instance& i) {
    const bool open = i.state == ConnState::open;
    // Keeps a member in the answer with null in place of its value. The argument is worked out
    // before the call, so owner_number runs in every connection state.
    const auto or_null = [open](Json value) { return open ? value : Json(nullptr); };
    // The camelCase names can be fixed here because only 2.x requests reach this function.
    Json setting = settings_json(i.settings, kCamelNames);
    setting["createdAt"] = i.created_at;
    setting["updatedAt"] = i.updated_at;
    setting["instanceId"] = i.id;
    // disconnectionReasonCode is 401 while the instance is closed and null when it is connecting
    // or open, so it follows the current state and not a recorded event.
    return Json{
        {"id", i.id},
        {"name", i.name},
        {"connectionStatus", state_text(i.state)},
        {"ownerJid", or_null(user_jid(i.owner_number()))},
        {"profileName", or_null("Atendimento " + i.name)},
        {"profilePicUrl", or_null(c.picture_url(i.owner_number()))},
        {"integration", kIntegration},
        {"number", nullptr},
        {"businessId", nullptr},
        {"token", i.key},
        {"clientName", "evolution_exchange"},
        {"disconnectionReasonCode", i.state == ConnState::close ? Json(401) : Json(nullptr)},
        {"disconnectionObject", nullptr},
        {"disconnectionAt", nullptr},
        {"createdAt", i.created_at},
        {"updatedAt", i.updated_at},
        {"Chatwoot", nullptr},
        {"Proxy", nullptr},
        {"Rabbitmq", nullptr},
        {"Sqs", nullptr},
        {"Websocket", nullptr},
        {"Setting", setting},
        {"_count",
         {{"Message", i.messages.size()},
          {"Contact", contacts().size()},
          {"Chat", i.chats.size()}}}};
}

// The global key sees every instance; an instance key only its own.
Reply fetch_instances(Context& c) {
    // The name is an optional query parameter, not part of the path, so this function looks the
    // instance up itself and does not use c.instance.
    const auto wanted = c.target.query.find("instanceName");
    Instance* named = nullptr;
    if (wanted != c.target.query.end()) {
        named = c.world.find(wanted->second);
        // The name is checked before the key, so an unknown name gives 404 whatever key was sent.
        if (named == nullptr) {
            return error_list(404, {"The \"" + wanted->second + "\" instance does not exist"});
        }
    }
    std::vector<Instance*> visible;
    // The test for an empty key keeps a request without one from matching a global key that is
    // itself empty.
    if (!c.apikey.empty() && c.apikey == c.global_key) {
        visible = named ? std::vector<Instance*>{named} : c.world.all();
    } else if (Instance* own = c.world.find_by_key(c.apikey); own && (!named || named == own)) {
        // Reached when the key belongs to an instance and the request names either none or that
        // same one. Naming another instance falls through to 401.
        visible = {own};
    } else {
        // The message is a plain text here, not an array.
        return error_reply(401, "Unauthorized");
    }
    // A named 1.x request gets the bare object; 2.x gives an array even for one instance. It comes
    // after the key checks, so the named instance is known to be visible to the caller.
    if (c.v1() && named) return json_reply(200, listed_v1(c, *named));
    Json list = Json::array();
    for (const Instance* i : visible) list.push_back(c.v1() ? listed_v1(c, *i) : listed_v2(c, *i));
    return json_reply(200, list);
}

// 1.x asks only for a name; 2.x also requires the integration, whose value create then checks
// against kIntegrations.
constexpr Member kCreateV1[] = {{"instanceName", JsonType::string}};
constexpr Member kCreateV2[] = {{"instanceName", JsonType::string},
                                {"integration", JsonType::string}};
constexpr Schema kNone{};

// Restart has two rows because the method differs, PUT in 1.x and POST in 2.x, with one function
// behind both. None of these routes needs an open connection, so an instance can be inspected,
// paired and deleted while closed.
constexpr Route kRoutes[] = {
    {"GET", "/", kBoth, Access::anyone, 200, Shape::object, false, kNone, kNone, root},
    {"POST", "/instance/create", kBoth, Access::global, 201, Shape::object, false, kCreateV1,
     kCreateV2, create},
    {"GET", "/instance/connectionState/", kBoth, Access::instance, 200, Shape::object, false, kNone,
     kNone, state},
    {"GET", "/instance/connect/", kBoth, Access::instance, 200, Shape::object, false, kNone, kNone,
     connect},
    {"DELETE", "/instance/logout/", kBoth, Access::instance, 200, Shape::object, false, kNone,
     kNone, logout},
    {"DELETE", "/instance/delete/", kBoth, Access::instance, 200, Shape::object, false, kNone,
     kNone, remove},
    {"PUT", "/instance/restart/", kV1, Access::instance, 200, Shape::object, false, kNone, kNone,
     restart},
    {"POST", "/instance/restart/", kV2, Access::instance, 200, Shape::object, false, kNone, kNone,
     restart},
    {"POST", "/settings/set/", kBoth, Access::instance, 201, Shape::object, false, kSettingsSnake,
     kSettingsCamel, set_settings},
    {"GET", "/settings/find/", kBoth, Access::instance, 200, Shape::object, false, kNone, kNone,
     find_settings},
    {"GET", "/instance/fetchInstances", kBoth, Access::inventory, 200, Shape::array, false, kNone,
     kNone, fetch_instances},
};

}  // namespace

// The span views an array with static storage, so callers may keep it for the life of the program.
std::span<const Route> instance_routes() { return kRoutes; }

}  // namespace evolution_sim
