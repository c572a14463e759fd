/*
 * Checks a JSON body against a list of dotted member paths and gathers a message for each required
 * member that is missing and each present one of the wrong type. schema_errors() takes the entries
 * in order; parent_of() walks to the enclosing object and has_type() judges the value found there.
 * An entry whose parent cannot be reached is passed over in silence, so the parent needs an entry
 * of its own to be reported.
 */
#include "validation.h"

#include <string>
#include <string_view>

namespace evolution_sim {

namespace {

const char* type_name(JsonType type) {
    switch (type) {
        case JsonType::string:
            return "string";
        case JsonType::integer:
            return "integer";
        case JsonType::number:
            return "number";
        case JsonType::boolean:
            return "boolean";
        case JsonType::object:
            return "object";
        case JsonType::array:
            return "array";
    }
    // Reached only for a value outside the enumerators, since every one of them returns above.
    return "object";
}

bool has_type(const nlohmann::json& value, JsonType type) {
    switch (type) {
        case JsonType::string:
            return value.is_string();
        case JsonType::integer:
            // A value written as 5.0 is parsed as floating point and fails here, though it passes
            // as a number.
            return value.is_number_integer();
        case JsonType::number:
            return value.is_number();
        case JsonType::boolean:
            return value.is_boolean();
        case JsonType::object:
            return value.is_object();
        case JsonType::array:
            return value.is_array();
    }
    return false;
}

// Walks to the parent object of a dotted path; nothing when a parent is missing or of
// another type (that parent has been reported already).
const nlohmann::json* parent_of(const nlohmann::json& body, std::string_view path,
                                std::string& parent_path, std::string_view& leaf) {
    const nlohmann::json* node = &body;
    parent_path = "instance";
    size_t dot;
    while ((dot = path.find('.')) != std::string_view::npos) {
        const std::string step(path.substr(0, dot));
        // Tested at each step because operator[] on a const object requires the key to exist.
        if (!node->is_object() || !node->contains(step)) return nullptr;
        node = &(*node)[step];
        parent_path += '.' + step;
        path.remove_prefix(dot + 1);
    }
    // The view points into the schema's own path. For "textMessage.text" the loop ends with
    // parent_path at "instance.textMessage" and leaf at "text".
    leaf = path;
    return node->is_object() ? node : nullptr;
}

}  // namespace

std::optional<Json> schema_errors(const nlohmann::json& body, Schema schema) {
    Json messages = Json::array();
    if (!body.is_object()) {
        messages.push_back("instance is not of a type(s) object");
        return Json::array({messages});
    }
    for (const Member& member : schema) {
        std::string parent_path;
        std::string_view leaf;
        const nlohmann::json* parent = parent_of(body, member.path, parent_path, leaf);
        if (parent == nullptr) continue;
        const std::string name(leaf);
        // A member set to null is present, so it fails the type check even when it is optional.
        if (!parent->contains(name)) {
            if (!member.required) continue;
            messages.push_back(parent_path + " requires property \"" + name + "\"");
        } else if (!has_type((*parent)[name], member.type)) {
            messages.push_back(parent_path + '.' + name + " is not of a type(s) " +
                               type_name(member.type));
        }
    }
    if (messages.empty()) return std::nullopt;
    // The outer array always holds exactly one element, the list of messages.
    return Json::array({messages});
}

}  // namespace evolution_sim
