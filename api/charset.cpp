/*
 * Finds the charset named in a Content-Type value, converts bytes from it to UTF-8, and repairs
 * text that is not valid UTF-8. Input declared as UTF-8, with no charset, or with one the
 * converter rejects goes through the repair instead of a conversion. That repair walks the text
 * with utf8SequenceLength, which alone decides what is valid.
 */
#include "charset.h"

#include <memory>

#include "store/codepage_system.h"

namespace evolution {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares exactly, so the name must already be lower-cased, as charsetOf returns it.
bool isUtf8Name(std::string_view charset) { return charset == "utf-8" || charset == "utf8"; }

}  // namespace

std::string charsetOf(std::string_view contentType) {
    std::size_t semicolon = contentType.find(';');
    // Starting at the first semicolon skips the media type itself; a value without parameters
    // never enters the loop.
    while (semicolon != std::string_view::npos) {
        std::string_view rest = contentType.substr(semicolon + 1);
        const std::size_t next = rest.find(';');
        std::string_view param = trim(rest.substr(0, next));
        const std::size_t equals = param.find('=');
        if (equals != std::string_view::npos) {
            std::string name;
            for (char c : trim(param.substr(0, equals))) name += lower(c);
            if (name == "charset") {
                std::string_view value = trim(param.substr(equals + 1));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                std::string result;
                for (char c : value) result += lower(c);
                return result;
            }
        }
        // `next` counts from the start of `rest`, so it is shifted back to a position in
        // contentType. In "a/b;c=d;charset=x" the first semicolon is at 3 and next is 3, giving 3
        // + 1 + 3 = 7.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

std::string decodeToUtf8(std::string_view bytes, std::string_view charset) {
    if (charset.empty() || isUtf8Name(charset)) return sanitizeUtf8(bytes);
    std::unique_ptr<store::CodePageConverter> converter;
    try {
        converter = std::make_unique<store::CodePageConverter>(std::string(charset));
    } catch (const std::exception&) {
        return sanitizeUtf8(bytes);  // a charset the system does not know
    }
    return converter->decode(bytes);
}

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t length;
    // Only the second byte has narrower limits: after E0 and F0 they shut out overlong forms,
    // after ED surrogates, after F4 anything above U+10FFFF.
    unsigned char min1 = 0x80, max1 = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) min1 = 0xA0;
        if (b0 == 0xED) max1 = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) min1 = 0x90;
        if (b0 == 0xF4) max1 = 0x8F;
    } else {
        // Stray continuation bytes (80 to BF), C0, C1 and everything from F5 up cannot start a
        // sequence.
        return 0;
    }
    // Must come before the following bytes are read, as the text may end in mid-sequence.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < min1 || byte(i + 1) > max1) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Skips one byte only, so a valid character right after a broken lead survives: C3 41
            // becomes U+FFFD and "A".
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace evolution
