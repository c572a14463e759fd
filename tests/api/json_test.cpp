/*
 * Exercises JSON handling in three directions: text to value with parseJson, value to text with
 * writeJson and writeJsonAround, and value to plain C++ types with the read helpers. Numbers are
 * compared as literals rather than as doubles, so digits lost on the way through would show.
 * Failures take two shapes: unusable text gives an empty optional, while wrong kinds, missing
 * required members and misuse of a value throw. The last test also judges the writer's output with
 * strictUtf8, a decoder that shares no code with the writer.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "errors.h"

namespace evolution {
namespace {

using Kind = JsonValue::Kind;

// The comparison is on text because a trip through a double would turn 1.50 into 1.5 and drop
// digits of the 30-digit integer.
TEST(JsonParse, NumbersKeepTheirLiteral) {
    const char* const literals[] = {
        "0",
        "-0",
        "1.50",
        "1e3",
        "1E-7",
        "-12",
        "0.0",
        "12345678901234567890",            // above int64, still unsigned 64-bit
        "-9223372036854775808",            // smallest int64
        "123456789012345678901234567890",  // beyond every integer type
        "18446744073709551616",            // one above uint64
    };
    // Each pointer is turned into a std::string here, since "[" + literal would not compile with
    // two plain character pointers.
    for (const std::string literal : literals) {
        SCOPED_TRACE(literal);
        const auto parsed = parseJson("[" + literal + "]");
        // ASSERT rather than EXPECT: the lines below dereference the optional and index the first
        // item, so the test has to stop when either is missing.
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->items().size(), 1u);
        EXPECT_EQ(parsed->items()[0].kind(), Kind::Number);
        EXPECT_EQ(parsed->items()[0].text(), literal);
        EXPECT_EQ(writeJson(*parsed), "[" + literal + "]");
    }
}

TEST(JsonParse, TellsTheKindsApart) {
    const struct {
        const char* text;
        Kind kind;
    } cases[] = {
        {"null", Kind::Null}, {"true", Kind::Bool},        {"false", Kind::Bool},
        {"7", Kind::Number},  {"\"7\"", Kind::String},     {"[]", Kind::Array},
        {"{}", Kind::Object}, {" \n\t{ } ", Kind::Object},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseJson(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->kind(), c.kind);
    }
    // Both literals share Kind::Bool, so the table above cannot tell true from false.
    EXPECT_TRUE(parseJson("true")->boolValue());
    EXPECT_FALSE(parseJson("false")->boolValue());
}

TEST(JsonParse, ObjectsKeepMemberOrderAndNesting) {
    const auto parsed = parseJson(R"({"z":1,"a":{"y":[true,null,"s"],"b":"\u00e7\/"},"m":-0})");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->members().size(), 3u);
    EXPECT_EQ(parsed->members()[0].first, "z");
    EXPECT_EQ(parsed->members()[1].first, "a");
    EXPECT_EQ(parsed->members()[2].first, "m");
    const JsonValue* a = parsed->find("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->find("b")->text(), "ç/");
    ASSERT_EQ(a->find("y")->items().size(), 3u);
    EXPECT_TRUE(a->find("y")->items()[1].isNull());
    EXPECT_EQ(writeJson(*parsed), R"({"z":1,"a":{"y":[true,null,"s"],"b":"ç\/"},"m":-0})");
}

TEST(JsonParse, DuplicateNamesFindTheFirst) {
    const auto parsed = parseJson(R"({"k":"first","k":"second"})");
    ASSERT_TRUE(parsed);
    // Parsing keeps both members; only the lookup by name settles on the earlier one.
    EXPECT_EQ(parsed->members().size(), 2u);
    EXPECT_EQ(parsed->find("k")->text(), "first");
}

TEST(JsonParse, TextThatIsNotJsonHasNoValue) {
    // Brackets that match perfectly, so only the nesting depth of 1000 can be the reason for
    // refusal.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    // Some of these are close to valid: 01 has a leading zero, \xff is a byte that UTF-8 never
    // uses, and 1e400 follows the number grammar but exceeds the range of a double.
    const std::string cases[] = {
        "",    "   ",           "abc", "{",        "{\"a\":1} x", "[1,]",        "{'a':1}",
        "NaN", "<html></html>", "01",  "\"\xff\"", "1e400",       "Bad Request", deep,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_FALSE(parseJson(text).has_value());
    }
    // The other side of the depth limit: 100 levels must parse, so the limit lies somewhere from
    // 100 up to 999.
    const std::string shallow = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(parseJson(shallow).has_value());
}

TEST(JsonWrite, StringEscapes) {
    // Two inputs are spelled with care. The one starting with \x00 passes its length, because a
    // string built from a bare pointer would end at the NUL. The one with \xff is split in two
    // literals, because the following b is a hex digit and would be taken into the escape.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a/b", R"("a\/b")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001F")"},
        {"\x7f", "\"\x7f\""},
        {"ação", "\"a\xc3\xa7\xc3\xa3o\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // 4-byte UTF-8 stays as is
        {"a\xff"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},                                                       // invalid byte → U+FFFD
        {"\xc3", "\"\xef\xbf\xbd\""},                                  // truncated sequence
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(writeJson(JsonValue::string(c.in)), c.out);
    }
}

TEST(JsonWrite, CompactValuesInOrder) {
    // The "big" member is built from a literal and must keep its trailing zero, unlike a value
    // given as a double, which has no memory of how it was spelled.
    const JsonValue body = JsonValue::object({
        {"number", JsonValue::string("5511987654321")},
        {"options", JsonValue::object({{"delay", JsonValue::integer(1200)},
                                       {"presence", JsonValue::string("composing")}})},
        {"flags", JsonValue::array(
                      {JsonValue::boolean(true), JsonValue::boolean(false), JsonValue::null()})},
        {"neg", JsonValue::integer(-5)},
        {"real", JsonValue::real(-23.5)},
        {"big", JsonValue::number("1.50")},
        {"empty", JsonValue::object()},
    });
    EXPECT_EQ(writeJson(body),
              R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
              R"("flags":[true,false,null],"neg":-5,"real":-23.5,"big":1.50,"empty":{}})");
}

TEST(JsonWrite, RealNumbersRoundTrip) {
    // The extremes matter here: 5e-324 is the smallest positive double, and -46.633308 has no
    // exact binary form, so a writer that prints too few digits fails.
    for (const double d : {0.1, -46.633308, 1e21, 5e-324}) {
        const JsonValue v = JsonValue::real(d);
        ASSERT_TRUE(v.isNumber());
        // Exact equality is intended: the text must lead back to the very same double, not to a
        // near one.
        EXPECT_EQ(std::strtod(v.text().c_str(), nullptr), d);
        // strtod also accepts forms such as inf or hexadecimal, so the text has to pass the JSON
        // grammar as well.
        EXPECT_TRUE(parseJson(v.text()).has_value()) << v.text();
    }
}

TEST(JsonValueBuild, RejectsWhatIsNotJson) {
    EXPECT_THROW(JsonValue::number("01"), std::invalid_argument);
    EXPECT_THROW(JsonValue::number("1."), std::invalid_argument);
    EXPECT_THROW(JsonValue::number(""), std::invalid_argument);
    // JSON has no spelling for infinity, so the value becomes null instead of throwing.
    EXPECT_TRUE(JsonValue::real(1.0 / 0.0).isNull());
    // Members and items can be added only to a value of a fitting kind; a string refuses both.
    JsonValue text = JsonValue::string("x");
    EXPECT_THROW(text.add("a", JsonValue()), std::logic_error);
    EXPECT_THROW(text.push(JsonValue()), std::logic_error);
}

TEST(JsonWrite, SplitAroundAHoleRebuildsTheSameBytes) {
    JsonValue body = JsonValue::object({
        {"number", JsonValue::string("a/b")},
        {"mediaMessage",
         JsonValue::object({{"caption", JsonValue::string("")}, {"media", JsonValue::string("")}})},
    });
    // The hole is a reference to the value stored inside body, not a copy, and it stays good only
    // while body is left unchanged.
    const JsonValue& hole = body.members()[1].second.members()[1].second;
    const JsonSplit split = writeJsonAround(body, hole);
    // The cut falls inside the quotes: the first part ends with the opening quote and the second
    // starts with the closing one. Whoever fills the gap supplies only the string's contents,
    // already escaped.
    EXPECT_EQ(split.before, R"({"number":"a\/b","mediaMessage":{"caption":"","media":")");
    EXPECT_EQ(split.after, R"("}})");

    // The expected text comes from a copy, which leaves body and the reference into it untouched.
    // The cast is allowed because filled itself is not const.
    JsonValue filled = body;
    const_cast<JsonValue&>(filled.members()[1].second.members()[1].second) =
        JsonValue::string("QUJD/w==");
    // The slash in the filling is escaped by hand, as the writer would do it; otherwise the two
    // texts would differ.
    EXPECT_EQ(split.before + "QUJD\\/w==" + split.after, writeJson(filled));

    // A value that is not part of body has no place to cut at, which counts as a caller's error.
    EXPECT_THROW(writeJsonAround(body, JsonValue::string("elsewhere")), std::logic_error);
}

// --- reading modes ---------------------------------------------------------

// What each reading mode makes of one value: a text, a flag, or a TypeError.
struct Fails {};
using TextResult = std::variant<std::string, Fails>;
using FlagResult = std::variant<bool, Fails>;

TEST(JsonRead, ReadingModesByValue) {
    // A flag accepts true and false in any letter case, and integers, quoted or not: zero is false
    // and any other integer is true, so -12 gives true. Size does not matter, as
    // 98765432109876543210 is beyond 64 bits and still reads as true. Fractions fail even though
    // they are numbers.
    const struct {
        const char* json;
        TextResult asText;
        std::string valueText;
        FlagResult asFlag;
    } cases[] = {
        {R"("abc")", "abc", "abc", Fails{}},
        {R"("")", "", "", Fails{}},
        {R"("TRUE")", "TRUE", "TRUE", true},
        {R"("fAlSe")", "fAlSe", "fAlSe", false},
        {R"("0")", "0", "0", false},
        {R"("-12")", "-12", "-12", true},
        {R"("1.5")", "1.5", "1.5", Fails{}},
        {R"("yes")", "yes", "yes", Fails{}},
        {"0", "0", "0", false},
        {"-0", "-0", "-0", false},
        {"7", "7", "7", true},
        {"1.50", "1.50", "1.50", Fails{}},
        {"98765432109876543210", "98765432109876543210", "98765432109876543210", true},
        {"true", "true", "true", true},
        {"false", "false", "false", false},
        {"null", "", "null", Fails{}},
        {"{}", Fails{}, "", Fails{}},
        {"[1]", Fails{}, "", Fails{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = parseJson(c.json);
        ASSERT_TRUE(value);
        // The alternative held by the variant selects the check: a string is the expected result,
        // and Fails means the read must throw.
        if (const auto* text = std::get_if<std::string>(&c.asText)) {
            EXPECT_EQ(readText(*value, "m"), *text);
        } else {
            EXPECT_THROW(readText(*value, "m"), TypeError);
        }
        // Checked without a branch, because valueText returns a text for every row, including the
        // objects and arrays that readText refuses.
        EXPECT_EQ(valueText(*value), c.valueText);
        if (const auto* flag = std::get_if<bool>(&c.asFlag)) {
            EXPECT_EQ(readFlag(*value, "m"), *flag);
        } else {
            EXPECT_THROW(readFlag(*value, "m"), TypeError);
        }
    }
}

TEST(JsonRead, RequiredAndOptionalMembers) {
    const auto answer = parseJson(R"({"state":"open","n":null,"inner":{"x":1},"list":[]})");
    const JsonValue* object = objectOrNothing(answer);
    ASSERT_TRUE(object);

    EXPECT_EQ(requiredText(object, "state"), "open");
    // A member that is present but null satisfies requiredText, while requiredFlag below refuses
    // the same member.
    EXPECT_EQ(requiredText(object, "n"), "");
    EXPECT_EQ(requiredValueText(object, "n"), "null");
    EXPECT_EQ(optionalText(object, "state"), "open");
    EXPECT_EQ(optionalText(object, "absent"), std::nullopt);
    EXPECT_EQ(optionalValueText(object, "absent"), std::nullopt);
    EXPECT_EQ(optionalFlag(object, "absent"), std::nullopt);
    EXPECT_EQ(requiredObject(object, "inner").find("x")->text(), "1");
    // A member of the wrong kind is a TypeError; LookupError is kept for one that is not there.
    EXPECT_THROW(requiredObject(object, "list"), TypeError);
    EXPECT_THROW(requiredText(object, "inner"), TypeError);
    EXPECT_THROW(requiredFlag(object, "n"), TypeError);

    // Caught by hand because the member name and the message are examined too, which EXPECT_THROW
    // would not allow.
    try {
        requiredText(object, "instanceName");
        FAIL() << "no lookup error";
    } catch (const LookupError& e) {
        EXPECT_EQ(e.member(), "instanceName");
        EXPECT_NE(std::string(e.what()).find("\"instanceName\""), std::string::npos);
    }
    // No value to look in: required reads fail naming the member, optional ones report absence.
    EXPECT_THROW(requiredMember(nullptr, "instance"), LookupError);
    EXPECT_THROW(requiredValueText(nullptr, "x"), LookupError);
    EXPECT_EQ(optionalText(nullptr, "x"), std::nullopt);
    // A member looked up in something that is not an object is absent.
    const JsonValue array = JsonValue::array({JsonValue::string("x")});
    EXPECT_THROW(requiredMember(&array, "x"), LookupError);
}

TEST(JsonRead, AnswerKinds) {
    // No answer at all is tolerated here and gives a null pointer, which the member readers
    // accept; requireArray throws for the same input.
    EXPECT_EQ(objectOrNothing(std::nullopt), nullptr);
    EXPECT_THROW(objectOrNothing(parseJson("[]")), TypeError);
    EXPECT_THROW(objectOrNothing(parseJson("\"text\"")), TypeError);
    EXPECT_EQ(requireArray(parseJson("[1,2]")).items().size(), 2u);
    EXPECT_THROW(requireArray(std::nullopt), TypeError);
    EXPECT_THROW(requireArray(parseJson("{}")), TypeError);
}

}  // namespace
}  // namespace evolution

namespace {

using evolution::JsonValue;
using evolution::writeJson;

// Whether `text` is UTF-8 as RFC 3629 has it: each character in its shortest form, none
// above U+10FFFF, no surrogate half. Decoded here on its own, not with the writer's code.
bool strictUtf8(const std::string& text) {
    // The header has no increment: the index moves by a whole character at the end of the body,
    // once that character has been accepted.
    for (std::size_t i = 0; i < text.size();) {
        // Bytes are read relative to the current character and as unsigned, since a plain char may
        // be signed and 0xC3 would then compare as below 0x80.
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        std::size_t length;
        char32_t c;
        if (b(0) < 0x80) {
            length = 1;
            c = b(0);
        } else if ((b(0) & 0xE0) == 0xC0) {
            length = 2;
            c = b(0) & 0x1F;
        } else if ((b(0) & 0xF0) == 0xE0) {
            length = 3;
            c = b(0) & 0x0F;
        } else if ((b(0) & 0xF8) == 0xF0) {
            length = 4;
            c = b(0) & 0x07;
        } else {
            // Reached by a continuation byte with no lead before it (0x80 to 0xBF) and by 0xF8 and
            // above.
            return false;
        }
        // Must come before the loop below, which would otherwise read past the end when the text
        // stops in the middle of a character.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((b(k) & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: for C3 A7, 0x03 shifted by six is 0xC0, and
            // with 0x27 it makes 0xE7.
            c = (c << 6) | (b(k) & 0x3F);
        }
        // Indexed by length, with the smallest character that needs that many bytes; slot 0 is
        // never used. C0 AF decodes to 0x2F, below 0x80, so it is overlong. F4 90 80 80 gives
        // 0x110000, past the top, and ED B0 80 gives 0xDC00, a surrogate half.
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// What a server's JSON reader takes as text: the writer never lets a sequence through that is
// not UTF-8 (an overlong form, a character past U+10FFFF, a surrogate half); each such
// byte goes out as U+FFFD, and the characters at the edges of each range stay as they are.
TEST(JsonWrite, OnlyUtf8GoesOutOverlongAndOutOfRangeSequencesBecomeReplacements) {
    const struct {
        const char* what;
        std::string in;
    } kRefused[] = {
        {"overlong '/' in two bytes", "\xC0\xAF"},
        {"overlong NUL in two bytes", "\xC0\x80"},
        {"overlong U+007F in two bytes", "\xC1\xBF"},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF"},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF"},
        {"U+110000", "\xF4\x90\x80\x80"},
        {"past U+13FFFF", "\xF5\x80\x80\x80"},
        {"a five-byte form", "\xF8\x88\x80\x80\x80"},
        {"a surrogate half", "\xED\xB0\x80"},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.what);
        // The letters on both sides show that a refused sequence neither swallows the character
        // after it nor damages the one before.
        const std::string written = writeJson(JsonValue::string("a" + c.in + "b"));
        EXPECT_TRUE(strictUtf8(written)) << written;
        EXPECT_EQ(
            written, "\"a" + [&] {
                std::string replaced;
                // One replacement for each byte, not for each sequence: C0 AF yields two and the
                // five-byte form yields five.
                for (std::size_t k = 0; k < c.in.size(); ++k) replaced += "\xEF\xBF\xBD";
                return replaced;
            }() + "b\"");
    }
    // These are the first and last characters of each encoded length from two bytes up, plus
    // U+D7FF and U+E000 on either side of the surrogate gap. A range check that is off by one
    // would replace one of them.
    for (const char* edge : {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                             "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        SCOPED_TRACE(edge);
        EXPECT_EQ(writeJson(JsonValue::string(edge)), "\"" + std::string(edge) + "\"");
    }
}

}  // namespace
