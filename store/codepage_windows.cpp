/*
 * Implements the converter on the Windows API, which identifies code pages by number and converts
 * only to or from UTF-16. The constructor turns the name into a number and checks it; decode and
 * encode then each go through a wide string. Both ask for strict conversion, so bad input shows up
 * as a failure instead of being silently altered.
 */
#include <windows.h>

#include <cctype>
#include <charconv>

#include "store/codepage_system.h"
#include "store/table.h"
#include "store/windows_text.h"

namespace store {

namespace {

std::string upper(std::string text) {
    // The cast matters: toupper is undefined for negative values other than EOF, which a signed
    // char can hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The whole remainder must be digits that fit a UINT: with prefix "CP", "CP850" gives 850, while
// "CP", "CP850X" and an overflowing number give nothing.
std::optional<UINT> numberAfter(const std::string& name, std::string_view prefix) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) return std::nullopt;
    UINT number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) return std::nullopt;
    return number;
}

// The iconv names the settings use ("CP850", "IBM437", "WINDOWS-1252", "ISO-8859-1",
// "LATIN1", "UTF-8"), and those of HTTP charsets, as Windows code page numbers.
std::optional<UINT> codePageNumber(const std::string& name) {
    // Upper-casing first makes the names match in any letter case.
    const std::string key = upper(name);
    if (key == "UTF-8" || key == "UTF8") return CP_UTF8;
    if (key == "LATIN1" || key == "LATIN-1") return 28591;
    if (key == "US-ASCII" || key == "ASCII") return 20127;
    for (std::string_view prefix : {"CP", "IBM", "WINDOWS-"}) {
        if (auto number = numberAfter(key, prefix)) return number;
    }
    if (auto part = numberAfter(key, "ISO-8859-"); part && *part >= 1 && *part <= 16) {
        // ISO-8859-15 becomes 28590 + 15 = 28605.
        return 28590 + *part;
    }
    return std::nullopt;
}

// The first call measures, the second fills. An empty result means either empty input or a failed
// conversion, so callers must check the input to tell them apart.
std::wstring wideOf(UINT codePage, std::string_view bytes, DWORD flags) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int count = ::MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), count);
    return wide;
}

}  // namespace

struct CodePageConverter::State {
    UINT codePage;
};

CodePageConverter::CodePageConverter(const std::string& name) {
    const auto number = codePageNumber(name);
    // A well-formed name can still yield a number this system has no code page for, so both checks
    // are needed.
    if (!number || !::IsValidCodePage(*number))
        throw StoreError("página de código desconhecida: " + name);
    state_.reset(new State{*number});
}

CodePageConverter::~CodePageConverter() = default;

std::string CodePageConverter::decode(std::string_view stored) const {
    const UINT codePage = state_->codePage;
    // Tries the whole text at once; an empty result counts as success only when the input was
    // empty too.
    if (const std::wstring whole = wideOf(codePage, stored, MB_ERR_INVALID_CHARS);
        !whole.empty() || stored.empty()) {
        return windows::utf8FromWide(whole);
    }
    // Some byte has no meaning here: decode byte by byte, the bad ones as U+FFFD.
    std::string out;
    for (char byte : stored) {
        const std::wstring one = wideOf(codePage, std::string_view(&byte, 1), MB_ERR_INVALID_CHARS);
        out += one.empty() ? std::string("\xEF\xBF\xBD") : windows::utf8FromWide(one);
    }
    return out;
}

std::optional<std::string> CodePageConverter::encode(std::string_view utf8) const {
    // Handled apart because the API rejects a zero length, and because an empty wide string below
    // must mean invalid UTF-8.
    if (utf8.empty()) return std::string();
    const std::wstring wide = wideOf(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (wide.empty()) return std::nullopt;
    const UINT codePage = state_->codePage;
    const int size = static_cast<int>(wide.size());
    // UTF-8 refuses the "default character used" question; it can store everything.
    const bool single = codePage != CP_UTF8;
    // Without WC_NO_BEST_FIT_CHARS Windows may store a look-alike for a missing character and not
    // report it. For UTF-8 output, the other flag makes invalid UTF-16 fail.
    const DWORD flags = single ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* askDefault = single ? &usedDefault : nullptr;
    const int count =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, askDefault);
    // The measuring call already reports a character the code page lacks, so nothing is allocated
    // for text that cannot be stored.
    if (count <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), count, nullptr,
                          askDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

}  // namespace store
