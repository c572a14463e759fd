// The /_sim/ routes the tests and the demo drive the simulator with. They need the global
// key, except the profile pictures, which the client downloads without any key like it
// would from WhatsApp's servers.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "ids.h"
#include "pictures.h"
#include "simulator_impl.h"

namespace evolution_sim {

namespace {

// Callers hold world.mutex, since the instance is read in place.
Json instance_json(const Instance& i) {
    return Json{{"instance",
                 {{"instanceName", i.name}, {"state", state_text(i.state)}, {"apikey", i.key}}}};
}

// The last dot splits the name: "ana.b.png" is a PNG drawn for "ana.b". A name without a dot has
// no extension, and ".png" has no name, so both get 404. Only the PNG depends on the name; every
// .jpg gets the same image.
Reply picture(const std::string& file) {
    const size_t dot = file.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    const std::string name = file.substr(0, dot);
    if (name.empty() || (ext != ".jpg" && ext != ".png")) {
        return error_list(404, {"No such picture"});
    }
    if (ext == ".png") return Reply{200, avatar_png(name), "image/png"};
    return Reply{200, std::string(avatar_jpeg()), "image/jpeg"};
}

// Malformed JSON gives nullopt instead of an exception, because control() catches only
// std::invalid_argument.
std::optional<nlohmann::json> json_body(const httplib::Request& req) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

// The fallback stands in for a missing member only. One that is present but null or a number
// throws, which control() answers with 400.
std::string member_text(const nlohmann::json& body, const char* name, const char* fallback) {
    const auto it = body.find(name);
    if (it == body.end()) return fallback;
    if (!it->is_string()) {
        throw std::invalid_argument(std::string("\"") + name + "\" must be a string");
    }
    return it->get<std::string>();
}

}  // namespace

// Searches every instance, as the caller gives only a message id, and changes the first match
// under the lock.
Reply Simulator::Impl::set_message_status(const std::string& id, const std::string& status) {
    if (status.empty()) throw std::invalid_argument("\"status\" is needed");
    std::lock_guard<std::mutex> lock(world.mutex);
    for (Instance* instance : world.all()) {
        for (SentMessage& m : instance->messages) {
            if (m.id != id) continue;
            // One of the steps holds the message there; any other status follows the steps.
            const auto step =
                std::find(std::begin(kDeliverySteps), std::end(kDeliverySteps), status);
            // Receipts set earlier are dropped, so the status given last is the one that counts.
            m.receipts.clear();
            m.pinned = step != std::end(kDeliverySteps);
            if (m.pinned) {
                // Counts from one: the first step gives 1, the second 2. A status left by an
                // earlier call is cleared with it.
                m.status_reads = static_cast<int>(step - std::begin(kDeliverySteps)) + 1;
                m.set_status.clear();
            } else {
                m.set_status = status;
            }
            return json_reply(200, Json{{"id", id}, {"status", status}});
        }
    }
    return error_list(404, {"No message with that id"});
}

// The whole list is checked and copied before the lock is taken, so a bad entry leaves the message
// as it was.
Reply Simulator::Impl::set_message_receipts(const std::string& id, const Json& receipts) {
    if (!receipts.is_array() || receipts.empty()) {
        throw std::invalid_argument("\"receipts\" is a list of statuses");
    }
    std::vector<std::string> given;
    for (const Json& r : receipts) {
        if (!r.is_string()) throw std::invalid_argument("\"receipts\" is a list of statuses");
        given.push_back(r.get<std::string>());
    }
    std::lock_guard<std::mutex> lock(world.mutex);
    for (Instance* instance : world.all()) {
        for (SentMessage& m : instance->messages) {
            if (m.id != id) continue;
            m.receipts = given;
            return json_reply(200, Json{{"id", id}, {"receipts", receipts}});
        }
    }
    return error_list(404, {"No message with that id"});
}

Reply Simulator::Impl::set_dialect(const std::string& text) {
    // parse_dialect throws on an unknown text before the assignment, so the current dialect stays.
    dialect = parse_dialect(text);
    return json_reply(200, Json{{"dialect", text}});
}

// Checks run from the widest to the narrowest: pictures without a key, then the key, then the
// routes that need no body, then the POST routes with a parsed one. A route added below the method
// check can count on a POST and a JSON body.
Reply Simulator::Impl::control(const httplib::Request& req, const Target& target) {
    // Keeps the slash, so "/_sim/requests" becomes "/requests". It is a view into target.path,
    // which must be at least five characters long.
    const std::string_view path = std::string_view(target.path).substr(5);  // after "/_sim"
    const std::string& method = req.method;
    if (method == "GET" && path.starts_with("/picture/")) {
        return picture(std::string(path.substr(9)));
    }
    const std::string apikey = req.get_header_value("apikey");
    // A missing header reads as empty and is refused before any comparison.
    if (apikey.empty() || apikey != options.global_key) return error_reply(401, "Unauthorized");

    try {
        if (method == "GET" && path == "/requests") return json_reply(200, recorder.all());
        if (method == "DELETE" && path == "/requests") {
            recorder.clear();
            return json_reply(200, Json{{"cleared", true}});
        }
        if (method == "DELETE" && path == "/fault") {
            faults.clear();
            return json_reply(200, Json{{"cleared", true}});
        }
        if (method != "POST") return error_list(404, {"No such control route"});

        const auto body = json_body(req);
        // Only /fault takes an array; the other routes look members up by name and need an object.
        if (!body || !(body->is_object() || (path == "/fault" && body->is_array()))) {
            return error_list(400, {"The body must be a JSON object"});
        }
        if (path == "/fault") {
            const nlohmann::json list = body->is_array() ? *body : nlohmann::json::array({*body});
            std::vector<Fault> parsed;
            // All are parsed before the first is added, so if one throws, none of the list takes
            // effect.
            for (const auto& spec : list) parsed.push_back(parse_fault(spec));
            for (auto& f : parsed) faults.add(std::move(f));
            // The moves above emptied the elements, not the vector, so its size is still the
            // number added.
            return json_reply(201, Json{{"added", parsed.size()}});
        }
        // "/state/" is 7 characters, so a longer path has a name after it.
        if (path.starts_with("/state/") && path.size() > 7) {
            set_state(std::string(path.substr(7)), member_text(*body, "state", ""));
            std::lock_guard<std::mutex> lock(world.mutex);
            return json_reply(200, instance_json(*world.find(path.substr(7))));
        }
        if (path == "/outage") {
            const auto seconds = body->find("seconds");
            // The order matters: a missing member must not be dereferenced, and the range is
            // compared only for integers. 1 and 600 pass, 2.5 does not.
            if (seconds == body->end() || !seconds->is_number_integer() || *seconds < 1 ||
                *seconds > 600) {
                return error_list(400, {"\"seconds\" must be 1 to 600"});
            }
            refuse(seconds->get<int>());
            return json_reply(200, Json{{"refusing", seconds->get<int>()}});
        }
        if (path == "/dialect") return set_dialect(member_text(*body, "dialect", ""));
        if (path == "/message-status") {
            // When a body has both "receipts" and "status", the receipts win and the status is
            // ignored.
            if (body->contains("receipts")) {
                return set_message_receipts(member_text(*body, "id", ""), body->at("receipts"));
            }
            return set_message_status(member_text(*body, "id", ""),
                                      member_text(*body, "status", ""));
        }
        if (path == "/instance") {
            // Only the state has a real default, "open"; an empty key gets a generated one.
            seed_instance(InstanceSeed{member_text(*body, "name", ""),
                                       member_text(*body, "key", ""),
                                       member_text(*body, "state", "open")});
            std::lock_guard<std::mutex> lock(world.mutex);
            // Answers from the stored instance, not the request, so the caller learns a generated
            // key.
            return json_reply(201, instance_json(*world.find(body->at("name").get<std::string>())));
        }
    } catch (const std::invalid_argument& e) {
        return error_list(400, {e.what()});
    }
    // Reached by a POST whose path matched no route above.
    return error_list(404, {"No such control route"});
}

}  // namespace evolution_sim
