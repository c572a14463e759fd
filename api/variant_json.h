// A dynamically typed value as hosts of the client hold one (the kinds of an
// OLE Automation variant) and its conversion to a JSON value:
//
//   JsonValue flag = VariantToJSONValue(Variant(true));          // true
//   JsonValue list = VariantToJSONValue(VariantArray{{Variant(std::int32_t(7)),
//                                                     Variant(std::string("a"))}});  // [7,"a"]
//
// Signed integers become numbers (and must fit in 32 bits), floating kinds
// numbers, booleans booleans, empty/null/interface null, a date-time a UTC
// text; every other kind, unsigned integers included, its text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "json.h"

namespace evolution {

struct VariantEmpty {};      // never assigned
struct VariantNull {};       // assigned "no value"
struct VariantInterface {};  // a reference to an object the value cannot show
// Fixed point with four decimals, as money is held.
struct VariantCurrency {
    std::int64_t tenThousandths = 0;
};
// A moment read by its own fields, with no time-zone conversion.
using VariantDateTime = std::chrono::sys_time<std::chrono::milliseconds>;
// An error code carried as a value.
struct VariantError {
    std::int32_t code = 0;
};

struct Variant;
// A one-dimensional array of values, in index order.
struct VariantArray {
    std::vector<Variant> items;
};

using VariantKinds =
    std::variant<VariantEmpty, VariantNull, VariantInterface, std::int8_t, std::int16_t,
                 std::int32_t, std::int64_t, float, double, VariantCurrency, VariantDateTime, bool,
                 std::string, std::u16string, std::uint8_t, std::uint16_t, std::uint32_t,
                 std::uint64_t, VariantError, VariantArray>;

struct Variant : VariantKinds {
    using VariantKinds::VariantKinds;
    Variant() = default;
};

// The value itself converted, or for an array every element converted in order.
JsonValue VariantToJSONValue(const Variant& value);
// One value converted. A signed integer outside 32 bits throws
// std::out_of_range; an array (or text that is not valid) std::invalid_argument.
JsonValue VariantScalarToJSONValue(const Variant& value);

}  // namespace evolution
