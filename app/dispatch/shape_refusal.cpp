#include "shape_refusal.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "api/errors.h"
#include "api/json.h"
#include "app/texts/log_texts.h"

namespace app {
namespace {

using evolution::JsonValue;
using evolution::TVersionOption;

// The top-level members each API version's validator requires of the client's requests and
// the other version's request schema does not hold: a request in the other schema is
// refused naming one of them. "number" is in both schemas and tells nothing.
struct LineMembers {
    TVersionOption line;
    std::initializer_list<std::string_view> members;
};

const LineMembers kOwnMembers[] = {
    {TVersionOption::V1,
     {"textMessage", "mediaMessage", "locationMessage", "listMessage", "reject_call",
      "groups_ignore", "always_online", "read_messages", "read_status", "sync_full_history"}},
    {TVersionOption::V2,
     {"text", "mediatype", "media", "latitude", "longitude", "sections", "rejectCall",
      "groupsIgnore", "alwaysOnline", "readMessages", "readStatus", "syncFullHistory"}},
};

constexpr std::string_view kRequires = "instance requires property \"";

bool lineRequires(TVersionOption line, std::string_view member) {
    for (const LineMembers& own : kOwnMembers) {
        if (own.line != line) continue;
        return std::find(own.members.begin(), own.members.end(), member) != own.members.end();
    }
    return false;
}

// The member a validator's message says is missing from the top level of the body.
std::optional<std::string_view> requiredMember(std::string_view message) {
    if (!message.starts_with(kRequires) || !message.ends_with('"')) return std::nullopt;
    message.remove_prefix(kRequires.size());
    message.remove_suffix(1);
    if (message.empty() || message.find('"') != std::string_view::npos) return std::nullopt;
    return message;
}

// The validator's messages: {"response":{"message":[["...","..."]]}}; empty otherwise.
std::vector<std::string_view> validatorMessages(const JsonValue& body) {
    std::vector<std::string_view> messages;
    const JsonValue* response = body.find("response");
    const JsonValue* list = response ? response->find("message") : nullptr;
    if (!list || !list->isArray()) return messages;
    for (const JsonValue& group : list->items()) {
        if (!group.isArray()) return {};  // [{"exists":false,...}] and the like
        for (const JsonValue& message : group.items()) {
            if (message.isString()) messages.push_back(message.text());
        }
    }
    return messages;
}

}  // namespace

std::optional<ShapeRefusal> shapeRefusal(long status, const std::string& errorBody,
                                         TVersionOption spoken) {
    if (status != 400 || spoken == TVersionOption::Unknown) return std::nullopt;
    const std::optional<JsonValue> body = evolution::parseJson(errorBody);
    if (!body) return std::nullopt;
    const TVersionOption other = otherLine(spoken);
    std::optional<ShapeRefusal> found;
    for (const std::string_view message : validatorMessages(*body)) {
        const std::optional<std::string_view> member = requiredMember(message);
        if (!member) continue;
        // A member of the schema in use is missing: the request itself is wrong.
        if (lineRequires(spoken, *member)) return std::nullopt;
        if (!found && lineRequires(other, *member))
            found = ShapeRefusal{other, std::string(*member)};
    }
    return found;
}

std::optional<ShapeRefusal> shapeRefusal(const std::exception_ptr& failure, TVersionOption spoken) {
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        return shapeRefusal(error.status(), error.errorBody(), spoken);
    } catch (...) {
        return std::nullopt;
    }
}

const char* lineLabel(TVersionOption line) { return line == TVersionOption::V2 ? "2.x" : "1.x"; }

TVersionOption otherLine(TVersionOption line) {
    return line == TVersionOption::V1 ? TVersionOption::V2 : TVersionOption::V1;
}

std::string shapeRefusalReason(const ShapeRefusal& refusal) {
    return texto::kRecusaEsquema + std::string(lineLabel(otherLine(refusal.line))) +
           texto::kRecusaEsquemaExige + refusal.member + texto::kRecusaEsquemaMembro +
           lineLabel(refusal.line);
}

}  // namespace app
