/*
 * Checks that tables take, respect and let go of row, header and whole-file locks, first between
 * objects of this process and then against child processes that lock as other engines do. The
 * fixture writes a DOCENV.dbf of two rows. The other program is a forked child that takes one
 * lock, reports through a pipe and holds on until told to let go, while short-lived children probe
 * whether a byte is free. The scheme tests run once for each entry of a table of lock places.
 * Comparing the file's bytes before and after shows that a refusal wrote nothing.
 */
#include "store/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "store/dbf_format.h"
#include "support/python_tables.h"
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
    // Both rows start with a blank STATUS, so after a post of "E" that column alone tells which
    // row was written.
    LockTest() {
        path = write("DOCENV.dbf", queueTable()
                                       .row({" ", "5511999990001", "one", ""})
                                       .row({" ", "5511999990002", "two", ""}));
    }
    std::filesystem::path path;

    // The rows' STATUS as another engine (python3-dbf) reads the file: a post that wrote
    // nothing, or wrote the wrong row, shows here.
    void expectStatuses(const std::vector<std::string>& statuses) const {
        const nlohmann::json rows = store_test::dumpTable(path);
        ASSERT_EQ(rows.size(), statuses.size());
        for (std::size_t n = 0; n < statuses.size(); ++n) {
            // A row without a STATUS key reads as "?", which matches none of the statuses the
            // tests expect.
            EXPECT_EQ(rows[n].value("STATUS", "?"), statuses[n]) << "row " << n + 1;
        }
    }
};

// Offsets count down from 0x7FFFFFFE, with number 0 standing for the header: row 1 is one byte
// lower, at 0x7FFFFFFD.
TEST(LockOffsets, FollowTheVisualFoxProScheme) {
    EXPECT_EQ(store::lockOffsetOf(0), 0x7FFFFFFEu);
    EXPECT_EQ(store::lockOffsetOf(1), 0x7FFFFFFDu);
    EXPECT_EQ(store::lockOffsetOf(1000), 0x7FFFFFFEu - 1000);
}

// Both tables live in this process, where classic per-process fcntl locks would not conflict, so
// the refusal also shows that a lock belongs to the table that took it. The bounds of 900 and 3000
// ms tell a wait of about a second from an immediate refusal and from a much longer wait.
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
        EXPECT_NE(std::string(e.what()).find("travado"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("o registro 1 de DOCENV.dbf"), std::string::npos) << e.what();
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
    expectStatuses({"", "E"});
}

