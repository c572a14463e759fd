/*
 * Small helpers that the route files share for lenient member lookup, phone numbers, jids and
 * picture links.
 */
#include "routes.h"

namespace evolution_sim {

std::string Context::picture_url(std::string_view number) const {
    return picture_base + "/_sim/picture/" + percent_encode(number) + ".jpg";
}

// A member of another type counts as missing, and the caller gets the fallback.
std::string string_member(const nlohmann::json& object, const char* name, const char* fallback) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string digits_of(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

std::string user_jid(std::string_view number) { return std::string(number) + "@s.whatsapp.net"; }

// Expects bare digits: a plus sign or a space makes it false, so run digits_of first.
bool number_exists(std::string_view number) {
    return number.size() >= 10 && number.size() <= 15 &&
           number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace evolution_sim
