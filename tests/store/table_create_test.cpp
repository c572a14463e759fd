// New tables made by the engine itself: what it makes it opens, appends to and reads back
// like a table another engine made, and it never replaces a file that is there: also where
// the file system has no hard links, and with other creators at work beside it.
#include "store/table_create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "store/dbf_format.h"
#include "store/file_faults.h"
#include "store/system_file.h"
#include "support/table_fixture.h"

namespace {

using store::FieldSpec;
using store::Table;
using store_test::queueTable;

constexpr std::array<FieldSpec, 5> kQueueWithMemo = {{
    {"status", 'C', 1},
    {"WHATSAPP", 'C', 20},
    {"MSGDOC", 'M', 0},
    {"DATA", 'D', 0},
    {"VALOR", 'N', 12, 2},
}};
constexpr std::array<FieldSpec, 3> kCompany = {{
    {"EVOA_NOME", 'C', 50},
    {"EVOA_SENHA", 'C', 50},
    {"ATIVO", 'L', 0},
}};

class TableCreate : public store_test::TableFixture {
protected:
    // Appends one row of (field, text) pairs and returns its record number.
    static std::uint32_t appendRow(Table& table,
                                   std::initializer_list<std::pair<const char*, const char*>> row) {
        table.append();
        for (const auto& [field, text] : row) table.setFieldText(field, text);
        table.post();
        return table.recNo();
    }
};

TEST_F(TableCreate, AMadeTableTakesRowsAndReadsThemBack) {
    store::createTable(dir / "DOCENV.dbf", kQueueWithMemo, "CP850");
    const std::vector<std::uint8_t> image = store_test::readBytes(dir / "DOCENV.dbf");
    ASSERT_GE(image.size(), 32u);
    EXPECT_EQ(image[0], 0xF5) << "FoxPro 2 with a memo";
    EXPECT_EQ(image[29], 0x02) << "marked as code page 850";
    EXPECT_EQ(image.back(), store::kEndOfFile);
    ASSERT_TRUE(std::filesystem::exists(dir / "DOCENV.fpt"));

    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    EXPECT_TRUE(table.isEmpty());
    const std::string longText(700, 'x');  // more than one memo block
    EXPECT_EQ(appendRow(table, {{"STATUS", ""},
                                {"WHATSAPP", "(11) 98765-4321"},
                                {"MSGDOC", "Olá, cotação"},
                                {"DATA", "2024-03-15"},
                                {"VALOR", "12.5"}}),
              1u);
    EXPECT_EQ(appendRow(table, {{"WHATSAPP", "11912345678"}, {"MSGDOC", longText.c_str()}}), 2u)
        << "append() starts a new row while rows are visible";
    table.close();

    table.open();
    EXPECT_EQ(visibleRows(table), (std::vector<std::uint32_t>{1, 2}));
    table.first();
    EXPECT_EQ(table.fieldText("MSGDOC"), "Olá, cotação");
    EXPECT_EQ(table.fieldText("DATA"), "20240315");
    EXPECT_EQ(table.fieldText("VALOR"), "12.50");
    table.next();
    EXPECT_EQ(table.fieldText("MSGDOC"), longText);
    EXPECT_TRUE(table.hasField("status"));
    EXPECT_FALSE(table.hasField("PATH_DOC"));
}

TEST_F(TableCreate, AFileThatIsThereIsNeverReplaced) {
    const std::vector<std::uint8_t> theirs = queueTable().row({"", "5511", "theirs", ""}).bytes();
    store_test::writeBytes(dir / "DADOS2.dbf", theirs);
    EXPECT_THROW(store::createTable(dir / "DADOS2.dbf", kCompany, "CP850"),
                 store::AlreadyExistsError);
    EXPECT_EQ(store_test::readBytes(dir / "DADOS2.dbf"), theirs);

    // A memo file left beside a missing table is not taken over either, and no table is left.
    store_test::writeBytes(dir / "DOCENV.fpt", {1, 2, 3});
    EXPECT_THROW(store::createTable(dir / "DOCENV.dbf", kQueueWithMemo, "CP850"),
                 store::AlreadyExistsError);
    EXPECT_FALSE(std::filesystem::exists(dir / "DOCENV.dbf"));
    EXPECT_EQ(store_test::readBytes(dir / "DOCENV.fpt"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(TableCreate, FieldsThatCannotBeStoredLeaveNoFile) {
    struct Case {
        const char* why;
        FieldSpec field;
    };
    const Case kCases[] = {
        {"name too long", {"ELEVENCHARS", 'C', 10}},
        {"no name", {"", 'C', 10}},
        {"text without length", {"NOME", 'C', 0}},
        {"unknown type", {"FOTO", 'G', 10}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const std::array<FieldSpec, 2> fields = {{{"STATUS", 'C', 1}, c.field}};
        EXPECT_THROW(store::createTable(dir / "BAD.dbf", fields, "CP850"), store::StoreError);
        EXPECT_FALSE(std::filesystem::exists(dir / "BAD.dbf"));
    }
    const std::array<FieldSpec, 2> twice = {{{"STATUS", 'C', 1}, {"status", 'C', 2}}};
    EXPECT_THROW(store::createTable(dir / "BAD.dbf", twice, "CP850"), store::StoreError);
    EXPECT_FALSE(std::filesystem::exists(dir / "BAD.dbf"));
}

TEST(CodePageMark, KnownPagesAreMarkedAndOthersLeftUnmarked) {
    EXPECT_EQ(store::codePageMark("CP850"), 0x02);
    EXPECT_EQ(store::codePageMark("cp437"), 0x01);
    EXPECT_EQ(store::codePageMark("CP1252"), 0x03);
    EXPECT_EQ(store::codePageMark("ISO-8859-1"), 0x00);
}

}  // namespace

namespace {

// A table opened exclusively, as an engine's USE ... EXCLUSIVE does, and the shared open the
// program makes keep each other out, on either system's terms.
TEST_F(TableCreate, AnExclusiveOpenAndASharedOneKeepEachOtherOut) {
    store::createTable(dir / "DOCENV.dbf", kCompany, "CP850");
    {
        const store::SystemFile exclusive = store::SystemFile::openExclusive(dir / "DOCENV.dbf");
        EXPECT_THROW(store::SystemFile::openShared(dir / "DOCENV.dbf"), store::LockedError);
        Table table(env, "SisRaiz", "DOCENV.dbf");
        EXPECT_THROW(table.open(), store::LockedError);
    }
    {
        const store::SystemFile shared = store::SystemFile::openShared(dir / "DOCENV.dbf");
        EXPECT_THROW(store::SystemFile::openExclusive(dir / "DOCENV.dbf"), store::LockedError);
    }
    EXPECT_NO_THROW(store::SystemFile::openExclusive(dir / "DOCENV.dbf"));
}

}  // namespace

namespace {

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A made table, whole: its header and fields as asked, and no row.
void expectWholeCompanyTable(store::Environment& env, const std::filesystem::path& file) {
    const std::vector<std::uint8_t> image = store_test::readBytes(file);
    ASSERT_EQ(image.size(), 32u + 3 * 32u + 1 + 1) << "header, three fields, end marks";
    Table table(env, "SisRaiz", file.filename().string());
    table.open();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(table.hasField("EVOA_NOME"));
    EXPECT_TRUE(table.hasField("ATIVO"));
}

// A file system without hard links (FAT, exFAT, some network mounts), and one that has no
// rename refusing an existing target either: the link call, and the rename, failed through
// the file-call seam.
class TableCreateWithout : public TableCreate, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override { store::planFileFaults(""); }
};

TEST_P(TableCreateWithout, TheTableIsMadeWholeAndNothingIsReplaced) {
    store::planFileFaults(GetParam());
    store::createTable(dir / "DADOS2.dbf", kCompany, "CP850");
    // Windows moves a file into place without a hard link: only the rename is tried there.
    if (std::string(GetParam()).find("rename") != std::string::npos) {
        EXPECT_TRUE(store::fileFaultInjected()) << "the creation tried the failed call";
    }
    expectWholeCompanyTable(env, dir / "DADOS2.dbf");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"DADOS2.dbf"}))
        << "no part left behind";

    // With a memo, both files; and a file that is there stays as it was.
    store::createTable(dir / "DOCENV.dbf", kQueueWithMemo, "CP850");
    EXPECT_TRUE(std::filesystem::exists(dir / "DOCENV.fpt"));
    const std::vector<std::uint8_t> theirs = queueTable().row({"", "5511", "theirs", ""}).bytes();
    store_test::writeBytes(dir / "MSGWHATS.dbf", theirs);
    EXPECT_THROW(store::createTable(dir / "MSGWHATS.dbf", kCompany, "CP850"),
                 store::AlreadyExistsError);
    EXPECT_EQ(store_test::readBytes(dir / "MSGWHATS.dbf"), theirs);
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"DADOS2.dbf", "DOCENV.dbf", "DOCENV.fpt", "MSGWHATS.dbf"}));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TableCreateWithout,
                         ::testing::Values("1+@:link", "1+@:link,rename"), [](const auto& info) {
                             return std::string(info.index == 0 ? "HardLinks"
                                                                : "HardLinksOrANoReplaceRename");
                         });

