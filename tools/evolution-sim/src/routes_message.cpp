// Sending: text, media, location, buttons, lists, the call offer and the Typebot start.
#include <algorithm>
#include <string>

#include "directory.h"
#include "ids.h"
#include "routes.h"

namespace evolution_sim {

namespace {

// Returns a reference into the JSON, so the object must outlive it. Throws when the member is
// missing or not a string; use it only for members the schema requires, and string_member() for
// optional ones.
const std::string& str(const nlohmann::json& object, const char* name) {
    return object.at(name).get_ref<const std::string&>();
}

// The part of a 1.x body that holds the message, or the body itself in 2.x.
const nlohmann::json& content(const Context& c, const char* v1_member) {
    // Refers to a part of the request body in both cases, so nothing is copied. "number" stays
    // outside this part in 1.x, which is why sent() reads it from the whole body.
    return c.v1() ? c.body.at(v1_member) : c.body;
}

// The servers' rule for Brazilian numbers, then the JID WhatsApp reports for the account:
// a 13-digit number of country 55 whose area code is 31 or more and whose subscriber digit
// after the ninth "9" is 7, 8 or 9 loses that ninth digit (5531987654321 is sent to and
// recorded as 553187654321@s.whatsapp.net); lower area codes keep it.
std::string brazilian_jid_number(std::string digits) {
    // Counting from 0, digits 2 and 3 are the area code, 4 is the ninth digit and 5 the one after
    // it. Comparing the area code as text works because both sides have two digits. 5511987654321
    // stays as it is since "11" is below "31", and 5531965432109 since '6' is below '7'.
    if (digits.size() == 13 && digits.starts_with("55") && digits.substr(2, 2) >= "31" &&
        digits[4] == '9' && digits[5] >= '7') {
        digits.erase(4, 1);
    }
    return digits;
}

// Text that contains an '@' is taken as a finished JID, so groups pass through unchanged and the
// Brazilian rule does not touch them.
std::string remote_jid(std::string_view number) {
    if (number.find('@') != std::string_view::npos) return std::string(number);
    return user_jid(brazilian_jid_number(digits_of(number)));
}

// A group must be in the directory. For any other JID the part before the '@' must be digits only
// and have an accepted length, so a user part with a letter or a colon is refused.
bool on_whatsapp(std::string_view jid) {
    const std::string_view user = jid.substr(0, jid.find('@'));
    if (jid.ends_with("@g.us")) return find_group(jid) != nullptr;
    return user.find_first_not_of("0123456789") == std::string_view::npos && number_exists(user);
}

// The 201 answer of every send, after the checks the server makes on the recipient.
Reply sent(Context& c, Json message, const char* message_type) {
    const std::string& number = str(c.body, "number");
    const std::string jid = remote_jid(number);
    // Refused before anything is stored, so a failed send leaves no message and no chat behind.
    // The answer shows the number as given next to the JID made from it.
    if (!on_whatsapp(jid)) {
        return error_reply(
            400, Json::array({Json{{"exists", false}, {"jid", jid}, {"number", number}}}));
    }
    Instance& i = *c.instance;
    // Copies the message, because the same value is moved into the answer below.
    SentMessage m{message_id(), jid, object_id(), unix_now(), 0, {}, message, message_type};
    i.messages.push_back(m);
    // A chat is listed once, however many messages go to it.
    if (std::find(i.chats.begin(), i.chats.end(), jid) == i.chats.end()) i.chats.push_back(jid);

    // The id is the one stored with the message, so the client can use it to ask for the status
    // later.
    Json answer{{"key", {{"remoteJid", jid}, {"fromMe", true}, {"id", m.id}}}};
    if (c.v1()) {
        answer["message"] = std::move(message);
        // 1.x sends the time as text, 2.x as a number. Members keep the order in which they are
        // set, so the two branches differ in order as well.
        answer["messageTimestamp"] = std::to_string(m.timestamp);
        answer["status"] = "PENDING";
    } else {
        answer["pushName"] = "";
        answer["status"] = "PENDING";
        answer["message"] = std::move(message);
        answer["contextInfo"] = nullptr;
        answer["messageType"] = message_type;
        answer["messageTimestamp"] = m.timestamp;
        answer["instanceId"] = i.id;
        answer["source"] = "unknown";
    }
    return json_reply(201, answer);
}

// The stored type is "conversation" for both lines, although the 1.x message itself is an
// "extendedTextMessage".
Reply send_text(Context& c) {
    const std::string& text = c.v1() ? str(c.body.at("textMessage"), "text") : str(c.body, "text");
    Json message =
        c.v1() ? Json{{"extendedTextMessage", {{"text", text}}}} : Json{{"conversation", text}};
    return sent(c, std::move(message), "conversation");
}

// Checks the form without decoding: a length that is a multiple of 4, at most two '=' and only at
// the end, and the standard alphabet before them. "QUI=" and "QQ==" pass; "Q===" and "QQ=A" do
// not. Empty text passes too, so send_media() refuses it beforehand.
bool is_base64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    const size_t pad = text.find('=');
    if (pad != std::string_view::npos &&
        (pad + 2 < text.size() || text.find_first_not_of('=', pad) != std::string_view::npos)) {
        return false;
    }
    // Without padding, pad is npos and substr takes the whole text.
    return text.substr(0, pad).find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
           std::string_view::npos;
}

// The error text in send_media() repeats this list; change both together.
constexpr const char* kMediaTypes[] = {"image", "document", "video", "audio"};

Reply send_media(Context& c) {
    const nlohmann::json& m = content(c, "mediaMessage");
    // Prefix for the error texts, so they name the member where that line's body has it.
    const std::string where = c.v1() ? "instance.mediaMessage." : "instance.";
    const std::string& type = str(m, "mediatype");
    if (std::find(std::begin(kMediaTypes), std::end(kMediaTypes), type) == std::end(kMediaTypes)) {
        return error_reply(
            400, Json::array({Json::array({where + "mediatype is not one of enum values: " +
                                           "image,document,video,audio"})}));
    }
    // "media" is optional in the 2.x schema. Missing, it reads as empty and gets the same error as
    // an empty text.
    const std::string media = string_member(m, "media");
    if (media.empty()) {
        return error_reply(
            400, Json::array({Json::array({where + "media does not meet minimum length of 1"})}));
    }
    // A URL is recognised by its lower-case scheme alone and is not fetched; anything else has to
    // be base64.
    const bool url = media.starts_with("https://") || media.starts_with("http://");
    if (!url && !is_base64(media)) return error_list(400, {"Owned media must be a url or base64"});

    // Each closing '=' stands for one byte less: "QUI=" has 4 characters, 4 / 4 * 3 - 1 = 2 bytes.
    // The size behind a URL is not known, so its length is reported as 0.
    const size_t padding =
        url ? 0 : std::count(media.end() - std::min<size_t>(2, media.size()), media.end(), '=');
    // The address and the key are random for each send. The media given by the client is only
    // checked and measured; it does not become part of the stored message.
    Json body{{"url", "https://mmg.whatsapp.net/v/t62.7119-24/" + random_hex(16, false) + ".enc"},
              {"mimetype", string_member(m, "mimetype", "application/octet-stream")},
              {"fileLength", url ? "0" : std::to_string(media.size() / 4 * 3 - padding)},
              {"mediaKey", base64_encode(random_hex(32, false))}};
    // Audio gets no caption and only a document gets a file name, even where the 1.x schema
    // required the client to send both.
    if (type != "audio") body["caption"] = string_member(m, "caption");
    if (type == "document") body["fileName"] = string_member(m, "fileName");
    // The same text is the member that holds the media and the message type: "image" gives
    // "imageMessage".
    const std::string kind = type + "Message";
    return sent(c, Json{{kind, body}}, kind.c_str());
}

// The coordinates are copied as JSON values, so they come back as the kind of number the client
// sent.
Reply send_location(Context& c) {
    const nlohmann::json& l = content(c, "locationMessage");
    return sent(c,
                Json{{"locationMessage",
                      {{"degreesLatitude", l.at("latitude")},
                       {"degreesLongitude", l.at("longitude")},
                       {"name", str(l, "name")},
                       {"address", str(l, "address")}}}},
                "locationMessage");
}

constexpr const char* kButtonTypes[] = {"reply", "copy", "url", "call", "pix"};

// 2.x checks each button like its schema does; the type names are case-sensitive there.
std::optional<Json> button_errors(const nlohmann::json& buttons) {
    // Collects the errors of all buttons, so one answer names every bad one by its index.
    Json messages = Json::array();
    for (size_t n = 0; n < buttons.size(); ++n) {
        const std::string at = "instance.buttons[" + std::to_string(n) + "]";
        const auto& b = buttons[n];
        if (!b.is_object()) {
            messages.push_back(at + " is not of a type(s) object");
            // Something that is not an object has no members to look at, so the other checks are
            // skipped.
            continue;
        }
        for (const char* member : {"type", "displayText"}) {
            // A member of the wrong type gives the same text as a missing one.
            if (!b.contains(member) || !b[member].is_string()) {
                messages.push_back(at + " requires property \"" + member + "\"");
            }
        }
        // Runs only when "type" is a string; otherwise the loop above has already reported it, and
        // it should not be reported twice. "Reply" with a capital is refused.
        if (b.contains("type") && b["type"].is_string() &&
            std::find(std::begin(kButtonTypes), std::end(kButtonTypes),
                      b["type"].get<std::string>()) == std::end(kButtonTypes)) {
            messages.push_back(at + ".type is not one of enum values: reply,copy,url,call,pix");
        }
    }
    if (messages.empty()) return std::nullopt;
    return Json::array({messages});
}

// The order fixes which error wins: the 1.x refusal, then the buttons, then the connection, and
// last the recipient in sent().
Reply send_buttons(Context& c) {
    if (c.v1()) return error_list(400, {"Method not available on WhatsApp Baileys"});
    if (auto errors = button_errors(c.body.at("buttons"))) return error_reply(400, *errors);
    // Stands in for the route's needs_connection, which is false so that the checks above can
    // answer on a closed instance.
    if (c.instance->state != ConnState::open) return error_reply(500, "Connection Closed");
    return sent(c,
                Json{{"buttonsMessage",
                      {{"contentText", str(c.body, "description")},
                       {"footerText", str(c.body, "footer")},
                       {"buttons", c.body.at("buttons")}}}},
                "buttonsMessage");
}

// In 1.x the texts come from "listMessage", in 2.x from the body itself; the message built from
// them is the same for both lines.
Reply send_list(Context& c) {
    const nlohmann::json& l = content(c, "listMessage");
    return sent(c,
                Json{{"listMessage",
                      {{"title", str(l, "title")},
                       {"description", str(l, "description")},
                       {"buttonText", str(l, "buttonText")},
                       {"footerText", str(l, "footerText")},
                       {"sections", l.at("sections")},
                       {"listType", 1}}}},
                "listMessage");
}

// Stores nothing and does not check whether the recipient exists: any number gets a 201 with a new
// random id and the JID made from it.
Reply offer_call(Context& c) {
    const std::string jid = remote_jid(str(c.body, "number"));
    return json_reply(201, Json{{"id", random_hex(32, true)}, {"to", jid}});
}

// Answers an empty body when no session is kept, as the server does for a one-shot start.
Reply start_typebot(Context& c) {
    // Only a kept session gets a JSON answer, so a client must not parse the body without looking.
    // The schema has made sure that the member is a boolean.
    if (!c.body.at("startSession").get<bool>()) return Reply{200, "", "text/plain"};
    return json_reply(200, Json{{"typebot",
                                 {{"url", str(c.body, "url")},
                                  {"remoteJid", str(c.body, "remoteJid")},
                                  {"typebot", str(c.body, "typebot")},
                                  {"variables", c.body.at("variables")}}}});
}

using T = JsonType;

// Each line's schema requires only what its server names when a member is missing; the
// other members are checked for their type when they are there.
constexpr Member kTextV1[] = {{"number", T::string},
                              {"textMessage", T::object},
                              {"textMessage.text", T::string},
                              {"options", T::object, false},
                              {"options.delay", T::integer, false}};
// The false marks a member that may be absent; the entries without it are required.
constexpr Member kTextV2[] = {
    {"number", T::string}, {"text", T::string}, {"delay", T::integer, false}};

// Unlike sendText, this 1.x schema requires "options" with its delay and presence. A dotted name
// is a member inside the object named before the dot.
constexpr Member kMediaV1[] = {
    {"number", T::string},
    {"options", T::object},
    {"options.delay", T::integer},
    {"options.presence", T::string},
    {"mediaMessage", T::object},
    {"mediaMessage.mediatype", T::string},
    {"mediaMessage.fileName", T::string},
    {"mediaMessage.caption", T::string},
    {"mediaMessage.media", T::string},
};
// Only the number and the type are required here; a missing "media" is reported by send_media()
// itself.
constexpr Member kMediaV2[] = {{"number", T::string},          {"mediatype", T::string},
                               {"mimetype", T::string, false}, {"fileName", T::string, false},
                               {"caption", T::string, false},  {"media", T::string, false}};

// The place sits inside "locationMessage" in 1.x and flat in the body in 2.x; content() hides this
// from the handler.
constexpr Member kLocationV1[] = {
    {"number", T::string},
    {"options", T::object},
    {"options.delay", T::integer},
    {"options.presence", T::string},
    {"locationMessage", T::object},
    {"locationMessage.name", T::string},
    {"locationMessage.address", T::string},
    {"locationMessage.latitude", T::number},
    {"locationMessage.longitude", T::number},
};
constexpr Member kLocationV2[] = {{"number", T::string},
                                  {"name", T::string},
                                  {"address", T::string},
                                  {"latitude", T::number},
                                  {"longitude", T::number}};

// Checks only that "buttons" is an array; button_errors() looks at the items. The title and the
// thumbnail are required but are not copied into the stored message.
constexpr Member kButtonsV2[] = {
    {"number", T::string}, {"title", T::string},        {"description", T::string},
    {"footer", T::string}, {"thumbnailUrl", T::string}, {"buttons", T::array},
};

constexpr Member kListV1[] = {
    {"number", T::string},
    {"options", T::object},
    {"options.delay", T::integer},
    {"options.presence", T::string},
    {"listMessage", T::object},
    {"listMessage.title", T::string},
    {"listMessage.description", T::string},
    {"listMessage.buttonText", T::string},
    {"listMessage.footerText", T::string},
    {"listMessage.sections", T::array},
};
// The members of the 1.x "listMessage", flat and without the options. Each one is required because
// send_list() reads it with str() or at().
constexpr Member kListV2[] = {{"number", T::string},      {"title", T::string},
                              {"description", T::string}, {"buttonText", T::string},
                              {"footerText", T::string},  {"sections", T::array}};

constexpr Member kCall[] = {{"number", T::string}, {"callDuration", T::integer}};

// Both lines share this schema. The handler reads these members directly, so they have to stay
// required.
constexpr Member kTypebot[] = {{"url", T::string},
                               {"typebot", T::string},
                               {"remoteJid", T::string},
                               {"startSession", T::boolean},
                               {"variables", T::array}};

// For a line whose body needs no check: 1.x refuses buttons whatever is sent, and the call offer
// has no 1.x route.
constexpr Schema kNone{};

// The status and shape given here are used when a fault replaces the answer; the handlers set
// their own status, so the two must be kept alike. The Typebot start needs no open connection.
constexpr Route kRoutes[] = {
    {"POST", "/message/sendText/", kBoth, Access::instance, 201, Shape::object, true, kTextV1,
     kTextV2, send_text},
    {"POST", "/message/sendMedia/", kBoth, Access::instance, 201, Shape::object, true, kMediaV1,
     kMediaV2, send_media},
    {"POST", "/message/sendLocation/", kBoth, Access::instance, 201, Shape::object, true,
     kLocationV1, kLocationV2, send_location},
    // 1.x refuses buttons whatever the state, so the handler checks the connection itself.
    {"POST", "/message/sendButtons/", kBoth, Access::instance, 201, Shape::object, false, kNone,
     kButtonsV2, send_buttons},
    {"POST", "/message/sendList/", kBoth, Access::instance, 201, Shape::object, true, kListV1,
     kListV2, send_list},
    {"POST", "/call/offer/", kV2, Access::instance, 201, Shape::object, true, kNone, kCall,
     offer_call},
    {"POST", "/typebot/start/", kBoth, Access::instance, 200, Shape::object, false, kTypebot,
     kTypebot, start_typebot},
};

}  // namespace

// Gives the table to find_route(), which keeps only pointers to its rows; the table is static, so
// they stay valid.
std::span<const Route> message_routes() { return kRoutes; }

}  // namespace evolution_sim
