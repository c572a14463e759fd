// The system's own conversion between a code page and UTF-8: iconv on Linux
// (codepage_iconv.cpp), the Windows API on Windows (codepage_windows.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace store {

class CodePageConverter {
public:
    // Throws StoreError "unknown code page NAME" when the system does not know it.
    explicit CodePageConverter(const std::string& name);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    // Stored bytes to UTF-8, each undecodable byte as U+FFFD.
    std::string decode(std::string_view stored) const;
    // UTF-8 to stored bytes; nothing when the text is not valid UTF-8 or holds a
    // character the code page has no byte for.
    std::optional<std::string> encode(std::string_view utf8) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace store
