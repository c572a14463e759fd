// Base64 cleaning: only the alphabet is kept, in order, and cleaning twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client.h"

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// `part` is `whole` with some characters left out.
bool isSubsequence(const std::string& part, const std::string& whole) {
    std::size_t at = 0;
    for (char c : whole) {
        if (at < part.size() && part[at] == c) ++at;
    }
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = evolution::LimparBase64(text);
    for (char c : clean) {
        if (!inAlphabet(c)) std::abort();
    }
    if (!isSubsequence(clean, text)) std::abort();
    if (evolution::LimparBase64(clean) != clean) std::abort();
    std::size_t kept = 0;
    for (char c : text) kept += inAlphabet(c) ? 1 : 0;
    if (kept != clean.size()) std::abort();  // nothing of the alphabet may be dropped
    return 0;
}
