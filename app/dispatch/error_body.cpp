#include "error_body.h"

#include <optional>
#include <string_view>

#include "api/json.h"

namespace app {
namespace {

using evolution::JsonValue;

constexpr std::string_view kConnectionClosed = "Connection Closed";

// response.message of a parsed body; nothing when the body is not such JSON.
std::optional<JsonValue> messageOf(const std::string& errorBody) {
    std::optional<JsonValue> body = evolution::parseJson(errorBody);
    if (!body || !body->isObject()) return std::nullopt;
    const JsonValue* response = body->find("response");
    const JsonValue* message =
        response && response->isObject() ? response->find("message") : nullptr;
    if (!message) return std::nullopt;
    return *message;
}

bool isFalse(const JsonValue& value) {
    return (value.isBool() && !value.boolValue()) || (value.isString() && value.text() == "false");
}

}  // namespace

bool saysNotOnWhatsApp(const std::string& errorBody) {
    const std::optional<JsonValue> message = messageOf(errorBody);
    if (!message || !message->isArray()) return false;
    for (const JsonValue& item : message->items()) {
        const JsonValue* exists = item.isObject() ? item.find("exists") : nullptr;
        if (exists && isFalse(*exists)) return true;
    }
    return false;
}

bool saysConnectionClosed(const std::string& errorBody) {
    const std::optional<JsonValue> message = messageOf(errorBody);
    if (!message) return false;
    if (message->isString()) return message->text() == kConnectionClosed;
    return message->isArray() && message->items().size() == 1 &&
           message->items().front().isString() &&
           message->items().front().text() == kConnectionClosed;
}

}  // namespace app
