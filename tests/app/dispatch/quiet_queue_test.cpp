// When a dispatch tick may skip reading the queue: only while the table looks as it did
// when a scan found nothing to send, and never for longer than the full-scan interval.
#include "app/dispatch/quiet_queue.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/dispatch/dispatcher.h"
#include "store/table.h"
#include "tables_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kFullScanEvery = 60s;

class QuietQueueTest : public ::testing::Test {
public:  // the cases below change the table through the fixture
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        fixture::createDocenv(dir.filePath("DOCENV.dbf"), {fixture::queueRow("E", "111", "one"),
                                                           fixture::queueRow("E", "222", "two")});
        writtenLongAgo();
    }

    fs::path file() const { return dir.filePath("DOCENV.dbf").toStdString(); }

    // The table as a queue looks after a quiet while; writes made now differ from it.
    void writtenLongAgo() { fs::last_write_time(file(), longAgo); }

    // A watch on the queue with this fixture's clocks.
    app::QuietQueue watch(std::chrono::milliseconds fullScanEvery) {
        return app::QuietQueue(
            queue, fullScanEvery,
            app::QuietClocks{[this] { return elapsed; }, [this] { return wall; }});
    }

    // One tick's part in the queue: a scan when the watch asks for one. True when it scanned.
    bool tickWith(app::QuietQueue& watch) {
        if (!watch.mustScan()) return false;
        queue.close();
        queue.setFilter(app::kFiltroPendentes);
        queue.setFiltered(true);
        queue.open();
        watch.scanned(!queue.isEmpty());
        return true;
    }
    bool tick() { return tickWith(quiet); }

    void setSecond(const std::string& field, const std::string& text) {
        store::Table writer(env, "SisRaiz", "DOCENV.dbf");
        writer.open();
        writer.next();
        writer.edit();
        writer.setFieldText(field, text);
        writer.post();
    }

    void appendRow() {
        store::Table writer(env, "SisRaiz", "DOCENV.dbf");
        writer.setFilter("STATUS = 'X'");
        writer.setFiltered(true);
        writer.open();
        writer.edit();  // no row visible: a new one
        writer.setFieldText("MSGDOC", "new");
        writer.post();
    }

    QTemporaryDir dir;
    store::Environment env;
    store::Table queue{env, "SisRaiz", "DOCENV.dbf"};
    const fs::file_time_type longAgo = fs::file_time_type::clock::now() - 1h;

    std::chrono::steady_clock::time_point elapsed{};  // advanced by hand
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
    app::QuietQueue quiet = watch(kFullScanEvery);
};

TEST_F(QuietQueueTest, AnUnchangedQuietQueueIsNotReadUntilTheFullScanIsDue) {
    EXPECT_TRUE(tick()) << "the first tick always reads";
    for (int i = 0; i < 5; ++i) {
        elapsed += kFullScanEvery / 6;
        EXPECT_FALSE(tick()) << i;
    }
    elapsed += kFullScanEvery / 6;
    EXPECT_TRUE(tick()) << "the full scan is due";
    elapsed += 1s;
    EXPECT_FALSE(tick());
}

TEST_F(QuietQueueTest, EveryChangeAnotherProgramMakesIsReadAtTheNextTick) {
    struct Case {
        const char* what;
        std::function<void(QuietQueueTest&)> change;
    };
    const Case kCases[] = {
        {"a row appended", [](QuietQueueTest& t) { t.appendRow(); }},
        {"a row set back to pending", [](QuietQueueTest& t) { t.setSecond("STATUS", ""); }},
        {"a row changed without changing what is pending",
         [](QuietQueueTest& t) { t.setSecond("MSGDOC", "changed"); }},
        {"the file gone", [](QuietQueueTest& t) { fs::remove(t.file()); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        queue.close();
        SetUp();
        app::QuietQueue fresh = watch(kFullScanEvery);
        ASSERT_TRUE(tickWith(fresh));
        ASSERT_FALSE(tickWith(fresh));
        c.change(*this);
        bool scanned = false;
        try {
            scanned = tickWith(fresh);
        } catch (const store::StoreError&) {
            scanned = true;  // the file gone: the scan says so, as it always did
        }
        EXPECT_TRUE(scanned);
    }
}

TEST_F(QuietQueueTest, AfterARowIsFoundOrAScanFailsTheNextTickReadsAgain) {
    setSecond("STATUS", "");
    writtenLongAgo();
    ASSERT_TRUE(tick());
    ASSERT_FALSE(queue.isEmpty());
    EXPECT_TRUE(tick()) << "a row found: it is sent, or left locked, and looked for again";

    setSecond("STATUS", "E");
    writtenLongAgo();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(queue.isEmpty());
    EXPECT_FALSE(tick());

    elapsed += kFullScanEvery;
    ASSERT_TRUE(quiet.mustScan());  // and the scan it asks for does not finish
    elapsed += 1s;
    EXPECT_TRUE(tick());
}

// A change made within the file system's time granularity of the look before it shows no
// new time stamp; such a look is not trusted.
TEST_F(QuietQueueTest, ALookAtAFileWrittenMomentsBeforeIsNotTrusted) {
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(file()));
    struct Case {
        std::chrono::milliseconds lookedAfter;
        bool trusted;
    };
    const Case kCases[] = {{0ms, false},   {1500ms, false}, {-1500ms, false},
                           {2000ms, true}, {-2000ms, true}, {3600000ms, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lookedAfter.count());
        wall = std::chrono::time_point_cast<std::chrono::system_clock::duration>(written) +
               c.lookedAfter;
        app::QuietQueue fresh = watch(kFullScanEvery);
        ASSERT_TRUE(fresh.mustScan());
        fresh.scanned(false);
        EXPECT_EQ(!fresh.mustScan(), c.trusted);
    }
}

TEST_F(QuietQueueTest, AFullScanIntervalOfZeroReadsEveryTick) {
    app::QuietQueue always = watch(0ms);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(always.mustScan());
        always.scanned(false);
    }
}

// The risk the full scan is there for: STATUS set back to blank in place, the time stamp
// unchanged (as a coarse clock or a share's cached attributes would show it).
TEST_F(QuietQueueTest, ARowSetBackToPendingUnseenIsFoundByTheFullScan) {
    ASSERT_TRUE(tick());
    ASSERT_TRUE(queue.isEmpty());
    setSecond("STATUS", "");
    writtenLongAgo();
    elapsed += kFullScanEvery - 1ms;
    EXPECT_FALSE(tick()) << "the look cannot see it";
    elapsed += 1ms;
    ASSERT_TRUE(tick());
    EXPECT_EQ(queue.recNo(), 2u);
}

// Rows that only wait for their retry leave the queue quiet (an idle tick stays a stat),
// but the tick at which the first of them falls due reads it again.
TEST_F(QuietQueueTest, AQueueWithARowWaitingForItsRetryIsReadWhenItFallsDue) {
    ASSERT_TRUE(quiet.mustScan());
    quiet.scanned(false, 10s);
    elapsed += 9s;
    EXPECT_FALSE(quiet.mustScan()) << "not due yet";
    elapsed += 1s;
    ASSERT_TRUE(quiet.mustScan()) << "due";
    quiet.scanned(false);
    elapsed += 20s;
    EXPECT_FALSE(quiet.mustScan()) << "nothing waits any more";
}

}  // namespace
