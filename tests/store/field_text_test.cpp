/*
 * Checks the conversion between a table field's stored bytes and its text, in both directions, on
 * one-row tables built in memory. OneField builds the table image, parses its layout and cuts out
 * the row; reads go through rawFieldText, and encodeField writes into that same row, so text() and
 * bytes() show the result of a write. Most cases sit in tables of input and expected result. A
 * refusal is a StoreError that names the field, and a refused write must leave the field's bytes
 * as they were.
 */
#include "store/field_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/table.h"
#include "support/dbf_builder.h"

namespace {

using store::StoreError;
using store_test::DbfBuilder;
using store_test::FieldSpec;
using store_test::le32;
using store_test::le64;

// memcpy takes the bit pattern without breaking the aliasing rules, as a pointer cast would.
std::string doubleBytes(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return le64(bits);
}

// One field (plus the null flags of Visual FoxPro) and one row holding `stored`.
struct OneField {
    // The flags field comes second, so fields[0] is the field under test and fields[1] the byte
    // given as nullFlags. Record offsets count from the start of the row, which is why the row is
    // cut out at headerLength.
    explicit OneField(FieldSpec spec, const std::string& stored, std::uint8_t nullFlags = 0,
                      std::uint8_t version = 0x30)
        : image(DbfBuilder(version, {spec, {"_NullFlags", '0', 1, 0, 0x05}})
                    .row({stored, std::string(1, char(nullFlags))})
                    .bytes()),
          layout(store::parseLayout(image, image.size())),
          record(image.begin() + layout.headerLength,
                 image.begin() + layout.headerLength + layout.recordLength) {}

    const store::FieldDef& field() const { return layout.fields[0]; }
    std::string text() const { return store::rawFieldText(layout, field(), record); }
    // The raw bytes with padding and any length byte, where text() gives the value they stand for.
    std::string bytes() const {
        return {record.begin() + field().offset, record.begin() + field().offset + field().length};
    }

