/*
 * Converts text between a code page and UTF-8 and precomputes byte-level case maps. Pure ASCII
 * text is returned unchanged; the rest goes through the system converter. The constructor fills
 * the maps with these same conversions, so the converter must exist before buildCaseMaps runs.
 */
#include "store/codepage.h"

#include <algorithm>

#include "store/codepage_system.h"

namespace store {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case partners of the Latin-1 letters, which cover the Western OEM code pages.
char32_t upperOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // Lower and upper case lie 0x20 apart here: 0xE7 (ç) gives 0xC7 (Ç). 0xF7 is the division
    // sign, not a letter, and the partner of 0xFF (ÿ) lies outside the block, at 0x178.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    return c;
}

char32_t lowerOf(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // 0xD7 is the multiplication sign, so it is left alone like 0xF7 above.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    return c;
}

// Decodes a UTF-8 text holding exactly one character below U+10000; 0 otherwise.
char32_t singleCodePoint(const std::string& utf8) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1 && b(0) < 0x80) return b(0);
    // C3 A7 gives (0x03 << 6) | 0x27 = 0xE7.
    if (utf8.size() == 2 && (b(0) & 0xE0) == 0xC0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (utf8.size() == 3 && (b(0) & 0xF0) == 0xE0) {
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    return 0;
}

}  // namespace

// Inverse of singleCodePoint for the two- and three-byte forms: 0xE7 becomes C3 A7. The range is
// not checked, so surrogates and values above 0x10FFFF must not be passed in.
std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

CodePage::CodePage(const std::string& name)
    : name_(name), converter_(std::make_unique<CodePageConverter>(name)) {
    buildCaseMaps();
}

// Defined here because the header only forward-declares CodePageConverter, and unique_ptr needs
// the full type to delete it.
CodePage::~CodePage() = default;

std::string CodePage::toUtf8(std::string_view stored) const {
    // Relies on the code page agreeing with ASCII below 0x80.
    if (isAscii(stored)) return std::string(stored);
    return converter_->decode(stored);
}

std::optional<std::string> CodePage::fromUtf8(std::string_view utf8) const {
    if (isAscii(utf8)) return std::string(utf8);
    auto out = converter_->encode(utf8);
    // Bytes a code page maps to several characters would not survive the round trip.
    if (out && toUtf8(*out) != utf8) return std::nullopt;
    return out;
}

// Takes each byte to its character, finds the case partner and converts that back to a byte. In
// CP850, 0x87 (ç) maps up to 0x80 (Ç). In CP437, á has a byte but Á has none, so 0xA0 stays as it
// is.
void CodePage::buildCaseMaps() {
    for (int byte = 0; byte < 256; ++byte) {
        upper_[byte] = lower_[byte] = static_cast<std::uint8_t>(byte);
        const std::string single(1, static_cast<char>(byte));
        const char32_t c = singleCodePoint(toUtf8(single));
        // Zero means byte 0 itself or a byte that decodes to several characters; both keep the
        // identity set above.
        if (c == 0) continue;
        const auto partner = [&](char32_t other) -> std::uint8_t {
            if (other == c) return static_cast<std::uint8_t>(byte);
            const auto stored = fromUtf8(utf8Of(other));
            if (!stored || stored->size() != 1) return static_cast<std::uint8_t>(byte);
            return static_cast<std::uint8_t>((*stored)[0]);
        };
        upper_[byte] = partner(upperOf(c));
        lower_[byte] = partner(lowerOf(c));
    }
}

}  // namespace store
