/*
 * Checks that a DBF header is parsed into the right layout and that damaged tables end in a
 * StoreError. DbfBuilder makes a sound image in memory, which is parsed as it is or first spoiled
 * by an entry of damages(). The same damages go through validateTableImage and, written to disk,
 * through Table::open. The last test cuts one image at every length and overwrites random bytes of
 * it.
 */
#include "store/dbf_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "store/table.h"
#include "support/dbf_builder.h"
#include "support/temp_dir.h"

namespace {

using store::MemoKind;
using store::StoreError;
using store_test::DbfBuilder;
using store_test::FieldSpec;

// The damages below count on this shape: with five fields the end mark of the field list is at
// byte 32 + 32 * 5 = 192, the header is 193 bytes long and each record takes 43.
std::vector<std::uint8_t> docenvImage(std::uint8_t version = 0x03) {
    return DbfBuilder(version, {{"STATUS", 'C', 1},
                                {"WHATSAPP", 'C', 20},
                                {"VALOR", 'N', 12, 2},
                                {"DATA", 'D', 8},
                                {"ATIVO", 'L', 1}})
        .row({"E", "5511999990001", "12.50", "20240315", "T"})
        .row({" ", "5511999990002", "", "", " "}, true)
        .bytes();
}

store::TableLayout layoutOf(const std::vector<std::uint8_t>& image) {
    return store::parseLayout(image, image.size());
}

TEST(DbfFormat, ReadsFieldListAndOffsets) {
    const auto layout = layoutOf(docenvImage());
    ASSERT_EQ(layout.fields.size(), 5u);
    EXPECT_EQ(layout.recordCount, 2u);
    // The leading 1 is the deletion mark that starts each DBF record, which is also why the first
    // field has offset 1.
    EXPECT_EQ(layout.recordLength, 1u + 1 + 20 + 12 + 8 + 1);
    // Each offset is the one before plus that field's length: 2 + 20 = 22, 22 + 12 = 34, 34 + 8 =
    // 42. The mixed spelling shows that find() ignores case.
    const std::pair<const char*, std::uint32_t> kOffsets[] = {
        {"STATUS", 1}, {"whatsapp", 2}, {"Valor", 22}, {"DATA", 34}, {"ATIVO", 42}};
    for (const auto& [name, offset] : kOffsets) {
        const auto* field = layout.find(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->offset, offset) << name;
    }
    EXPECT_EQ(layout.find("MISSING"), nullptr);
    EXPECT_EQ(layout.memo, MemoKind::None);
}

TEST(DbfFormat, MemoKindFollowsVersionAndFields) {
    struct Case {
        std::uint8_t version;
        bool memoField;
        MemoKind expected;
    };
    // Without a memo field the kind is None, even for version 0x30; with one, version 0x03 counts
    // as Fpt.
    constexpr Case kCases[] = {
        {0x03, false, MemoKind::None}, {0x83, true, MemoKind::Dbt},   {0xF5, true, MemoKind::Fpt},
        {0x30, true, MemoKind::Fpt},   {0x30, false, MemoKind::None}, {0x03, true, MemoKind::Fpt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.version));
        std::vector<FieldSpec> fields = {{"NAME", 'C', 10}};
        const bool vfp = c.version >= 0x30 && c.version <= 0x32;
        // Visual FoxPro keeps the memo block number as 4 binary bytes, the other versions as 10
        // digits.
        if (c.memoField) fields.push_back({"NOTES", 'M', std::uint8_t(vfp ? 4 : 10)});
        const auto image = DbfBuilder(c.version, fields).bytes();
        const auto layout = layoutOf(image);
        EXPECT_EQ(layout.memo, c.expected);
        EXPECT_EQ(layout.visualFoxPro, vfp);
        // 32 fixed bytes, 32 for each field and the end mark, then 263 more in Visual FoxPro
        // files. Version 0x30 with two fields gives 32 + 64 + 1 + 263 = 360.
        EXPECT_EQ(layout.headerLength, 32u + 32 * fields.size() + 1 + (vfp ? 263 : 0));
    }
}

// Bits are handed out in field order, and a varchar takes its length bit before its null bit.
// Nullable A gets bit 0, nullable varchar B gets 1 and 2, and C, which is not nullable, gets only
// 3.
TEST(DbfFormat, NullFlagsFieldIsHiddenAndBitsCountVarcharFirst) {
    const auto image = DbfBuilder(0x32, {{"A", 'C', 5, 0, 0x02},
                                         {"B", 'V', 10, 0, 0x02},
                                         {"C", 'V', 10},
                                         {"_NullFlags", '0', 1, 0, 0x05}})
                           .bytes();
    const auto layout = layoutOf(image);
    EXPECT_EQ(layout.find("_NULLFLAGS"), nullptr);
    // The flags field stays in the list at index 3; only find() hides it.
    EXPECT_EQ(layout.nullFlagsField, 3);
    EXPECT_EQ(layout.find("A")->nullBit, 0);
    EXPECT_EQ(layout.find("B")->varLengthBit, 1);
    EXPECT_EQ(layout.find("B")->nullBit, 2);
    EXPECT_EQ(layout.find("C")->varLengthBit, 3);
    EXPECT_EQ(layout.find("C")->nullBit, -1);
}

