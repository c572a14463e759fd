// The path of one request: record it, let a fault fire, find the route, check the key, check
// the body, then answer.
#include <array>
#include <string>

#include "simulator_impl.h"

namespace evolution_sim {

namespace {

// httplib adds these to the request's headers itself; they were never sent.
constexpr std::string_view kAddedHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                              "LOCAL_PORT"};

// Compares without regard to case by upper-casing only the request's side, so the entries of
// kAddedHeaders must be written in upper case. The size test has to come first: std::equal reads
// as many characters from the entry as the name has.
bool added_by_library(const std::string& name) {
    for (const auto added : kAddedHeaders) {
        if (name.size() == added.size() &&
            std::equal(name.begin(), name.end(), added.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            })) {
            return true;
        }
    }
    return false;
}

// A header that was sent twice gives two pairs, because each entry of the request's header
// multimap is copied by itself.
std::vector<std::pair<std::string, std::string>> sent_headers(const httplib::Request& req) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : req.headers) {
        if (!added_by_library(name)) out.emplace_back(name, value);
    }
    return out;
}

// Works one character at a time into a new string, so an ampersand it has just written is not
// escaped a second time.
std::string html_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// What the server's web framework answers for a route it does not have.
Reply no_route(const std::string& method, const std::string& raw_path) {
    return Reply{404,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<title>Error</title>\n</head>\n<body>\n<pre>Cannot " +
                     html_escape(method) + " " + html_escape(raw_path) +
                     "</pre>\n</body>\n</html>\n",
                 "text/html; charset=utf-8"};
}

// Tables are searched in this order and the first match wins. A new table needs its function here
// and a larger array size.
const std::array<std::span<const Route> (*)(), 4> kRouteTables = {instance_routes, message_routes,
                                                                  chat_routes, group_routes};

// Routes with these two methods skip both parsing and the schema check in answer(); their handlers
// get the empty object.
bool reads_body(const Route& route) { return route.method != "GET" && route.method != "DELETE"; }

// The server parses only JSON bodies; anything else reaches the route as an empty object.
std::optional<nlohmann::json> parse_body(const httplib::Request& req) {
    // Gives an empty text when the header is absent, so a body sent without a content type also
    // becomes an empty object.
    const std::string type = req.get_header_value("Content-Type");
    // A prefix test, so "application/json; charset=utf-8" counts as JSON too. The empty object
    // still goes through the route's schema in answer().
    if (req.body.empty() || !type.starts_with("application/json")) return nlohmann::json::object();
    // The last argument turns exceptions off: bad text gives a discarded value, which becomes
    // nullopt here and a 400 in answer().
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

}  // namespace

// Writes name only when a named route matches, still percent-encoded; otherwise the caller's
// string is left as it was. The result points into a static route table, so it stays valid.
const Route* find_route(std::string_view method, std::string_view raw_path, Dialect dialect,
                        std::string& name) {
    const unsigned mask = dialect == Dialect::v1 ? kV1 : kV2;
    for (const auto table : kRouteTables) {
        for (const Route& route : table()) {
            // A known path with the wrong method, or from the other line, is passed over and ends
            // in the same 404 as an unknown path.
            if (route.method != method || (route.dialects & mask) == 0) continue;
            if (!route.named()) {
                if (raw_path == route.path) return &route;
                continue;
            }
            if (!raw_path.starts_with(route.path)) continue;
            const std::string_view rest = raw_path.substr(route.path.size());
            // The name must be one non-empty segment: "/chat/findContacts/a" matches,
            // "/chat/findContacts/" and "/chat/findContacts/a/b" do not.
            if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
            name = std::string(rest);
            return &route;
        }
    }
    return nullptr;
}

