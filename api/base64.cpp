/*
 * Turns bytes into base64 either as one finished string or as a JSON body handed out in pieces by
 * repeated read() calls. The body's length is worked out in the constructor by counting alone, so
 * it must match exactly what read() later produces. Inside read(), whole groups go straight into
 * the caller's buffer, and a small pending buffer carries a group that does not fit over to the
 * next call. Both routes advance the same input position, bytesEncoded_.
 */
#include "base64.h"

#include <algorithm>
#include <cstring>

namespace evolution {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kSlash = 63;  // index of "/" in the alphabet

// The four alphabet indexes of one group of up to three bytes; -1 for padding.
std::array<int, 4> groupIndexes(std::string_view bytes, std::size_t at) {
    // The subtraction is unsigned, so `at` must not lie beyond the end; every caller passes an
    // offset below bytes.size().
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    const auto byte = [&](std::size_t k) {
        // Missing bytes count as zero bits. The cast keeps bytes from 0x80 up from being
        // sign-extended over their neighbours.
        return k < n ? static_cast<unsigned char>(bytes[at + k]) : 0u;
    };
    const unsigned triple = (byte(0) << 16) | (byte(1) << 8) | byte(2);
    // A lone byte 0x4D makes the triple 0x4D0000, so the indexes are 19, 16, -1, -1, which is
    // "TQ==".
    return {static_cast<int>((triple >> 18) & 63), static_cast<int>((triple >> 12) & 63),
            n > 1 ? static_cast<int>((triple >> 6) & 63) : -1,
            n > 2 ? static_cast<int>(triple & 63) : -1};
}

// Number of "/" in the base64 of `bytes`, counted without producing it.
std::uint64_t slashCount(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 3 * 3;
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < whole; at += 3) {
        const unsigned triple = (in[at] << 16) | (in[at + 1] << 8) | in[at + 2];
        count += ((triple >> 18) & 63) == kSlash;
        count += ((triple >> 12) & 63) == kSlash;
        count += ((triple >> 6) & 63) == kSlash;
        count += (triple & 63) == kSlash;
    }
    if (whole < bytes.size()) {
        // Padding cannot be miscounted: -1 converted to unsigned is far from 63.
        for (const int index : groupIndexes(bytes, whole)) count += index == kSlash;
    }
    return count;
}

// Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 0 bytes give 0.
std::uint64_t encodedLength(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve(encodedLength(bytes.size()));
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        for (const int index : groupIndexes(bytes, at)) out += index < 0 ? '=' : kAlphabet[index];
    }
    return out;
}

// Each "/" costs one extra character for its backslash: three 0xFF bytes encode to "////" and
// count as 4 + 4 = 8. size_ reads split_ after the move, which works because split_ is declared,
// and so initialised, first.
Base64JsonBody::Base64JsonBody(JsonSplit split, std::string_view bytes)
    : split_(std::move(split)),
      bytes_(bytes),
      size_(split_.before.size() + encodedLength(bytes.size()) + slashCount(bytes) +
            split_.after.size()) {}

// Call only when pending_ is fully sent, since it is overwritten, and while input remains.
void Base64JsonBody::encodeNextGroup() {
    pendingStart_ = pendingEnd_ = 0;
    for (const int index : groupIndexes(bytes_, bytesEncoded_)) {
        if (index == kSlash) pending_[pendingEnd_++] = '\\';
        pending_[pendingEnd_++] = index < 0 ? '=' : kAlphabet[index];
    }
    // Clamped because the last group may be short; read() tests for the end by equality.
    bytesEncoded_ = std::min(bytes_.size(), bytesEncoded_ + 3);
}

std::size_t Base64JsonBody::encodeWholeGroups(char* out, std::size_t room) {
    // Each group takes at most 8 characters ("\/" four times).
    const auto* in = reinterpret_cast<const unsigned char*>(bytes_.data());
    std::size_t written = 0;
    // A final group of one or two bytes is left alone here because it needs padding.
    while (bytesEncoded_ + 3 <= bytes_.size() && room - written >= 8) {
        const std::size_t at = bytesEncoded_;
        const unsigned triple = (in[at] << 16) | (in[at + 1] << 8) | in[at + 2];
        for (const unsigned shift : {18u, 12u, 6u, 0u}) {
            const unsigned index = (triple >> shift) & 63;
            if (index == kSlash) out[written++] = '\\';
            out[written++] = kAlphabet[index];
        }
        bytesEncoded_ += 3;
    }
    return written;
}

std::size_t Base64JsonBody::read(char* buffer, std::size_t capacity) {
    std::size_t written = 0;
    const auto copy = [&](std::string_view from, std::size_t& sent) {
        const std::size_t n = std::min(capacity - written, from.size() - sent);
        std::memcpy(buffer + written, from.data() + sent, n);
        sent += n;
        written += n;
    };
    copy(split_.before, beforeSent_);
    while (written < capacity && beforeSent_ == split_.before.size()) {
        // The direct route is open only when nothing is pending; otherwise later groups would
        // overtake characters still held back.
        if (pendingStart_ == pendingEnd_) {
            written += encodeWholeGroups(buffer + written, capacity - written);
            if (written == capacity) break;
            // Too little room for a whole group, or only a last partial group.
            if (bytesEncoded_ == bytes_.size()) break;
            encodeNextGroup();
        }
        // With 5 places left and 8 pending characters, 5 go out now and the other 3 start the next
        // call.
        const std::size_t n = std::min(capacity - written, pendingEnd_ - pendingStart_);
        std::memcpy(buffer + written, pending_.data() + pendingStart_, n);
        pendingStart_ += n;
        written += n;
    }
    // The loop also ends on a full buffer, so all three conditions are checked before the closing
    // text may follow.
    const bool middleDone = beforeSent_ == split_.before.size() && bytesEncoded_ == bytes_.size() &&
                            pendingStart_ == pendingEnd_;
    if (middleDone) copy(split_.after, afterSent_);
    return written;
}

}  // namespace evolution