// One way to spoil an image; apply changes it in place and may also shorten it.
struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

// Writes the low byte first, as DBF headers keep their numbers. The image must reach at least to
// at + 1.
void putLe16(std::vector<std::uint8_t>& image, std::size_t at, unsigned value) {
    image[at] = value & 0xFF;
    image[at + 1] = (value >> 8) & 0xFF;
}

// The entries patch fixed places of the header: byte 0 is the version, 4 to 7 the record count, 8
// and 9 the header length, 10 and 11 the record length. Field entries start at byte 32, with the
// name first and the length at 16. Setting byte 7 to 0xFF claims over four billion records, whose
// size in bytes no longer fits 32 bits.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> kDamages = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"shorter than the fixed header", [](auto& b) { b.resize(20); }},
        {"cut inside the field list", [](auto& b) { b.resize(70); }},
        {"cut inside the records", [](auto& b) { b.resize(b.size() - 20); }},
        {"unknown version byte", [](auto& b) { b[0] = 0x42; }},
        {"header length past the end", [](auto& b) { putLe16(b, 8, 0xFFFF); }},
        {"header length below the minimum", [](auto& b) { putLe16(b, 8, 20); }},
        {"record length lies", [](auto& b) { putLe16(b, 10, 40); }},
        {"record count beyond the file", [](auto& b) { b[4] = 200; }},
        {"huge record count", [](auto& b) { b[7] = 0xFF; }},
        {"field list without end mark",
         [](auto& b) {
             // Overwrites the end mark while the header length stays at its true 193, so the
             // missing mark is the only damage.
             b[32 + 32 * 5] = 'X';
             putLe16(b, 8, 32 + 32 * 5 + 1);
         }},
        {"field of length 0", [](auto& b) { b[32 + 16] = 0; }},
        {"field without a name", [](auto& b) { b[32] = 0; }},
        {"no fields at all",
         [](auto& b) {
             // Puts the end mark where the first field would be and sets the length to match, 32 +
             // 1, so the header agrees with itself but lists nothing.
             b[32] = 0x0D;
             putLe16(b, 8, 33);
         }},
    };
    return kDamages;
}

TEST(DbfFormat, DamagedImagesAreRejected) {
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.what);
        // Each damage gets a fresh image, so they do not add up.
        auto image = docenvImage();
        damage.apply(image);
        EXPECT_THROW(store::validateTableImage(image), StoreError);
    }
}

TEST(DbfFormat, DamagedFilesFailToOpenWithTheirName) {
    store_test::TempDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path());
    for (const auto& damage : damages()) {
        SCOPED_TRACE(damage.what);
        auto image = docenvImage();
        damage.apply(image);
        store_test::writeBytes(dir / "DOCENV.dbf", image);
        store::Table table(env, "SisRaiz", "DOCENV.dbf");
        try {
            table.open();
            ADD_FAILURE() << "opened a damaged table";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("DOCENV.dbf"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(table.isOpen());
        // A refused open must leave the file as it was, without any attempt at repair.
        EXPECT_EQ(store_test::readBytes(dir / "DOCENV.dbf"), image) << "file changed";
    }
}

// Whatever the damage, decoding stays inside the buffer (run under ASan to see it).
TEST(DbfFormat, EveryTruncationAndRandomDamageEndsInAnErrorOrAValidTable) {
    // The flag byte 0x02 sets bit 1, the length bit of V, since N's null bit takes 0. V thus holds
    // "xy", with its length 2 in the last byte. Strings with zero bytes need their explicit size,
    // or they would end at the first zero.
    const auto base =
        DbfBuilder(0x32, {{"N", 'C', 5, 0, 0x02},
                          {"V", 'V', 6},
                          {"I", 'I', 4},
                          {"T", 'T', 8},
                          {"Y", 'Y', 8},
                          {"M", 'M', 4},
                          {"_NullFlags", '0', 1, 0, 0x05}})
            .row({"abc", std::string("xy\0\0\0\x02", 6), store_test::le32(7), store_test::le64(0),
                  store_test::le64(12345), store_test::le32(0), "\x02"})
            .bytes();
    for (std::size_t size = 0; size <= base.size(); ++size) {
        std::vector<std::uint8_t> image(base.begin(), base.begin() + size);
        try {
            store::validateTableImage(image);
            // Only the whole table, or one short of its last byte, may be accepted. Anything
            // thrown other than a StoreError gets past the catch and fails the test.
            EXPECT_GE(size, base.size() - 1) << "accepted a table cut at " << size;
        } catch (const StoreError&) {
        }
    }
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        auto image = base;
        for (int flips = 0; flips < 3; ++flips) {
            image[random() % image.size()] = static_cast<std::uint8_t>(random());
        }
        try {
            store::validateTableImage(image);
            ++accepted;
        } catch (const StoreError&) {
        }
    }
    EXPECT_GT(accepted, 0);  // damage inside the records alone is still a table
}

}  // namespace
