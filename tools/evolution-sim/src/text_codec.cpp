/*
 * Converts bytes to base64, handles percent escapes in both directions, and splits a request
 * target into path and query. parse_target() cuts at the separators first and decodes each piece
 * afterwards, so an escaped '&' or '=' remains part of a name or value. None of the functions
 * keeps state between calls.
 */
#include "text_codec.h"

#include <cstdint>

namespace evolution_sim {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The step through uint8_t matters where char is signed: a byte such as 0xE9 would
        // otherwise be sign-extended and overwrite the bits of its neighbours.
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) |
                           (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two bytes are left, and the missing ones count as zero bits. "Ma" gives 0x4D6100 and
    // so "TWE="; "M" alone gives "TQ==".
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two characters after the '%', so a text ending in "%4" is kept.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // After a malformed escape only the '%' is copied and scanning goes on right behind it:
        // "%%41" becomes "%A". A '+' that came from "%2B" never gets here, so it stays a plus.
        out += (plus_is_space && c == '+') ? ' ' : c;
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // As unsigned, the byte shifted right by 4 stays within 0 to 15 and is a valid index into
        // kHex.
        const auto u = static_cast<unsigned char>(c);
        if (is_unreserved(u)) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

Target parse_target(std::string_view target) {
    Target t;
    const size_t q = target.find('?');
    // The undecoded form is kept because decoding "%2F" would make it look like a path separator.
    t.raw_path = std::string(target.substr(0, q));
    t.path = percent_decode(t.raw_path);
    if (q == std::string_view::npos) return t;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Skips the empty pieces that "a=1&&b=2" or a trailing '&' would produce.
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            std::string name = percent_decode(pair.substr(0, eq), true);
            // A name without '=' gets an empty value. Only the first '=' splits, so "a=b=c" gives
            // "b=c".
            std::string value =
                eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1), true);
            t.query.emplace(std::move(name), std::move(value));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return t;
}

}  // namespace evolution_sim
