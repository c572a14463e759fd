// Identifiers shaped like the ones the real server hands out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace evolution_sim {

std::string random_hex(size_t digits, bool upper);
std::string uuid_upper();  // instance tokens the server makes itself
std::string uuid_lower();  // instance ids
std::string message_id();  // "3EB0" and 16 upper-case hex digits, like Baileys' ids
std::string object_id();   // 24 hex digits, the 1.x database ids

// A stable 64-bit hash, so pictures and owner numbers stay the same for the same name.
uint64_t stable_hash(std::string_view text);

// Seconds and an ISO-8601 UTC text of the current time.
int64_t unix_now();
std::string iso_now();

}  // namespace evolution_sim
