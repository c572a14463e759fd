/*
 * Decodes base64 text and checks that the resulting bytes form a complete PNG. The check walks the
 * chunks from the signature to IEND, testing bounds and CRC and gathering the image data, then
 * inflates that data and compares its size with what the header promises. The first problem found
 * ends the check and is returned as a short reason, and only a run through all steps marks the
 * result valid.
 */
#include "png_check.h"

#include <zlib.h>

#include <cstdint>

namespace sim_test {

// Each character adds 6 bits, and a byte is taken as soon as 8 are there. For "QUJD" the values 16
// and 20 make 1044 in 12 bits; shifted right by 4 that is 65, "A". Decoding stops at the first
// "=", and a foreign character gives an empty string.
std::string base64_decode(const std::string& text) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return {};
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xff);
        }
    }
    return out;
}

namespace {

// Reads four bytes, highest first, as PNG stores its numbers. The uint8_t casts keep bytes above
// 127 from being sign-extended.
uint32_t u32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

PngInfo fail(std::string why) {
    PngInfo info;
    info.problem = std::move(why);
    return info;
}

}  // namespace

PngInfo inspect_png(const std::string& bytes) {
    // Input shorter than 8 bytes compares as unequal, so it fails here too.
    if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return fail("signature");
    PngInfo info;
    unsigned channels = 0;
    std::string idat;
    bool ended = false;
    for (size_t at = 8; at < bytes.size() && !ended;) {
        // A chunk takes 12 bytes besides its data: 4 each for length, type and CRC.
        if (at + 12 > bytes.size()) return fail("truncated chunk");
        const uint32_t length = u32(bytes, at);
        if (at + 12 + length > bytes.size()) return fail("chunk past the end");
        const std::string type = bytes.substr(at + 4, 4);
        const auto* crc_from = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
        // The CRC covers the type and the data but not the length field, hence the start at at + 4
        // and the 4 extra bytes.
        if (crc32(0, crc_from, length + 4) != u32(bytes, at + 8 + length)) return fail("CRC");
        const std::string data = bytes.substr(at + 8, length);
        if (type == "IHDR") {
            info.width = u32(data, 0);
            info.height = u32(data, 4);
            // Channels by colour type: grey 1, RGB 3, RGBA 4. Others give 0 and are refused.
            channels = data[9] == 0 ? 1 : data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
            if (data[8] != 8 || channels == 0) return fail("unexpected pixel format");
        } else if (type == "IDAT") {
            // All IDAT chunks together form one zlib stream, so they are joined before inflating.
            idat += data;
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || info.width == 0 || info.height == 0) return fail("missing IHDR or IEND");
    // Each row has one filter byte before its pixels: 100 RGB pixels take 301 bytes.
    uLongf expected = (info.width * channels + 1) * info.height;
    // The spare byte lets data that is one byte too long show up as a wrong size.
    std::string raw(expected + 1, '\0');
    uLongf got = raw.size();
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got,
                   reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        got != expected) {
        return fail("image data does not inflate to the promised rows");
    }
    info.valid = true;
    return info;
}

}  // namespace sim_test
