#include "message_lookup.h"

#include <charconv>
#include <string>
#include <vector>

#include "client.h"
#include "errors.h"
#include "request.h"

namespace evolution {
namespace {

// Where each kind of stored message keeps the words the dispatcher sent.
struct TextPlace {
    const char* messageMember;
    const char* textMember;  // nullptr: the member itself is the text
};

constexpr TextPlace kTextPlaces[] = {
    {"conversation", nullptr},      {"extendedTextMessage", "text"},
    {"documentMessage", "caption"}, {"documentWithCaptionMessage", "caption"},
    {"imageMessage", "caption"},    {"videoMessage", "caption"},
};

// A number or a numeric string; 0 when it is neither.
std::int64_t timestampOf(const JsonValue* value) {
    // from_chars stops at the first character that does not belong to an integer, so
    // "1700000000.5" gives 1700000000. Without a leading integer, or on overflow, seconds stays 0.
    if (value == nullptr || !(value->isNumber() || value->isString())) return 0;
    std::int64_t seconds = 0;
    const std::string& text = value->text();
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    return seconds;
}

// An audio message has no words to compare, so its presence is enough for an empty text. Elsewhere
// the member must be a string with exactly the same bytes; an image without a caption member does
// not match an empty text.
bool holdsText(const JsonValue* message, const std::string& text) {
    if (message == nullptr || !message->isObject()) return false;
    if (text.empty() && message->find("audioMessage") != nullptr) return true;
    for (const TextPlace& place : kTextPlaces) {
        const JsonValue* member = message->find(place.messageMember);
        if (member == nullptr) continue;
        const JsonValue* words = place.textMember ? member->find(place.textMember) : member;
        if (words != nullptr && words->isString() && words->text() == text) return true;
    }
    return false;
}

bool matches(const JsonValue& stored, const std::string& jid, const std::string& text,
             std::int64_t notBeforeS) {
    if (!stored.isObject()) return false;
    const JsonValue* key = stored.find("key");
    if (key == nullptr || !key->isObject()) return false;
    const JsonValue* remote = key->find("remoteJid");
    const JsonValue* fromMe = key->find("fromMe");
    if (remote == nullptr || remote->text() != jid) return false;
    // Only an explicit false rules the record out; a missing or non-boolean member passes.
    if (fromMe != nullptr && fromMe->isBool() && !fromMe->boolValue()) return false;
    // With notBeforeS at 1000, a stamp of 880 still passes and 879 does not. A record without a
    // usable stamp counts as 0 and so fails against any present-day time.
    if (timestampOf(stored.find("messageTimestamp")) < notBeforeS - kClockMarginS) return false;
    return holdsText(stored.find("message"), text);
}

// 2.x: {"messages":{"records":[...]}}; 1.x: the array itself.
const JsonValue& storedMessages(const std::optional<JsonValue>& answer, bool& paged) {
    // The caller needs to know the shape as well as the array, because an empty list means
    // something different in each. The result is a reference, so the answer must stay alive while
    // it is used.
    paged = answer && answer->isObject();
    if (!paged) return requireArray(answer);
    const JsonValue& messages = requiredObject(&*answer, "messages");
    return requireKind(requiredMember(&messages, "records"), JsonValue::Kind::Array, "records");
}

}  // namespace

namespace {

// The servers' own rule for Brazilian numbers: a 13-digit number of country 55 whose area code
// is 31 or more and whose digit after the ninth "9" is 7, 8 or 9 is sent to, and stored under,
// the JID without that ninth digit ("5531987654321" as "553187654321@s.whatsapp.net"). The
// store is searched by JID, so both are asked (the rule is the servers', and may change).
std::vector<std::string> jidsOf(const std::string& number) {
    std::vector<std::string> jids = {number + std::string(kUserJidSuffix)};
    if (number.size() == 13 && number.starts_with("55") && number.substr(2, 2) >= "31" &&
        number[4] == '9' && number[5] >= '7') {
        jids.push_back(number.substr(0, 4) + number.substr(5) + std::string(kUserJidSuffix));
    }
    return jids;
}

SentLookup lookUnder(const TApiVaVovazo& client, const std::string& jid, const std::string& text,
                     std::int64_t notBeforeS) {
    const JsonValue body = JsonValue::object({
        {"where", JsonValue::object({{"key", JsonValue::object({
                                                 {"remoteJid", JsonValue::string(jid)},
                                                 {"fromMe", JsonValue::boolean(true)},
                                             })}})},
        {"page", JsonValue::integer(1)},
        {"offset", JsonValue::integer(100)},
    });
    const ClientSettings& settings = client.settings();
    const auto answer =
        performJson(settings, jsonRequest("POST", instancePath(settings, "/chat/findMessages/"),
                                          KeyKind::Instance, body));
    bool paged = false;
    const JsonValue& stored = storedMessages(answer, paged);
    for (const JsonValue& message : stored.items()) {
        if (!matches(message, jid, text, notBeforeS)) continue;
        const JsonValue* key = message.find("key");
        return {LookupAnswer::Found, optionalText(key, "id").value_or("")};
    }
    // A 1.x server without a database answers [] whatever was sent.
    if (!paged && stored.items().empty()) return {LookupAnswer::CannotTell, {}};
    return {LookupAnswer::NotFound, {}};
}

}  // namespace

SentLookup findSentMessage(const TApiVaVovazo& client, const std::string& number,
                           const std::string& text, std::int64_t notBeforeS) {
    LookupAnswer answer = LookupAnswer::CannotTell;
    for (const std::string& jid : jidsOf(client.NormalizarNumero(number))) {
        const SentLookup found = lookUnder(client, jid, text, notBeforeS);
        if (found.answer == LookupAnswer::Found) return found;
        if (found.answer == LookupAnswer::NotFound) answer = LookupAnswer::NotFound;
    }
    return {answer, {}};
}

}  // namespace evolution
