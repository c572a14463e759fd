/*
 * Makes random identifiers, a repeatable hash and the current time as number and text. The
 * identifiers all come from random_hex, which draws from one engine shared by all threads under a
 * lock. stable_hash uses no random state, so equal text gives an equal result.
 */
#include "ids.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace evolution_sim {

namespace {

// Hands the lock back through the parameter, so the caller keeps the engine to itself until its
// own lock goes out of scope.
std::mt19937_64& generator(std::unique_lock<std::mutex>& lock) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    lock = std::unique_lock<std::mutex>(mutex);
    return engine;
}

}  // namespace

std::string random_hex(size_t digits, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::unique_lock<std::mutex> lock;
    auto& engine = generator(lock);
    std::string out;
    out.reserve(digits);
    // The low four bits give an index from 0 to 15, which fits the alphabet exactly.
    for (size_t i = 0; i < digits; ++i) out += alphabet[engine() & 15];
    return out;
}

namespace {

std::string uuid(bool upper) {
    std::string hex = random_hex(32, upper);
    hex[12] = '4';                                             // version 4
    static constexpr char kVariants[2][5] = {"89ab", "89AB"};  // RFC 4122 variant
    // The random digit picks one of the four allowed ones by its character code: '7' is 55, 55 % 4
    // is 3, which gives 'b' or 'B'.
    hex[16] = kVariants[upper ? 1 : 0][static_cast<unsigned char>(hex[16]) % 4];
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20);
}

}  // namespace

std::string uuid_upper() { return uuid(true); }
std::string uuid_lower() { return uuid(false); }
std::string message_id() { return "3EB0" + random_hex(16, true); }
std::string object_id() { return random_hex(24, false); }

uint64_t stable_hash(std::string_view text) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended, which would change the upper
        // bits of the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

int64_t unix_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two parts cannot disagree.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03lldZ", text, static_cast<long long>(millis));
    return out;
}

}  // namespace evolution_sim