// Control requests are neither recorded nor offered to the faults, so they still get through while
// a fault matches every path.
void Simulator::Impl::serve(const httplib::Request& req, httplib::Response& res) {
    const Target target = parse_target(req.target);
    Reply reply;
    if (target.raw_path.starts_with("/_sim/")) {
        reply = control(req, target);
    } else {
        // Comes before the route lookup and the fault, so requests without a route or without a
        // normal answer are recorded as well.
        recorder.record(req.method, req.target, sent_headers(req), req.body);
        std::string raw_name;
        const Route* route = find_route(req.method, target.raw_path, dialect.load(), raw_name);
        // Kept as a lambda because answering has side effects and must happen at one of two
        // moments, at most once per request: before a handled fault, or after the delay of an
        // unhandled one.
        const auto respond = [&] {
            return route ? answer(*route, raw_name, req, target)
                         : no_route(req.method, target.raw_path);
        };
        // Taking a fault uses up one of its firings, so this is called once per request.
        const std::optional<Fault> fault = faults.take(req.method, target.raw_path, target.path);
        // A handled request is acted on first; its own answer then comes late or not at all.
        if (fault && fault->handled) reply = respond();
        // The world's lock is held only inside answer(), so this wait does not hold up other
        // requests.
        if (fault && fault->kind == FaultKind::delay) pause(fault->delay_ms);
        // Any kind but delay writes its own answer and drops a reply already made. Without a route
        // it falls back to status 200 and an object.
        if (fault && fault->kind != FaultKind::delay) {
            write_fault(*fault, route ? route->status : 200, route ? route->shape : Shape::object,
                        res);
            log(req, res.status);
            return;
        }
        if (!fault || !fault->handled) reply = respond();
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type);
    log(req, reply.status);
}

// The order of checks decides which error a client sees: missing instance, key, body, connection,
// then the handler. A bad body sent to a closed instance gives 400, not 500.
Reply Simulator::Impl::answer(const Route& route, const std::string& raw_name,
                              const httplib::Request& req, const Target& target) {
    const std::string apikey = req.get_header_value("apikey");
    // An absent or empty key does not count as global, even if the configured global key is empty.
    const bool global = !apikey.empty() && apikey == options.global_key;
    // Decoded only after the route is found, so an encoded slash in a name does not split the
    // path.
    const std::string name = percent_decode(raw_name);
    const Dialect line = dialect.load();  // one line for the whole answer

    // Held until the handler has returned: instance points into the world, and handlers change its
    // messages and chats without locking.
    std::lock_guard<std::mutex> lock(world.mutex);
    Instance* instance = nullptr;
    switch (route.access) {
        // Nothing is refused for these two. An inventory handler gets both keys through the
        // context and has to decide for itself what to show.
        case Access::anyone:
        case Access::inventory:
            break;
        case Access::global:
            if (!global) return error_reply(401, "Unauthorized");
            break;
        case Access::instance:
            instance = world.find(name);
            if (instance == nullptr) {
                return error_list(404, {"The \"" + name + "\" instance does not exist"});
            }
            if (!global && (apikey.empty() || apikey != instance->key)) {
                return error_reply(401, "Unauthorized");
            }
            break;
    }

    nlohmann::json body = nlohmann::json::object();
    if (reads_body(route)) {
        auto parsed = parse_body(req);
        if (!parsed) return error_list(400, {"Unexpected token in JSON"});
        body = std::move(*parsed);
        const Schema schema = line == Dialect::v1 ? route.v1_body : route.v2_body;
        if (auto errors = schema_errors(body, schema)) return error_reply(400, *errors);
    }
    // Only Access::instance sets the pointer, so a route that needs a connection must use that
    // access.
    if (route.needs_connection && instance->state != ConnState::open) {
        return error_reply(500, "Connection Closed");
    }
    // Holds references to locals such as body and apikey, so a handler must not keep the context
    // after it returns.
    Context context{world,
                    line,
                    server_url(),
                    options.picture_base.empty() ? server_url() : options.picture_base,
                    options.global_key,
                    apikey,
                    target,
                    name,
                    instance,
                    body};
    context.message_store = options.message_store;
    context.receipts = options.receipts;
    return route.answer(context);
}

}  // namespace evolution_sim