// Another creator's part, being written beside ours, is its own: never removed or taken.
TEST_F(TableCreate, AnotherCreatorsPartIsLeftAlone) {
    const std::vector<std::uint8_t> half = {0x03, 0x7C, 0x01};
    for (const char* part : {"ENTREGAS.dbf.novo", "ENTREGAS.dbf.4242-1-7.novo"}) {
        store_test::writeBytes(dir / part, half);
    }
    store::createTable(dir / "ENTREGAS.dbf", kCompany, "CP850");
    expectWholeCompanyTable(env, dir / "ENTREGAS.dbf");
    for (const char* part : {"ENTREGAS.dbf.novo", "ENTREGAS.dbf.4242-1-7.novo"}) {
        SCOPED_TRACE(part);
        ASSERT_TRUE(std::filesystem::exists(dir / part));
        EXPECT_EQ(store_test::readBytes(dir / part), half);
    }
}

// Two copies of the program starting at once both find no table and make it: one of them
// makes it, whole, the other is told it is there; neither fails otherwise, and no part stays.
TEST_F(TableCreate, CreatorsAtOnceLeaveOneWholeTable) {
    constexpr int kRounds = 150;
    constexpr int kCreators = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::filesystem::path table = dir / ("T" + std::to_string(round) + ".dbf");
        std::atomic<int> made{0};
        std::atomic<int> there{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> creators;
        for (int c = 0; c < kCreators; ++c) {
            creators.emplace_back([&] {
                try {
                    store::createTable(table, kCompany, "CP850");
                    ++made;
                } catch (const store::AlreadyExistsError&) {
                    ++there;
                } catch (const std::exception&) {
                    ++failed;
                }
            });
        }
        for (std::thread& creator : creators) creator.join();
        EXPECT_EQ(made.load(), 1);
        EXPECT_EQ(there.load(), kCreators - 1);
        EXPECT_EQ(failed.load(), 0);
        expectWholeCompanyTable(env, table);
        if (HasFailure()) return;
    }
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round)
        expected.push_back("T" + std::to_string(round) + ".dbf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected) << "no creator's part left behind";
}

}  // namespace
