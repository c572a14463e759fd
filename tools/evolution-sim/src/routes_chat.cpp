// Chat data: delivery status records, contacts, profiles, number checks and pictures.
#include <algorithm>
#include <string>

#include "directory.h"
#include "ids.h"
#include "routes.h"

namespace evolution_sim {

namespace {

// Upper limit for status_reads in receipts_of(), which keeps its range inside kDeliverySteps.
constexpr int kStepCount = static_cast<int>(std::size(kDeliverySteps));

// The number part of "5511...@s.whatsapp.net" or of a plain number.
std::string number_of(std::string_view text) { return digits_of(text.substr(0, text.find('@'))); }

// Builds an id from hashes of the seed and a round number, 16 hex digits a round, and cuts it to
// length: 24 digits take two rounds, 32 digits, of which the first 24 stay. The same seed gives
// the same id, so a record keeps its id from one query to the next.
std::string stable_id(std::string_view seed, size_t digits) {
    std::string out;
    for (uint64_t round = 0; out.size() < digits; ++round) {
        // Room for 16 digits and the closing zero.
        char part[17];
        std::snprintf(part, sizeof part, "%016llx",
                      static_cast<unsigned long long>(
                          stable_hash(std::string(seed) + '#' + std::to_string(round))));
        out += part;
    }
    return out.substr(0, digits);
}

// n is the place of the step in the message's history. It goes into the seed, so a step that
// occurs twice still gets two different ids.
Json status_record(const Context& c, const SentMessage& m, const std::string& step, size_t n) {
    const std::string seed = m.id + step + '#' + std::to_string(n);
    if (c.v1()) {
        // The time is derived, not measured: one second per step after sending, in milliseconds. A
        // message sent at 1700000000 has 1700000001000 for step 0 and 1700000002000 for step 1, so
        // a later step has a later time.
        return Json{{"_id", stable_id(seed, 24)},
                    {"id", m.id},
                    {"remoteJid", m.remote_jid},
                    {"fromMe", true},
                    {"participant", nullptr},
                    {"status", step},
                    {"datetime", (m.timestamp + int64_t(n) + 1) * 1000},
                    {"owner", c.instance->name}};
    }
    // This form carries no time, so the order of the records is what tells a client which step
    // came last. keyId is the message's own id, messageId the id of its stored record.
    return Json{{"id", "cm" + stable_id(seed, 23)}, {"keyId", m.id},
                {"remoteJid", m.remote_jid},        {"fromMe", true},
                {"participant", nullptr},           {"status", step},
                {"pollUpdates", nullptr},           {"messageId", m.record_id},
                {"instanceId", c.instance->id}};
}

// The receipts the message has had so far, in the order they came; each query shows one
// more step unless a test fixed them.
std::vector<std::string> receipts_of(SentMessage& m) {
    // Receipts fixed by a test are returned as they are: no step is counted and set_status is not
    // added.
    if (!m.receipts.empty()) return m.receipts;
    // This is why the message is taken by a non-const reference: asking moves it on. From 0, the
    // first query shows one step and the second two, until kStepCount is reached. A pinned message
    // stays where it is.
    if (!m.pinned) m.status_reads = std::min(m.status_reads + 1, kStepCount);
    std::vector<std::string> steps(std::begin(kDeliverySteps),
                                   std::begin(kDeliverySteps) + m.status_reads);
    // Comes after the counted steps, so it is the latest receipt, the one a single-record answer
    // shows.
    if (!m.set_status.empty()) steps.push_back(m.set_status);
    return steps;
}

// Each line keeps receipts its own way: 2.x one record per receipt, oldest first, paged
// with "offset" as the page's size; 1.8.2 with a database one per step, newest first by
// "datetime"; 1.8.2 without one a single record per message, overwritten at each step.
Reply find_status(Context& c) {
    // The 2.x line's database query takes its skip from these two, and fails without them.
    if (!c.v1() && (!c.body.contains("page") || !c.body.contains("offset"))) {
        // The schema asks only for "where", so that these two missing members end here as a 500
        // and not as a schema error with 400.
        return error_reply(500,
                           Json::array({"Cannot read properties of undefined (reading 'skip')"}));
    }
    // The schema has already made sure that this member is there and is an object, so at() does
    // not throw.
    const nlohmann::json& where = c.body.at("where");
    const std::string id = string_member(where, "id");
    const std::string jid = string_member(where, "remoteJid");
    Json records = Json::array();
    for (SentMessage& m : c.instance->messages) {
        // An empty filter matches everything; when both are given, both must match. Messages
        // passed over here are not moved on a step, because receipts_of() comes later.
        if ((!id.empty() && m.id != id) || (!jid.empty() && m.remote_jid != jid)) continue;
        const std::vector<std::string> steps = receipts_of(m);
        // The step above is counted even when receipts are switched off; the message is just not
        // listed.
        if (!c.receipts || steps.empty()) continue;
        if (c.v1() && !c.message_store) {
            // Uses the index of the last step, so the single record has the id and time it would
            // have in the full list.
            records.push_back(status_record(c, m, steps.back(), steps.size() - 1));
            continue;
        }
        Json mine = Json::array();
        for (size_t n = 0; n < steps.size(); ++n) mine.push_back(status_record(c, m, steps[n], n));
        // Turns round the steps of one message only; the messages themselves stay in the order
        // they were sent.
        if (c.v1()) std::reverse(mine.begin(), mine.end());
        for (Json& record : mine) records.push_back(std::move(record));
    }
    if (c.v1()) return json_reply(200, records);
    const int64_t page = std::max<int64_t>(1, c.body.value("page", int64_t{1}));
    const int64_t per_page = c.body.value("offset", int64_t{0});
    // A page size of zero or less gives the whole list, not an empty page.
    if (per_page <= 0) return json_reply(200, records);
    Json slice = Json::array();
    // With 5 records and an offset of 2, page 2 gives indexes 2 and 3, page 3 only index 4, and
    // page 4 an empty array.
    for (int64_t n = (page - 1) * per_page; n < page * per_page && n < int64_t(records.size());
         ++n) {
        slice.push_back(records[size_t(n)]);
    }
    return json_reply(200, slice);
}

// The record id comes from the message id alone, so repeated queries give the same record.
// "fromMe" is fixed to true because the instance's list holds sent messages.
Json stored_message(const Context& c, const SentMessage& m) {
    const Json key{{"remoteJid", m.remote_jid}, {"fromMe", true}, {"id", m.id}};
    if (c.v1()) {
        return Json{{"_id", stable_id(m.id, 24)},
                    {"key", key},
                    {"pushName", ""},
                    {"message", m.message},
                    {"messageType", m.message_type},
                    {"messageTimestamp", m.timestamp},
                    {"owner", c.instance->name},
                    {"source", "unknown"}};
    }
    return Json{{"id", "cm" + stable_id(m.id, 23)},
                {"key", key},
                {"pushName", ""},
                {"messageType", m.message_type},
                {"message", m.message},
                {"messageTimestamp", m.timestamp},
                {"instanceId", c.instance->id},
                {"source", "unknown"},
                {"contextInfo", nullptr},
                {"MessageUpdate", Json::array()}};
}

// A missing "key", or one that is not an object, matches every message. Asking for "fromMe" false
// matches none, since stored messages are reported as the account's own.
bool key_matches(const nlohmann::json& where, const SentMessage& m) {
    const auto key = where.find("key");
    if (key == where.end() || !key->is_object()) return true;
    // A member that is not a string reads as empty here and so does not filter.
    const std::string jid = string_member(*key, "remoteJid");
    const std::string id = string_member(*key, "id");
    const auto from_me = key->find("fromMe");
    if (from_me != key->end() && from_me->is_boolean() && !from_me->get<bool>()) return false;
    return (jid.empty() || jid == m.remote_jid) && (id.empty() || id == m.id);
}

// 1.x: an array of stored messages, oldest first ([] without a database); 2.x: one page of
// them, newest first.
Reply find_messages(Context& c) {
    Json records = Json::array();
    // The message_store switch counts for 1.x only; 2.x lists its messages either way.
    if (!c.v1() || c.message_store) {
        for (const SentMessage& m : c.instance->messages) {
            if (key_matches(c.body.at("where"), m)) records.push_back(stored_message(c, m));
        }
    }
    if (c.v1()) return json_reply(200, records);
    // Must come before the paging, so that page 1 holds the newest messages.
    std::reverse(records.begin(), records.end());
    // At least 1, because the page count below divides by it.
    const int64_t per_page = std::max<int64_t>(1, c.body.value("offset", int64_t{50}));
    const int64_t page = std::max<int64_t>(1, c.body.value("page", int64_t{1}));
    const int64_t total = int64_t(records.size());
    Json slice = Json::array();
    for (int64_t n = (page - 1) * per_page; n < page * per_page && n < total; ++n) {
        slice.push_back(records[size_t(n)]);
    }
    // "pages" rounds up: 101 messages at 50 a page give (101 + 49) / 50 = 3, and no messages give
    // 0. "currentPage" repeats the page asked for, even one past the end, whose "records" are
    // empty.
    return json_reply(200, Json{{"messages",
                                 {{"total", total},
                                  {"pages", (total + per_page - 1) / per_page},
                                  {"currentPage", page},
                                  {"records", slice}}}});
}

Reply find_contacts(Context& c) {
    const nlohmann::json& where = c.body.at("where");
    // "remoteJid" wins over "id"; when both are empty every contact is listed.
    std::string wanted = string_member(where, "remoteJid");
    if (wanted.empty()) wanted = string_member(where, "id");
    Json list = Json::array();
    for (const Contact& contact : contacts()) {
        const std::string jid = contact.jid;
        if (!wanted.empty() && wanted != jid) continue;
        const Json picture =
            contact.has_picture ? Json(c.picture_url(number_of(jid))) : Json(nullptr);
        if (c.v1()) {
            // The instance name is part of the seed, so the same contact has a different id in
            // each instance.
            list.push_back(Json{{"_id", stable_id(c.instance->name + jid, 24)},
                                {"id", jid},
                                {"pushName", contact.name},
                                {"profilePictureUrl", picture},
                                {"owner", c.instance->name}});
        } else {
            list.push_back(Json{{"id", "cm" + stable_id(c.instance->name + jid, 23)},
                                {"remoteJid", jid},
                                {"pushName", contact.name},
                                {"profilePicUrl", picture},
                                {"createdAt", c.instance->created_at},
                                {"updatedAt", c.instance->updated_at},
                                {"instanceId", c.instance->id}});
        }
    }
    return json_reply(200, list);
}

// A known contact without a picture, and anyone not on WhatsApp, have none.
Json picture_of(const Context& c, const std::string& number) {
    const Contact* known = find_contact(number);
    // A number the directory does not know still gets a picture as long as it counts as existing.
    if (!number_exists(number) || (known && !known->has_picture)) return nullptr;
    return c.picture_url(number);
}

// A number that is not on WhatsApp still gets a 200: the client has to look at "numberExists" and
// cope with null members.
Reply fetch_profile(Context& c) {
    const std::string number = number_of(c.body.at("number").get<std::string>());
    const bool exists = number_exists(number);
    Json answer{{"wuid", user_jid(number)},
                {"name", exists ? Json(display_name(number)) : Json(nullptr)},
                {"numberExists", exists},
                {"picture", picture_of(c, number)},
                {"status", exists ? Json("Disponível") : Json(nullptr)},
                {"isBusiness", false}};
    // For an unknown number these three members are absent, not null.
    if (exists) {
        answer["email"] = "";
        answer["description"] = "";
        answer["website"] = nullptr;
    }
    return json_reply(200, answer);
}

// Works in two passes. The schema checks only that "numbers" is an array, so the first pass
// collects an error for each item that is not a string, and one bad item refuses the whole
// request.
Reply whatsapp_numbers(Context& c) {
    const nlohmann::json& numbers = c.body.at("numbers");
    Json messages = Json::array();
    for (size_t n = 0; n < numbers.size(); ++n) {
        if (!numbers[n].is_string()) {
            messages.push_back("instance.numbers[" + std::to_string(n) +
                               "] is not of a type(s) string");
        }
    }
    // The messages are an array inside an array, the nested shape of a schema error.
    if (!messages.empty()) return error_reply(400, Json::array({messages}));
    Json list = Json::array();
    for (const auto& item : numbers) {
        // get_ref throws on anything but a string, which the first pass has ruled out.
        const std::string& given = item.get_ref<const std::string&>();
        const std::string number = number_of(given);
        const bool exists = number_exists(number);
        Json entry{{"exists", exists}, {"jid", user_jid(number)}};
        // Members are written in the order they are added, so "name" has to be set before
        // "number". Only 2.x sends it, and only for a number that exists.
        if (!c.v1() && exists) entry["name"] = display_name(number);
        entry["number"] = given;
        list.push_back(std::move(entry));
    }
    return json_reply(200, list);
}

Reply profile_picture(Context& c) {
    const std::string number = number_of(c.body.at("number").get<std::string>());
    return json_reply(
        200, Json{{"wuid", user_jid(number)}, {"profilePictureUrl", picture_of(c, number)}});
}

using T = JsonType;

// "page" and "offset" are left out on purpose: find_status() gives its own answer when they are
// missing.
constexpr Member kStatus[] = {{"where", T::object}};
constexpr Member kWhere[] = {{"where", T::object}};
constexpr Member kNumber[] = {{"number", T::string}};
constexpr Member kNumbers[] = {{"numbers", T::array}};

// The first three read what the simulator holds and work while the instance is closed; the last
// three ask for an open connection and otherwise get a 500 before their handler runs.
constexpr Route kRoutes[] = {
    {"POST", "/chat/findStatusMessage/", kBoth, Access::instance, 200, Shape::array, false, kStatus,
     kStatus, find_status},
    {"POST", "/chat/findMessages/", kBoth, Access::instance, 200, Shape::array, false, kWhere,
     kWhere, find_messages},
    {"POST", "/chat/findContacts/", kBoth, Access::instance, 200, Shape::array, false, kWhere,
     kWhere, find_contacts},
    {"POST", "/chat/fetchProfile/", kBoth, Access::instance, 200, Shape::object, true, kNumber,
     kNumber, fetch_profile},
    {"POST", "/chat/whatsappNumbers/", kBoth, Access::instance, 200, Shape::array, true, kNumbers,
     kNumbers, whatsapp_numbers},
    {"POST", "/chat/fetchProfilePictureUrl/", kBoth, Access::instance, 200, Shape::object, true,
     kNumber, kNumber, profile_picture},
};

}  // namespace

// The table is static, so the span and the pointers find_route() takes from it stay valid.
std::span<const Route> chat_routes() { return kRoutes; }

}  // namespace evolution_sim
