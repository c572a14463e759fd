// Byte and text encodings the simulator needs in its answers and when reading request paths.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace evolution_sim {

std::string base64_encode(std::string_view bytes);

// %XX escapes become their byte; a malformed escape is kept as written, the way the
// server leaves a name it cannot decode.
std::string percent_decode(std::string_view text, bool plus_is_space = false);

// Escapes everything outside the unreserved set, so a name can go back into a URL.
std::string percent_encode(std::string_view text);

// The request target split into its parts.
struct Target {
    std::string raw_path;                      // as received, before the '?'
    std::string path;                          // percent-decoded
    std::map<std::string, std::string> query;  // decoded; the first of repeated names wins
};

Target parse_target(std::string_view target);

}  // namespace evolution_sim
