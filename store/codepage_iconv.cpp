/*
 * Implements the converter with two iconv descriptors, one per direction, opened once and reused
 * by each call. Both directions share one conversion loop and differ in how they treat bad input:
 * decoding replaces it, encoding gives up. A descriptor carries conversion state, so calls in the
 * same direction on one converter must not overlap.
 */
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "store/codepage_system.h"
#include "store/table.h"

namespace store {

namespace {

struct IconvCloser {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle openIconv(const std::string& to, const std::string& from) {
    iconv_t handle = iconv_open(to.c_str(), from.c_str());
    // iconv_open signals failure with -1, not null, so this check has to come before the handle
    // gets an owner that would close it.
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        throw StoreError("página de código desconhecida: " + (to == "UTF-8" ? from : to));
    }
    return IconvHandle(handle);
}

// Runs one whole conversion; `skipInvalid` replaces undecodable input bytes with U+FFFD
// (only meaningful when converting to UTF-8). Returns nothing on an unconvertible input.
std::optional<std::string> convert(iconv_t handle, std::string_view input, bool skipInvalid) {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    std::string out;
    // The extra 16 bytes leave room even for empty input.
    std::vector<char> buffer(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (true) {
        char* put = buffer.data();
        std::size_t putLeft = buffer.size();
        // With no input left, a null input pointer asks iconv to write out any pending shift
        // sequence.
        const std::size_t result = iconv(handle, inLeft ? &in : nullptr, &inLeft, &put, &putLeft);
        out.append(buffer.data(), static_cast<std::size_t>(put - buffer.data()));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // The full buffer has already been appended, and in and inLeft point at the unread rest,
        // so the next pass resumes there.
        if (errno == E2BIG) continue;
        if (!skipInvalid || inLeft == 0) return std::nullopt;
        // U+FFFD in UTF-8. Skipping a single byte lets decoding pick up at the next one: 'A', bad
        // byte, 'B' gives A, U+FFFD, B.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
    }
    return out;
}

}  // namespace

struct CodePageConverter::State {
    IconvHandle decode;
    IconvHandle encode;
};

CodePageConverter::CodePageConverter(const std::string& name)
    : state_(new State{openIconv("UTF-8", name), openIconv(name, "UTF-8")}) {}

CodePageConverter::~CodePageConverter() = default;

std::string CodePageConverter::decode(std::string_view stored) const {
    return convert(state_->decode.get(), stored, true).value_or(std::string());
}

std::optional<std::string> CodePageConverter::encode(std::string_view utf8) const {
    return convert(state_->encode.get(), utf8, false);
}

}  // namespace store
