#include "store/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "support/table_fixture.h"
#include "support/table_steps.h"

namespace {

using store_test::editField;
using store_test::openFiltered;

using store::LockedError;
using store::Table;
using store_test::queueTable;
using store_test::readBytes;
using Clock = std::chrono::steady_clock;

class LockTest : public store_test::TableFixture {
protected:
    LockTest() {
        path = write("DOCENV.dbf", queueTable()
                                       .row({" ", "5511999990001", "one", ""})
                                       .row({" ", "5511999990002", "two", ""}));
    }
    std::filesystem::path path;
};

TEST(LockOffsets, FollowTheVisualFoxProScheme) {
    EXPECT_EQ(store::lockOffsetOf(0), 0x7FFFFFFEu);
    EXPECT_EQ(store::lockOffsetOf(1), 0x7FFFFFFDu);
    EXPECT_EQ(store::lockOffsetOf(1000), 0x7FFFFFFEu - 1000);
}

TEST_F(LockTest, ALockedRowIsRefusedAfterAboutASecondAndNothingIsWritten) {
    const auto before = readBytes(path);
    Table holder(env, "SisRaiz", "DOCENV.dbf");
    holder.open();
    holder.lockRecord();

    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    editField(dispatcher, "STATUS", "E");
    const auto start = Clock::now();
    try {
        dispatcher.post();
        ADD_FAILURE() << "posted over a held lock";
    } catch (const LockedError& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("row 1"), std::string::npos) << e.what();
    }
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LE(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(readBytes(path), before);

    holder.unlockRecord();
    dispatcher.post();  // the edit survived the refusal
    EXPECT_NE(readBytes(path), before);
}

TEST_F(LockTest, OtherRowsStayWritable) {
    Table holder(env, "SisRaiz", "DOCENV.dbf");
    holder.open();
    holder.lockRecord();
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    dispatcher.next();
    editField(dispatcher, "STATUS", "E");
    EXPECT_NO_THROW(dispatcher.post());
    EXPECT_NO_THROW(dispatcher.lockRecord());
}

TEST_F(LockTest, OurOwnHeldLockDoesNotBlockOurPost) {
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    table.lockRecord();
    editField(table, "STATUS", "E");
    EXPECT_NO_THROW(table.post());
    // Still held after the post: another table cannot take it.
    Table other(env, "SisRaiz", "DOCENV.dbf");
    other.open();
    EXPECT_THROW(other.lockRecord(), LockedError);
    table.close();  // closing releases it
    EXPECT_NO_THROW(other.lockRecord());
}

TEST_F(LockTest, AppendWaitsForTheHeaderLock) {
    const auto before = readBytes(path);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    {
        store::RangeLock header(fd, store::lockOffsetOf(0), "header");
        Table table(env, "SisRaiz", "DOCENV.dbf");
        openFiltered(table, ".F.");
        editField(table, "WHATSAPP", "5511999990003");
        EXPECT_THROW(table.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
        header.release();
        table.post();
        EXPECT_EQ(table.recNo(), 3u);
    }
    ::close(fd);
}

}  // namespace