// The row's byte is already held by this table, so the post must go on under that lock rather than
// compete with it, and must not drop it on the way out.
TEST_F(LockTest, OurOwnHeldLockDoesNotBlockOurPost) {
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    table.lockRecord();
    editField(table, "STATUS", "E");
    EXPECT_NO_THROW(table.post());
    expectStatuses({"E", ""});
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
        // The block ends this lock's life before the descriptor it works on is closed.
        store::RangeLock header(fd, store::lockOffsetOf(0), "header");
        Table table(env, "SisRaiz", "DOCENV.dbf");
        // A filter that matches no row leaves the table empty, and the edit and post that follow
        // then add a row instead of changing one. With two rows in the file, the new one is number
        // 3.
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

// --- Other engines' schemes -----------------------------------------------------------
//
// The other program is a child process taking classic per-process fcntl locks (or, for an
// exclusive open, flock), as the business application's engine does on Linux.

using store::ByteRange;
using store::LockScheme;

// Runs `body` in a child process and returns the child's id.
pid_t inChild(const std::function<bool()>& body) {
    // The body's result travels as the exit status, 0 for true and 1 for false. _exit() skips the
    // destructors and exit handlers of the copied test program. A check that fails inside the
    // child is not counted in the parent, so the body has to return its verdict.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    return pid;
}

bool childSucceeded(pid_t pid) {
    int status = 0;
    // Waits for the child to end and reaps it, so this can be asked once per child. A child killed
    // by a signal counts as failed.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// F_SETLK answers at once, so a range held elsewhere gives false instead of a wait. The lock
// belongs to the process and ends when that process exits or closes any descriptor of the file, so
// it has to be taken in a child that keeps its descriptor open. A write lock also needs a
// descriptor open for writing, hence O_RDWR in the callers.
bool classicLock(int fd, ByteRange range) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(range.offset);
    request.l_len = static_cast<off_t>(range.length);
    return ::fcntl(fd, F_SETLK, &request) == 0;
}

// How the other program takes its lock on an open descriptor of the table.
using TakeLock = std::function<bool(int fd)>;

TakeLock byteLock(ByteRange range) {
    return [range](int fd) { return classicLock(fd, range); };
}

TakeLock exclusiveOpen() {
    return [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; };
}

// True when another process can take the lock right now (it lets go at once).
bool otherProcessCanTake(const std::filesystem::path& path, const TakeLock& take) {
    return childSucceeded(inChild([&] {
        const int fd = ::open(path.c_str(), O_RDWR);
        return fd >= 0 && take(fd);
    }));
}

// Another process holding a lock until destroyed.
class OtherProcessHolding {
public:
    // Returns once the child has answered, so its lock is in place before the test goes on. The
    // ready pipe carries the child's Y or N, the release pipe the word to let go.
    OtherProcessHolding(const std::filesystem::path& path, const TakeLock& take) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = inChild([&] {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char taken = fd >= 0 && take(fd) ? 'Y' : 'N';
            if (::write(ready[1], &taken, 1) != 1) return false;
            // A word, not the end of the pipe: other children may hold its writing end too.
            char ignored;
            // Blocks for as long as the lock is to be held; the child then exits, and its lock
            // ends with it.
            return ::read(release[0], &ignored, 1) >= 0;
        });
        ::close(ready[1]);
        // Both ends stay open here, so that the word to let go never meets a closed pipe.
        release_[0] = release[0];
        release_[1] = release[1];
        char taken = 'N';
        // Our copy of the writing end is closed by now, so a child that dies without answering
        // gives an end of file here and not an endless wait.
        const bool answered = ::read(ready[0], &taken, 1) == 1;
        ::close(ready[0]);
        if (!answered || taken != 'Y') ADD_FAILURE() << "the other process could not lock";
    }
    ~OtherProcessHolding() { release(); }
    OtherProcessHolding(const OtherProcessHolding&) = delete;
    OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

    void release() {
        // A second call does nothing, so a test may let go early and still leave the destructor to
        // run.
        if (pid_ <= 0) return;
        EXPECT_EQ(::write(release_[1], "R", 1), 1);
        // Waiting for the exit matters: the lock is gone when this returns, and a test may want
        // the byte on its next line.
        EXPECT_TRUE(childSucceeded(pid_));
        ::close(release_[0]);
        ::close(release_[1]);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// Each engine's places, written out from its documentation rather than taken from the
// engine under test.
struct SchemeCase {
    const char* name;
    LockScheme scheme;
    std::uint64_t (*recordByte)(std::uint64_t headerLength, std::uint64_t recordLength,
                                std::uint64_t recNo);
    std::uint64_t headerByte;
    ByteRange wholeFile;
};

// The order has to match the one in which LockScheme::All lists its ranges, because a test
// compares them by index. Each whole-file range leaves out its scheme's header byte: for vfp,
// 0x77FFFFFF plus 0x07FFFFFF is 0x7FFFFFFE, so the last byte covered is 0x7FFFFFFD, that of row 1.
const SchemeCase kSchemeCases[] = {
    {"vfp",
     LockScheme::VisualFoxPro,
     [](std::uint64_t, std::uint64_t, std::uint64_t n) { return 0x7FFFFFFEu - n; },
     0x7FFFFFFE,
     {0x77FFFFFF, 0x07FFFFFF}},
    {"foxpro",
     LockScheme::FoxPro,
     [](std::uint64_t header, std::uint64_t length, std::uint64_t n) {
         // Follows the record's place in the file: with a header of 161 bytes and records of 92,
         // row 7 is at 0x40000000 + 161 + 6 * 92, that is 0x40000000 + 713.
         return 0x40000000u + header + (n - 1) * length;
     },
     0x40000000,
     {0x40000001, 0x3FFFFFFD}},
    {"clipper",
     LockScheme::Clipper,
     [](std::uint64_t, std::uint64_t, std::uint64_t n) { return 1000000000u + n; },
     1000000000,
     {1000000001, 1000000000}},
};

void PrintTo(const SchemeCase& c, std::ostream* out) { *out << c.name; }

std::string schemeName(const testing::TestParamInfo<SchemeCase>& info) { return info.param.name; }

TEST(LockSchemes, AreNamedWithoutRegardToCase) {
    EXPECT_EQ(store::lockSchemeNamed("all"), LockScheme::All);
    EXPECT_EQ(store::lockSchemeNamed("ALL"), LockScheme::All);
    for (const SchemeCase& c : kSchemeCases) {
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
        EXPECT_EQ(store::lockSchemeNamed(c.name), c.scheme) << c.name;
        EXPECT_EQ(store::lockSchemeNamed(upper), c.scheme) << upper;
    }
    // A name has to match whole: a trailing space or a list of names gives no scheme.
    for (const char* bad : {"", "dbase", "vfp ", "foxpro,clipper"}) {
        EXPECT_EQ(store::lockSchemeNamed(bad), std::nullopt) << bad;
    }
}

TEST(LockSchemes, AllTakesTheByteOfEverySchemeAndTheWholeFileRangeOfEach) {
    store::TableLayout layout;
    layout.headerLength = 161;
    layout.recordLength = 92;
    for (std::uint32_t recNo : {0u, 1u, 7u}) {
        const auto ranges = store::recordLockRanges(LockScheme::All, layout, recNo);
        ASSERT_EQ(ranges.size(), std::size(kSchemeCases));
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const SchemeCase& c = kSchemeCases[i];
            const std::uint64_t expected = recNo == 0 ? c.headerByte : c.recordByte(161, 92, recNo);
            EXPECT_EQ(ranges[i].offset, expected) << c.name << " record " << recNo;
            EXPECT_EQ(ranges[i].length, 1u);
            const auto alone = store::recordLockRanges(c.scheme, layout, recNo);
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_EQ(alone[0].offset, expected) << c.name;
        }
    }
    const auto files = store::fileLockRanges(LockScheme::All);
    ASSERT_EQ(files.size(), std::size(kSchemeCases));
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].offset, kSchemeCases[i].wholeFile.offset) << kSchemeCases[i].name;
        EXPECT_EQ(files[i].length, kSchemeCases[i].wholeFile.length) << kSchemeCases[i].name;
    }
}

