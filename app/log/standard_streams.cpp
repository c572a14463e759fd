#include "standard_streams.h"

#include <iostream>

namespace app {
namespace {

// Text waits until this much is pending, then goes out even without a flush.
constexpr std::size_t kPendingBytes = 4096;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a lead byte opens; 1 for anything else, which is
// then written as it is (the conversion shows it as a replacement character).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

std::size_t wholeCharacters(std::string_view utf8) {
    // A character is at most four bytes: only the last three can be a cut one.
    const std::size_t size = utf8.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(utf8[size - back]);
        if (isContinuation(byte)) continue;
        return sequenceLength(byte) > back ? size - back : size;
    }
    return size;
}

StandardStreamBuffer::~StandardStreamBuffer() {
    send();
    if (!pending_.empty()) writeStandard(stream_, pending_);
}

bool StandardStreamBuffer::send() {
    const std::size_t whole = wholeCharacters(pending_);
    if (whole == 0) return true;
    const bool written = writeStandard(stream_, std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return written;
}

StandardStreamBuffer::int_type StandardStreamBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= kPendingBytes && !send()) return traits_type::eof();
    return c;
}

std::streamsize StandardStreamBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.size() >= kPendingBytes && !send()) return 0;
    return count;
}

int StandardStreamBuffer::sync() { return send() ? 0 : -1; }

StandardStreamsThroughConsole::StandardStreamsThroughConsole()
    : outputBefore_(std::cout.rdbuf(&output_)), errorBefore_(std::cerr.rdbuf(&error_)) {}

StandardStreamsThroughConsole::~StandardStreamsThroughConsole() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(outputBefore_);
    std::cerr.rdbuf(errorBefore_);
}

}  // namespace app
