// An answer before it is written to the wire, and the server's error body.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace evolution_sim {

using Json = nlohmann::ordered_json;

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json; charset=utf-8";
};

Reply json_reply(int status, const Json& value);

// {"status":N,"error":"<reason>","response":{"message":X}}; X is whatever the real server
// puts there for that case: an array of texts, a nested array, or a plain text.
Json error_body(int status, Json message);
Reply error_reply(int status, Json message);

// Texts for one error, as an array (the usual shape).
Reply error_list(int status, std::initializer_list<std::string> texts);

const char* reason_phrase(int status);

}  // namespace evolution_sim