// Where an engine of `scheme` locks row `recNo` of the queue table of these tests.
ByteRange queueRowByte(const SchemeCase& scheme, std::uint64_t recNo) {
    const auto builder = queueTable();
    return {scheme.recordByte(builder.headerLength(), builder.recordLength(), recNo), 1};
}

// Free within a few tries: a byte that an attempt of ours takes and lets go of within
// microseconds is not held.
bool otherProcessSoonTakes(const std::filesystem::path& path, ByteRange byte) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (otherProcessCanTake(path, byteLock(byte))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SchemeLockTest : public LockTest, public testing::WithParamInterface<SchemeCase> {
protected:
    ByteRange recordByte(std::uint64_t recNo) const { return queueRowByte(GetParam(), recNo); }
    ByteRange headerByte() const { return {GetParam().headerByte, 1}; }
};

TEST_P(SchemeLockTest, ARowTheOtherEngineHoldsIsNeitherLockedNorWritten) {
    const auto before = readBytes(path);
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    {
        // The end of the block lets the child go, and the same edit then posts, so the refusals
        // did not discard it.
        OtherProcessHolding other(path, byteLock(recordByte(1)));
        EXPECT_THROW(dispatcher.lockRecord(), LockedError);
        editField(dispatcher, "STATUS", "E");
        EXPECT_THROW(dispatcher.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
    }
    EXPECT_NO_THROW(dispatcher.post());
    EXPECT_NE(readBytes(path), before);
}

TEST_P(SchemeLockTest, TheOtherEngineCannotLockARowWeHold) {
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    dispatcher.lockRecord();
    EXPECT_FALSE(otherProcessCanTake(path, byteLock(recordByte(1))));
    // Row 2's byte stays free: the lock covers one row and not its neighbours.
    EXPECT_TRUE(otherProcessCanTake(path, byteLock(recordByte(2))));
    dispatcher.unlockRecord();
    EXPECT_TRUE(otherProcessCanTake(path, byteLock(recordByte(1))));
}

TEST_P(SchemeLockTest, AnAppendWaitsForTheOtherEnginesHeaderLock) {
    const auto before = readBytes(path);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(table, ".F.");
    editField(table, "WHATSAPP", "5511999990003");
    {
        OtherProcessHolding other(path, byteLock(headerByte()));
        EXPECT_THROW(table.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
    }
    table.post();
    EXPECT_EQ(table.recNo(), 3u);
}

TEST_P(SchemeLockTest, TheOtherEnginesWholeFileLockStopsRowsAndAppends) {
    const auto before = readBytes(path);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    Table appender(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(appender, ".F.");
    {
        // byteLock() takes the engine's whole range here. In the vfp and foxpro cases no scheme's
        // header byte lies inside that range, so an append that tried the header bytes alone would
        // not be stopped.
        OtherProcessHolding other(path, byteLock(GetParam().wholeFile));
        EXPECT_THROW(table.lockRecord(), LockedError);
        editField(appender, "WHATSAPP", "5511999990003");
        EXPECT_THROW(appender.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
    }
    EXPECT_NO_THROW(table.lockRecord());
}

TEST_P(SchemeLockTest, OurWholeFileLockStopsTheOtherEnginesRowLocks) {
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    {
        // The ranges of all three engines are taken in one lock, so the row bytes are held
        // whichever scheme the parameter names.
        store::RangeLock file(fd, store::fileLockRanges(LockScheme::All), "DOCENV.dbf");
        EXPECT_FALSE(otherProcessCanTake(path, byteLock(recordByte(1))));
        EXPECT_FALSE(otherProcessCanTake(path, byteLock(recordByte(2))));
    }
    EXPECT_TRUE(otherProcessCanTake(path, byteLock(recordByte(1))));
    ::close(fd);
}

TEST_P(SchemeLockTest, ANarrowedSchemeTakesOnlyItsOwnByte) {
    // Set before the table is opened. The probes below must then fail for this scheme's own byte
    // and succeed for the other two.
    env.setLockScheme(GetParam().scheme);
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    dispatcher.lockRecord();
    for (const SchemeCase& other : kSchemeCases) {
        EXPECT_EQ(otherProcessCanTake(path, byteLock(queueRowByte(other, 1))),
                  other.scheme != GetParam().scheme)
            << other.name;
    }
}

// While one scheme's byte is taken, we keep none of the others: an engine of another
// scheme is not held up by a lock we could not complete.
TEST_P(SchemeLockTest, ARefusedRowLockKeepsNoneOfItsBytes) {
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    OtherProcessHolding other(path, byteLock(recordByte(1)));
    // Our attempt runs in a process of its own (sharing our open table), so that this one
    // forks its probes while it has no other thread.
    const pid_t attempt = inChild([&] {
        try {
            dispatcher.lockRecord();
            return false;
        } catch (const LockedError&) {
            return true;
        }
    });
    // A refused lock takes about a second, so ten rounds of probes can meet the attempt at
    // different moments. A byte taken for an instant is tolerated, but one found held in three
    // tries running fails the test.
    for (int i = 0; i < 10; ++i) {
        for (const SchemeCase& c : kSchemeCases) {
            if (c.scheme == GetParam().scheme) continue;
            EXPECT_TRUE(otherProcessSoonTakes(path, queueRowByte(c, 1))) << c.name;
        }
    }
    EXPECT_TRUE(childSucceeded(attempt)) << "the attempt was not refused";
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemeLockTest, testing::ValuesIn(kSchemeCases), schemeName);

// The file is taken with flock here, not by a byte range, and the refusal comes from open()
// instead of post(). It has to arrive as LockedError and leave the table closed, so that a later
// open() of the same object works.
TEST_F(LockTest, ATableInExclusiveUseIsLockedNotDamagedAndNeverWritten) {
    const auto before = readBytes(path);
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    {
        OtherProcessHolding other(path, exclusiveOpen());
        try {
            dispatcher.open();
            ADD_FAILURE() << "opened a table in exclusive use";
        } catch (const LockedError& e) {
            EXPECT_NE(
                std::string(e.what()).find("DOCENV.dbf está em uso exclusivo por outro programa"),
                std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(dispatcher.isOpen());
        EXPECT_EQ(readBytes(path), before);
    }
    dispatcher.open();
    // While we have it open, the other program cannot take it for itself.
    EXPECT_FALSE(otherProcessCanTake(path, exclusiveOpen()));
    editField(dispatcher, "STATUS", "E");
    dispatcher.post();
    dispatcher.close();
    EXPECT_TRUE(otherProcessCanTake(path, exclusiveOpen()));
}

// --- Appends of other engines ------------------------------------------------------------

class AppendInProgress : public LockTest {
protected:
    // Writes record 3 and raises the count to it, as an engine that counts first does.
    void writeThirdRecord(const std::string& msgdoc) {
        const auto whole = queueTable()
                               .row({" ", "5511999990001", "one", ""})
                               .row({" ", "5511999990002", "two", ""})
                               .row({" ", "5511999990003", msgdoc, ""})
                               .bytes();
        // In place, as an engine writes: the file never looks shorter meanwhile.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // One write from offset 0 covers the header and the rows together, and a short write fails
        // the check.
        EXPECT_EQ(::pwrite(fd, whole.data(), whole.size(), 0), ssize_t(whole.size()));
        ::close(fd);
    }
};

TEST_F(AppendInProgress, AnOpenWaitsBrieflyForTheAppendToEnd) {
    // The child holds the Visual FoxPro header byte, which marks the append as unfinished although
    // the count already includes row 3 with "half".
    OtherProcessHolding other(path, byteLock({0x7FFFFFFE, 1}));
    writeThirdRecord("half");
    // Started after the fork in OtherProcessHolding, so the child is copied while no other thread
    // runs. The thread uses other by reference and must be joined before other goes out of scope.
    // It replaces the text first and releases the lock second, so an open that waits for the lock
    // reads "three".
    std::thread appender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writeThirdRecord("three");
        other.release();
    });
    Table table(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(table, "WHATSAPP = '5511999990003'");
    // The row as the open read it, before the appender is done with the test's file.
    const std::string seen = table.isEmpty() ? "(none)" : table.fieldText("MSGDOC");
    appender.join();
    EXPECT_EQ(seen, "three");
}

TEST_F(AppendInProgress, RowsOfAnAppendThatGoesOnWaitForALaterLook) {
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    table.next();
    ASSERT_EQ(table.recNo(), 2u);
    {
        OtherProcessHolding other(path, byteLock({1000000000, 1}));  // a Clipper append
        writeThirdRecord("three");
        const auto start = Clock::now();
        // The table stands on row 2 when row 3 is counted in. As the append's lock is still held,
        // next() ends at eof instead of showing the new row, and may not wait longer than two
        // seconds to do so.
        table.next();
        EXPECT_TRUE(table.eof());
        EXPECT_LE(Clock::now() - start, std::chrono::milliseconds(2000));
    }
    // With the lock gone, a new look at the table finds row 3 as well: it was put off, not lost.
    EXPECT_EQ(visibleRows(table), (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
