// Dynamically typed values to JSON: which kinds become numbers, texts,
// booleans or null, the 32-bit rule, date-times and arrays.
#include "variant_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

namespace evolution {
namespace {

using namespace std::chrono;

// sys_days counts days from 1970-01-01 in UTC and no zone is applied, so the given parts reappear
// unchanged in the text that ends in Z. A date before 1970 gives a negative count, which the 1899
// row uses.
VariantDateTime moment(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

// Signed integers become numbers, while unsigned ones become texts even when they would fit, so 7
// is written as 7 or "7" by its kind alone. A currency counts ten-thousandths: 123456 gives
// 12.3456 and -5000 gives -0.5. Not-a-number has no JSON form and becomes null.
TEST(VariantScalarToJSONValue, EachKindBecomesItsJson) {
    const struct {
        const char* name;
        Variant value;
        // Compared with the whole output, quotes and escapes included, since the quotes are what
        // tells a text from a number.
        const char* json;
    } cases[] = {
        {"empty", Variant(), "null"},
        {"null", VariantNull{}, "null"},
        {"interface", VariantInterface{}, "null"},
        {"true", true, "true"},
        {"false", false, "false"},
        {"8-bit signed", std::int8_t{-7}, "-7"},
        {"16-bit signed", std::int16_t{-32768}, "-32768"},
        {"32-bit signed", std::int32_t{7}, "7"},
        {"64-bit signed within 32 bits", std::int64_t{2147483647}, "2147483647"},
        {"64-bit signed at the low end", std::int64_t{-2147483648LL}, "-2147483648"},
        {"8-bit unsigned is text", std::uint8_t{7}, R"("7")"},
        {"16-bit unsigned is text", std::uint16_t{65535}, R"("65535")"},
        {"32-bit unsigned is text", std::uint32_t{4294967295u}, R"("4294967295")"},
        {"64-bit unsigned is text", std::uint64_t{1} << 40, R"("1099511627776")"},
        {"double", 2.5, "2.5"},
        {"single", 0.5f, "0.5"},
        {"currency", VariantCurrency{123456}, "12.3456"},
        {"negative currency", VariantCurrency{-5000}, "-0.5"},
        {"text", std::string("ação/1"), R"("ação\/1")"},
        {"UTF-16 text", std::u16string(u"ação 😀"), R"("ação 😀")"},
        {"error code", VariantError{-2147352572}, R"("-2147352572")"},
        {"date-time", moment(2024, 3, 5, 14, 7, 9, 42), R"("2024-03-05T14:07:09.042Z")"},
        {"date-time before 1970", moment(1899, 12, 30, 0, 0, 0, 0),
         R"("1899-12-30T00:00:00.000Z")"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeJson(VariantScalarToJSONValue(c.value)), c.json);
        // A scalar converts the same way through the general entry.
        EXPECT_EQ(writeJson(VariantToJSONValue(c.value)), c.json);
    }
}

// The fixed length is 10 for the date, 1 for T, 8 for the time, 4 for the point and milliseconds
// and 1 for Z: 24. Milliseconds therefore keep their leading zeros, as in .042 above.
TEST(VariantScalarToJSONValue, ADateTimeIsTwentyFourCharactersEndingInZ) {
    const JsonValue text = VariantScalarToJSONValue(
        time_point_cast<milliseconds>(sys_days{year{2031} / 12 / 31} + hours{23} + minutes{59} +
                                      seconds{59} + milliseconds{999}));
    ASSERT_TRUE(text.isString());
    EXPECT_EQ(text.text().size(), 24u);
    EXPECT_EQ(text.text(), "2031-12-31T23:59:59.999Z");
}

TEST(VariantScalarToJSONValue, FailuresAreRaised) {
    EXPECT_THROW(VariantScalarToJSONValue(std::int64_t{1} << 40), std::out_of_range);
    // One past the highest 32-bit value, 2147483647. The value decides, not its kind: the table
    // above accepts 64-bit integers at both limits.
    EXPECT_THROW(VariantScalarToJSONValue(std::int64_t{2147483648LL}), std::out_of_range);
    EXPECT_THROW(VariantScalarToJSONValue(std::int64_t{-2147483649LL}), std::out_of_range);
    // 0xD800 opens a surrogate pair that never gets its second half; the next check has a second
    // half, 0xDC00, with no first.
    EXPECT_THROW(VariantScalarToJSONValue(std::u16string(1, char16_t(0xD800))),
                 std::invalid_argument);
    EXPECT_THROW(VariantScalarToJSONValue(std::u16string(1, char16_t(0xDC00)) + u"a"),
                 std::invalid_argument);
    // The scalar entry refuses even an empty array; only the general entry takes one.
    EXPECT_THROW(VariantScalarToJSONValue(VariantArray{}), std::invalid_argument);
}

TEST(VariantToJSONValue, AnArrayConvertsEveryElementInOrder) {
    // The outer braces make the array and the inner ones its element list. The elements keep the
    // scalar rules, so the unsigned 2 comes out as "2".
    const VariantArray array{{Variant(std::int32_t{1}), Variant(std::string("a")), Variant(true),
                              Variant(VariantNull{}), Variant(std::uint8_t{2}), Variant(1.5)}};
    EXPECT_EQ(writeJson(VariantToJSONValue(array)), R"([1,"a",true,null,"2",1.5])");
    EXPECT_EQ(writeJson(VariantToJSONValue(VariantArray{})), "[]");
    // Elements are scalars: a failing one fails the whole array.
    EXPECT_THROW(VariantToJSONValue(VariantArray{{Variant(std::int64_t{1} << 40)}}),
                 std::out_of_range);
    // Arrays do not nest: the inner array is refused as an element although it is empty.
    EXPECT_THROW(VariantToJSONValue(VariantArray{{Variant(VariantArray{})}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace evolution
