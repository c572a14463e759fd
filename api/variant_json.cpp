/*
 * Turns a dynamically typed value into a JSON value by dispatching on the kind it holds at run
 * time. The entry point splits an array into its elements and passes each one, or a lone value, to
 * the scalar converter, which picks one handler per kind. Helpers supply the range check, the date
 * text and the UTF-8 text. There is no shared state, and bad input leaves by exception rather than
 * as a partial result.
 */
#include "variant_json.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace evolution {

namespace {

// Inherits the call operator of each lambda, so std::visit sees one callable and overload
// resolution picks the handler by the held type.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelled out for compilers without class template argument deduction for aggregates.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Takes 64 bits so that every signed kind widens without loss before the check: 2147483647 passes,
// 2147483648 throws.
JsonValue int32Number(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("Valor " + std::to_string(value) +
                                " fora do intervalo de um inteiro de 32 bits");
    }
    return JsonValue::integer(value);
}

// "2024-03-05T14:07:09.042Z" from the moment's own fields.
std::string isoText(VariantDateTime moment) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day stays non-negative before 1970 too: -1 ms
    // gives 1969-12-31 and 23:59:59.999.
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    char text[64];
    std::snprintf(
        text, sizeof text, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 text as UTF-8; a lone surrogate is not text and fails.
std::string utf8Of(const std::u16string& text) {
    std::string out;
    // A lower bound only: each UTF-16 unit yields at least one byte, and non-ASCII text grows
    // further.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (!high && !low) {
            appendUtf8(out, unit);
            continue;
        }
        const bool paired =
            high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (!paired) throw std::invalid_argument("Texto UTF-16 com surrogate isolado");
        // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The ++i consumes the low half, so the loop does not meet it again as a lone
        // surrogate.
        appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[++i] - 0xDC00));
    }
    return out;
}

}  // namespace

JsonValue VariantScalarToJSONValue(const Variant& value) {
    return std::visit(
        Overloaded{
            [](VariantEmpty) {
        return JsonValue::null(); },
            [](VariantNull) {
        return JsonValue::null(); },
            [](VariantInterface) {
        return JsonValue::null(); },
            [](bool b) {
        // bool is integral as well, but this non-template handler wins the tie against the generic
        // integer one.
        return JsonValue::boolean(b); },
            [](float f) {
        return JsonValue::real(f); },
            [](double d) {
        return JsonValue::real(d); },
            [](VariantCurrency c) {
        // Dividing by a double keeps the decimals: 12345 becomes 1.2345.
        return JsonValue::real(c.tenThousandths / 10000.0); },
            [](VariantDateTime t) {
        return JsonValue::string(isoText(t)); },
            [](const std::string& s) {
        return JsonValue::string(s); },
            [](const std::u16string& s) {
        return JsonValue::string(utf8Of(s)); },
            [](VariantError e) {
        return JsonValue::string(std::to_string(e.code)); },
            [](const VariantArray&) -> JsonValue {
        throw std::invalid_argument("Uma lista não é um valor simples");
            },
            // Signed integers are numbers, unsigned ones their digits as text.
            []<class Integer>(Integer i)
                requires std::is_integral_v<Integer>
            {
                // Decided at compile time for each integer type; to_string promotes the 8-bit
                // kinds, so 65 becomes "65" and not a character.
                if constexpr (std::is_signed_v<Integer>) {
                    return int32Number(i);
}
else {
    return JsonValue::string(std::to_string(i));
}
}  // namespace evolution
,
},
        static_cast<const VariantKinds&>(value));
}

JsonValue VariantToJSONValue(const Variant& value) {
    const auto* array = std::get_if<VariantArray>(&value);
    if (!array) return VariantScalarToJSONValue(value);
    JsonValue result = JsonValue::array();
    // Elements go to the scalar converter, so a nested array throws and the whole conversion is
    // abandoned; an empty array stays an empty JSON array.
    for (const Variant& item : array->items) result.push(VariantScalarToJSONValue(item));
    return result;
}

}  // namespace evolution
