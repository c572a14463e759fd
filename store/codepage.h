// Conversion between the tables' OEM code page and UTF-8, through the system's converter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace store {

class CodePageConverter;

// One code point in UTF-8.
std::string utf8Of(char32_t c);

class CodePage {
public:
    // Throws StoreError when the system does not know the code page.
    explicit CodePage(const std::string& name);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    const std::string& name() const { return name_; }

    // Stored bytes to UTF-8. Bytes with no meaning in the code page come out as U+FFFD.
    std::string toUtf8(std::string_view stored) const;
    // UTF-8 to stored bytes; nothing when the text is not valid UTF-8 or holds a
    // character the code page cannot store.
    std::optional<std::string> fromUtf8(std::string_view utf8) const;

    // Byte-to-byte case maps of the code page (identity where no case partner exists),
    // so filters can fold case on stored bytes without converting every row.
    const std::array<std::uint8_t, 256>& upperMap() const { return upper_; }
    const std::array<std::uint8_t, 256>& lowerMap() const { return lower_; }

private:
    void buildCaseMaps();

    std::string name_;
    std::unique_ptr<CodePageConverter> converter_;
    std::array<std::uint8_t, 256> upper_{};
    std::array<std::uint8_t, 256> lower_{};
};

}  // namespace store
