// A table's look (a stat and its header) tells whether another program changed it, without
// reading a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "store/table.h"
#include "support/table_fixture.h"
#include "support/table_steps.h"

namespace {

namespace fs = std::filesystem;
using store::Table;
using store::TableLook;
using store_test::queueTable;

// Long enough ago for any file system's time stamps, so that "written now" differs from it.
const fs::file_time_type kLongAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);

void overwrite(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void append(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Bytes read by this process so far (Linux: /proc/self/io).
std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

class TableLookTest : public store_test::TableFixture {
public:  // the cases below change the files through the fixture
    using TableFixture::dir;
    using TableFixture::env;

    static store_test::DbfBuilder twoSentRows() {
        return store_test::DbfBuilder(0xF5, {{"STATUS", 'C', 1}, {"MSGDOC", 'C', 20}})
            .row({"E", "sent"})
            .row({"E", "sent too"});
    }

    // Two sent rows and a memo file beside them, written long ago.
    void SetUp() override {
        table = write("DOCENV.dbf", twoSentRows());
        memo = dir / "DOCENV.FPT";
        fs::remove(memo);
        append(memo, std::string(512, '\0'));
        fs::last_write_time(table, kLongAgo);
        fs::last_write_time(memo, kLongAgo);
    }

    std::optional<TableLook> look() const { return Table(env, "SisRaiz", "DOCENV.dbf").look(); }

    // The STATUS byte of the second row: after the header and the first row's bytes.
    static std::uint64_t secondStatus() {
        const auto b = twoSentRows();
        return b.headerLength() + b.recordLength() + 1;
    }

    fs::path table, memo;
};

TEST_F(TableLookTest, ChangesOtherProgramsMakeShowWithoutReadingRecords) {
    struct Case {
        const char* what;
        std::function<void(TableLookTest&)> change;
        bool shows;
    };
    const Case kCases[] = {
        {"nothing", [](TableLookTest&) {}, false},
        {"a row appended",
         [](TableLookTest& t) {
             Table queue(t.env, "SisRaiz", "DOCENV.dbf");
             store_test::openFiltered(queue, "STATUS = 'X'");  // no row visible
             store_test::editField(queue, "MSGDOC", "new");    // so this starts a new one
             queue.post();
         },
         true},
        {"a row set back to pending",
         [](TableLookTest& t) { overwrite(t.table, secondStatus(), " "); }, true},
        {"the header's date alone, time stamp kept",
         [](TableLookTest& t) {
             overwrite(t.table, 1, "\x7F\x0C\x1F");
             fs::last_write_time(t.table, kLongAgo);
         },
         true},
        {"the header's count alone, time stamp kept",
         [](TableLookTest& t) {
             overwrite(t.table, 4, std::string("\x01\x00\x00\x00", 4));
             fs::last_write_time(t.table, kLongAgo);
         },
         true},
        {"the file replaced by an identical copy",
         [](TableLookTest& t) {
             fs::copy_file(t.table, t.dir / "copy.dbf");
             fs::rename(t.dir / "copy.dbf", t.table);
             fs::last_write_time(t.table, kLongAgo);
         },
         true},
        {"the memo file grown, time stamp kept",
         [](TableLookTest& t) {
             append(t.memo, std::string(64, 'x'));
             fs::last_write_time(t.memo, kLongAgo);
         },
         true},
        // What a look cannot see, and the dispatcher's periodic full scan is for.
        {"a row set back to pending, time stamp kept",
         [](TableLookTest& t) {
             overwrite(t.table, secondStatus(), " ");
             fs::last_write_time(t.table, kLongAgo);
         },
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::optional<TableLook> before = look();
        ASSERT_TRUE(before);
        c.change(*this);
        const std::optional<TableLook> after = look();
        ASSERT_TRUE(after);
        EXPECT_EQ(*after != *before, c.shows);
    }
}

TEST_F(TableLookTest, IsTheSameOpenOrClosedAndReadsNoRecords) {
    store_test::TableFixture::write("BIG.dbf", [] {
        auto builder = queueTable();
        for (int i = 0; i < 2000; ++i) builder.row({"E", "5511999990001", "sent", ""});
        return builder;
    }());
    Table big(env, "SisRaiz", "big.DBF");
    // 2000 records of 92 bytes: reading them would cost some 180 KB. The process counts its
    // own background reads too (under Wine a few KB per call), so the bound is an eighth of
    // the records and the least of five looks is taken.
    const std::uint64_t recordBytes = 2000u * 92u;
    std::uint64_t read = UINT64_MAX;
    std::optional<TableLook> closed;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint64_t before = bytesRead();
        closed = big.look();
        read = std::min(read, bytesRead() - before);
    }
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->recordCount, 2000u);
    EXPECT_FALSE(closed->memo);  // dBase III without memo
    EXPECT_LT(read, recordBytes / 8) << "a look reads the header, not the records";

    store_test::openFiltered(big, " STATUS <> 'E'  ");
    EXPECT_EQ(big.look(), closed);
}

TEST_F(TableLookTest, AFileThatCannotBeFoundHasNoLook) {
    fs::remove(table);
    EXPECT_FALSE(look());
    EXPECT_FALSE(Table(env, "NoSuchAlias", "DOCENV.dbf").look());
}

}  // namespace