    // Members are initialised in this order, whatever the constructor's list says: layout is
    // parsed from image, and record is cut from image by layout.
    std::vector<std::uint8_t> image;
    store::TableLayout layout;
    std::vector<std::uint8_t> record;
};

struct ReadCase {
    const char* what;
    FieldSpec spec;
    std::string stored;
    // What a bit means depends on the field: with value 1, the varchar case has its length in the
    // last byte, while the nullable text case is null.
    std::uint8_t nullFlags;
    const char* text;
};

// Currency is a whole number of ten-thousandths: 125000 reads as 12.5000 and -1 as -0.0001. A
// date-time is a Julian day and the milliseconds since midnight: day 2460385 is 15 March 2024, and
// 3723000 ms is 3600 + 120 + 3 seconds, so 01:02:03. The short varchar needs an explicit size of
// 6, since its literal holds zero bytes.
TEST(FieldText, ReadsEachTypeAsText) {
    const ReadCase kCases[] = {
        {"text keeps leading blanks", {"F", 'C', 7}, "  abc  ", 0, "  abc"},
        {"blank text", {"F", 'C', 4}, "    ", 0, ""},
        {"number", {"F", 'N', 8, 2}, "   12.50", 0, "12.50"},
        {"blank number", {"F", 'N', 8, 2}, "        ", 0, ""},
        {"date", {"F", 'D', 8}, "20240315", 0, "20240315"},
        {"blank date", {"F", 'D', 8}, "        ", 0, ""},
        {"logical T", {"F", 'L', 1}, "T", 0, "T"},
        {"logical y", {"F", 'L', 1}, "y", 0, "T"},
        {"logical N", {"F", 'L', 1}, "N", 0, "F"},
        {"logical ?", {"F", 'L', 1}, "?", 0, ""},
        {"integer", {"F", 'I', 4}, le32(static_cast<std::uint32_t>(-5)), 0, "-5"},
        {"double", {"F", 'B', 8, 2}, doubleBytes(3.25), 0, "3.25"},
        {"currency", {"F", 'Y', 8}, le64(125000), 0, "12.5000"},
        {"negative currency", {"F", 'Y', 8}, le64(static_cast<std::uint64_t>(-1)), 0, "-0.0001"},
        {"date-time", {"F", 'T', 8}, le32(2460385) + le32(3723000), 0, "20240315010203"},
        {"empty date-time", {"F", 'T', 8}, le64(0), 0, ""},
        {"varchar with its length", {"F", 'V', 6}, std::string("ab\0\0\0\x02", 6), 1, "ab"},
        {"full varchar", {"F", 'V', 3}, "abc", 0, "abc"},
        {"null text", {"F", 'C', 3, 0, 0x02}, "abc", 1, ""},
        {"text not null", {"F", 'C', 3, 0, 0x02}, "abc", 0, "abc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OneField(c.spec, c.stored, c.nullFlags).text(), c.text);
    }
}

TEST(FieldText, UnreadableTypesNameTheFieldOnlyWhenRead) {
    for (const FieldSpec& spec : {FieldSpec{"PICTURE", 'G', 4}, FieldSpec{"BLOB", 'W', 4},
                                  FieldSpec{"ODD", 'X', 3}, FieldSpec{"BADDATE", 'D', 6}}) {
        SCOPED_TRACE(spec.name);
        // Built outside the try, so an error thrown while parsing fails the test instead of
        // passing for the expected refusal.
        const OneField one(spec, std::string(spec.length, '\0'));  // parsing is fine
        try {
            (void)one.text();
            ADD_FAILURE() << "read as text";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(spec.name), std::string::npos) << e.what();
        }
    }
}

// The block number is binary in the 4-byte field and right-aligned digits in the 10-byte one.
// Blanks read as "0" here, not as empty text as in a number field, and a stray character among the
// digits is refused.
TEST(FieldText, MemoFieldsGiveTheirBlock) {
    EXPECT_EQ(OneField({"M", 'M', 4}, le32(9)).text(), "9");
    EXPECT_EQ(OneField({"M", 'M', 10}, "        17", 0, 0xF5).text(), "17");
    EXPECT_EQ(OneField({"M", 'M', 10}, "          ", 0, 0xF5).text(), "0");
    EXPECT_THROW(OneField({"M", 'M', 10}, "      1x17", 0, 0xF5).text(), StoreError);
}

struct WriteCase {
    const char* what;
    FieldSpec spec;
    const char* input;
    // A std::string, because binary values such as le32(42) contain zero bytes that would cut a C
    // string short.
    std::string stored;  // empty: refused
};

TEST(FieldText, StoresTextTheWayEachTypeIsKept) {
    const WriteCase kCases[] = {
        {"text padded", {"F", 'C', 5}, "abc", "abc  "},
        {"text that fills the field", {"F", 'C', 3}, "abc", "abc"},
        {"text too long", {"F", 'C', 5}, "abcdef", ""},
        {"empty text", {"F", 'C', 3}, "", "   "},
        {"number right-aligned", {"F", 'N', 8, 2}, "12.5", "   12.50"},
        {"negative number", {"F", 'N', 8, 2}, "-3", "   -3.00"},
        {"leading zeros and plus", {"F", 'N', 8, 2}, "+007.10", "    7.10"},
        {"trailing zero decimals", {"F", 'N', 8, 2}, "1.230", "    1.23"},
        {"decimals that would be lost", {"F", 'N', 8, 2}, "1.234", ""},
        {"number too wide", {"F", 'N', 8, 2}, "123456.78", ""},
        {"not a number", {"F", 'N', 8, 2}, "12a", ""},
        {"lone sign", {"F", 'N', 8, 2}, "-", ""},
        {"whole number field", {"F", 'N', 3}, "1.0", "  1"},
        {"fraction in whole number field", {"F", 'N', 3}, "1.5", ""},
        {"blank number", {"F", 'N', 4}, "  ", "    "},
        {"date as stored", {"F", 'D', 8}, "20240315", "20240315"},
        {"ISO date", {"F", 'D', 8}, "2024-03-15", "20240315"},
        {"Brazilian date", {"F", 'D', 8}, "15/03/2024", "20240315"},
        {"two-digit year", {"F", 'D', 8}, "15/03/24", "20240315"},
        {"two-digit year 99", {"F", 'D', 8}, "15/03/99", "20990315"},
        {"leap day", {"F", 'D', 8}, "2024-02-29", "20240229"},
        {"no such day", {"F", 'D', 8}, "2023-02-29", ""},
        {"no such month", {"F", 'D', 8}, "2024-13-01", ""},
        {"not a date", {"F", 'D', 8}, "yesterday", ""},
        {"blank date", {"F", 'D', 8}, "", "        "},
        {"logical", {"F", 'L', 1}, ".t.", "T"},
        {"logical false", {"F", 'L', 1}, "F", "F"},
        {"blank logical", {"F", 'L', 1}, "", " "},
        {"not a logical", {"F", 'L', 1}, "maybe", ""},
        {"integer", {"F", 'I', 4}, "42", le32(42)},
        {"integer too big", {"F", 'I', 4}, "9999999999", ""},
        {"date-time", {"F", 'T', 8}, "20240315010203", ""},
        {"short varchar", {"F", 'V', 6}, "ab", std::string("ab   \x02", 6)},
        {"full varchar", {"F", 'V', 3}, "abc", "abc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // No expected result contains a 'z', so any byte that a write leaves untouched shows up in
        // the comparison.
        OneField one(c.spec, std::string(c.spec.length, 'z'), 0xFF);
        const std::string before = one.bytes();
        try {
            store::encodeField(one.layout, one.field(), c.input, 2000, one.record);
            // Also catches a write that should have been refused: the field is never zero bytes
            // long, so it cannot equal the empty string.
            EXPECT_EQ(one.bytes(), c.stored);
            EXPECT_FALSE(store::isNull(one.layout, one.field(), one.record));
        } catch (const StoreError& e) {
            EXPECT_TRUE(c.stored.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find("campo F"), std::string::npos) << e.what();
            EXPECT_EQ(one.bytes(), before) << "refused text still changed the field";
        }
    }
}

TEST(FieldText, VarcharLengthBitFollowsTheText) {
    OneField one({"V", 'V', 4}, "abcd");
    // Reads the flags byte afresh on each call, so it shows the state after the latest write.
    const auto flags = [&] { return one.record[one.layout.fields[1].offset]; };
    store::encodeField(one.layout, one.field(), "ab", 2000, one.record);
    EXPECT_EQ(flags() & 1, 1);
    EXPECT_EQ(one.text(), "ab");
    // A text that fills the field leaves no room for a length byte, so the bit must be cleared
    // again. Left set, the final "z" would be taken for a length.
    store::encodeField(one.layout, one.field(), "wxyz", 2000, one.record);
    EXPECT_EQ(flags() & 1, 0);
    EXPECT_EQ(one.text(), "wxyz");
}

// A two-digit year falls within the hundred years that start at the epoch. With 1950, "50" is 1950
// itself, but "49" would lie before it as 1949 and so becomes 2049; with 1930, "29" becomes 2029
// in the same way.
TEST(FieldText, TwoDigitYearsFollowTheEpoch) {
    struct Case {
        int epoch;
        const char* input;
        const char* stored;
    };
    constexpr Case kCases[] = {{1950, "01/01/49", "20490101"},
                               {1950, "01/01/50", "19500101"},
                               {2000, "01/01/00", "20000101"},
                               {1930, "31/12/29", "20291231"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.input);
        OneField one({"D", 'D', 8}, "        ");
        store::encodeField(one.layout, one.field(), c.input, c.epoch, one.record);
        EXPECT_EQ(one.bytes(), c.stored);
    }
}

}  // namespace
