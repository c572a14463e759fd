// The answer reader: any text is a value or "not JSON", never a crash; and what the
// writer makes of a value reads back as the same value, written the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<evolution::JsonValue> value = evolution::parseJson(text);
    if (!value) return 0;
    const std::string written = evolution::writeJson(*value);
    const std::optional<evolution::JsonValue> again = evolution::parseJson(written);
    if (!again) std::abort();                                   // the writer made invalid JSON
    if (evolution::writeJson(*again) != written) std::abort();  // not stable
    return 0;
}
