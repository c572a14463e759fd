/*
 * Settings bytes come in with an unknown encoding and leave as UTF-8. A byte-order mark settles
 * the question first; without one, bytes that pass the strict UTF-8 check are copied unchanged,
 * and what fails it goes through the Windows-1252 table.
 */
#include "ini_text.h"

#include <cstdint>

#include "store/codepage.h"

namespace app {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Unpaired surrogates and an odd last byte become U+FFFD, as Windows' converter makes them.
std::string utf16AsUtf8(std::string_view bytes, bool bigEndian) {
    // Reads the two bytes at `at` and `at + 1`, so the caller must know both exist. Little-endian
    // E9 00 gives 0x00E9.
    const auto unit = [&](std::size_t at) -> std::uint32_t {
        const auto hi = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[at + (bigEndian ? 1 : 0)]);
        return (static_cast<std::uint32_t>(hi) << 8) | lo;
    };
    std::string out;
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        std::uint32_t c = unit(at);
        // The second half of a pair is read only when it is whole, which needs `at + 3` inside the
        // text.
        if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size()) {
            const std::uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two
                // skips the low half just used.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        out += store::utf8Of(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    if (at < bytes.size()) out += store::utf8Of(0xFFFD);
    return out;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        int more = 0;
        std::uint32_t c = lead;
        if (lead < 0x80) {
            more = 0;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            more = 1, c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            more = 2, c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            more = 3, c = lead & 0x07;
        } else {
            return false;
        }
        // `at + more` is the last byte of the sequence, so a text cut in mid-character is refused
        // before any read past its end.
        if (more > 0 && at + more >= bytes.size()) return false;
        for (int n = 1; n <= more; ++n) {
            const auto next = static_cast<unsigned char>(bytes[at + n]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
            (more == 3 && (c < 0x10000 || c > 0x10FFFF))) {
            return false;
        }
        at += more + 1;
    }
    return true;
}

}  // namespace

std::string iniTextAsUtf8(std::string_view bytes) {
    // The mark is itself well-formed UTF-8, so it must be looked for before isUtf8, or it would
    // stay in the text.
    if (bytes.starts_with(kUtf8Mark)) return std::string(bytes.substr(kUtf8Mark.size()));
    if (bytes.starts_with(kUtf16LeMark)) return utf16AsUtf8(bytes.substr(2), false);
    if (bytes.starts_with(kUtf16BeMark)) return utf16AsUtf8(bytes.substr(2), true);
    if (isUtf8(bytes)) return std::string(bytes);
    static const store::CodePage ansi("WINDOWS-1252");
    return ansi.toUtf8(bytes);
}

}  // namespace app
