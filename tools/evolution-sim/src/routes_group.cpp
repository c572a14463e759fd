// Groups of the account: the list and the members of one group.
#include "directory.h"
#include "routes.h"

namespace evolution_sim {

namespace {

// admin may be a null pointer; it is tested first because a JSON string cannot be built from one.
Json participants_of(const Group& g) {
    Json list = Json::array();
    for (const Participant& p : g.participants) {
        list.push_back(Json{{"id", p.jid}, {"admin", p.admin ? Json(p.admin) : Json(nullptr)}});
    }
    return list;
}

// The size member counts the participants even when the list itself is left out. The picture link
// uses the part of the id before '@'. descId is "3EB0" and the first 16 characters of the id, and
// is null together with desc.
Json group_json(const Context& c, const Group& g, bool with_participants) {
    const std::string id = g.id;
    Json o{{"id", id},
           {"subject", g.subject},
           {"subjectOwner", g.subject_owner},
           {"subjectTime", g.subject_time},
           {"pictureUrl",
            g.has_picture ? Json(c.picture_url(id.substr(0, id.find('@')))) : Json(nullptr)},
           {"size", g.participants.size()},
           {"creation", g.creation},
           {"owner", g.owner},
           {"desc", g.desc ? Json(g.desc) : Json(nullptr)},
           {"descId", g.desc ? Json("3EB0" + id.substr(0, 16)) : Json(nullptr)},
           {"restrict", g.restrict_},
           {"announce", g.announce}};
    if (with_participants) o["participants"] = participants_of(g);
    return o;
}

Reply fetch_all(Context& c) {
    const auto flag = c.target.query.find("getParticipants");
    // The parameter must be present, though its value may be anything.
    if (flag == c.target.query.end()) {
        return error_list(400, {"The getParticipants needs to be informed in the query"});
    }
    Json list = Json::array();
    // Only the exact text "true" adds the members; "True", "1" or an empty value leaves them out.
    for (const Group& g : groups()) list.push_back(group_json(c, g, flag->second == "true"));
    return json_reply(200, list);
}

Reply participants(Context& c) {
    const auto jid = c.target.query.find("groupJid");
    // A missing and an empty groupJid are both refused with 400 before the lookup; a jid that
    // matches no group gets 404 below.
    if (jid == c.target.query.end() || jid->second.empty()) {
        return error_list(400, {"The group id needs to be informed in the query",
                                "ex: \"groupJid=120362@g.us\""});
    }
    const Group* g = find_group(jid->second);
    if (g == nullptr) return error_list(404, {"No participants", "Error: item-not-found"});
    return json_reply(200, Json{{"participants", participants_of(*g)}});
}

// These routes take their input from the query, so no body members are asked for.
constexpr Schema kNone{};

constexpr Route kRoutes[] = {
    {"GET", "/group/fetchAllGroups/", kBoth, Access::instance, 200, Shape::array, true, kNone,
     kNone, fetch_all},
    {"GET", "/group/participants/", kBoth, Access::instance, 200, Shape::object, true, kNone, kNone,
     participants},
};

}  // namespace

std::span<const Route> group_routes() { return kRoutes; }

}  // namespace evolution_sim
