// Character sets: the server's answer is decoded to UTF-8 by the charset its
// Content-Type declares, and every text we write must be valid UTF-8.
//
//   std::string text = decodeToUtf8(bodyBytes, charsetOf(contentType));
//
// Undecodable bytes become U+FFFD instead of failing the whole answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace evolution {

// The "charset" parameter of a Content-Type value, lower-cased and unquoted;
// empty when there is none.
std::string charsetOf(std::string_view contentType);

// `bytes` in `charset` (UTF-8 when empty or unknown) as valid UTF-8.
std::string decodeToUtf8(std::string_view bytes, std::string_view charset);

// Length of the valid UTF-8 sequence starting at text[i] (1 for ASCII), or 0
// when the bytes there are not valid UTF-8 (overlong forms and surrogates too).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// `text` with every invalid UTF-8 byte replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

}  // namespace evolution
