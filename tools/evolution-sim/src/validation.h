// Checks a request body against the members an operation needs, and words the failure the
// way the server's JSON-schema validator does:
//   [["instance requires property \"textMessage\"", "instance.number is not of a type(s) string"]]
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "reply.h"

namespace evolution_sim {

enum class JsonType { string, integer, number, boolean, object, array };

struct Member {
    const char* path;  // dotted: "textMessage.text"; list a parent before its members
    JsonType type;
    bool required = true;  // false: checked for its type only when it is there
};

using Schema = std::span<const Member>;

// The nested-array message for a 400 answer, or nothing when the body fits.
std::optional<Json> schema_errors(const nlohmann::json& body, Schema schema);

}  // namespace evolution_sim
