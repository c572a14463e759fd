// The dispatch journal: its slots as text, its file, two programs on one journal, and a
// damaged, truncated or foreign file set aside without stopping anything.
#include "app/journal/journal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using app::Journal;
using app::JournalEntry;
using app::JournalState;

// Checks the dispatch journal from the inside out: one slot as text, the fingerprint that tells
// rows apart, then the file. A row goes through claim, write and release, and release's second
// argument decides whether the slot is emptied (true) or its entry stays in the file (false). Two
// Journal objects open on one path play two programs, and destroying one plays its end. The
// messages a journal gives are collected in `notes`, which shows whether a repair or a shutdown
// was reported.
JournalEntry entry(JournalState state, std::uint32_t record, std::string path = "/docs/a.pdf") {
    JournalEntry e;
    e.state = state;
    e.record = record;
    // Phone and text are fixed here, so file tests that claim with a simpler number overwrite the
    // fingerprint to match their claim.
    e.fingerprint = app::rowFingerprint(record, "11987654321", "olá", path);
    // The fields get values of their own so that one lost in writing or reading shows up when
    // entries are compared. The due time is 60 s after `sinceS`.
    e.atMs = 1765000000123;
    e.tries = 2;
    e.sinceS = 1765000000;
    e.dueS = 1765000060;
    e.lookUp = true;
    e.messageId = "3EB0ABC";
    e.path = path;
    return e;
}

std::string readFile(const fs::path& path) {
    // Binary mode, because text mode on Windows would change line ends and the bytes would no
    // longer be those on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JournalSlot, EveryStateReadsBackAsWritten) {
    for (const JournalState state :
         {JournalState::Free, JournalState::Sending, JournalState::Marked, JournalState::Refused,
          JournalState::Retry}) {
        SCOPED_TRACE(app::journalStateName(state));
        // The path has backslashes, a real tab before "Março" and a non-ASCII letter: all must
        // come back unchanged from a slot that is still one line.
        const JournalEntry written = entry(state, 7, "C:\\Documentos\\Fatura\tMarço.pdf");
        const std::string slot = app::formatJournalSlot(written);
        ASSERT_EQ(slot.size(), app::kJournalSlotBytes);
        EXPECT_EQ(slot.back(), '\n');
        EXPECT_EQ(slot.find('\n'), slot.size() - 1) << "one line, whatever the path holds";
        EXPECT_EQ(app::parseJournalSlot(slot), written);
    }
}

TEST(JournalSlot, ATornOrForeignSlotIsNotTrusted) {
    const std::string good = app::formatJournalSlot(entry(JournalState::Marked, 3));
    std::string flipped = good;
    // "record=" is seven characters long, so this lands on the digit 3.
    flipped[good.find("record=3") + 7] = '4';  // another row, same checksum
    // Apart from the one cut short, these keep the full slot length, so length alone cannot refuse
    // them. The mixed one joins 40 bytes of row 3 to the rest of row 9, as an interrupted
    // overwrite would.
    const struct {
        const char* what;
        std::string slot;
    } kCases[] = {
        {"a byte changed", flipped},
        {"cut short", good.substr(0, 100)},
        {"half old, half new",
         good.substr(0, 40) + app::formatJournalSlot(entry(JournalState::Marked, 9)).substr(40)},
        {"zeros", std::string(app::kJournalSlotBytes, '\0')},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(app::parseJournalSlot(c.slot).has_value());
    }
    // Spaces closed by a newline are a valid free slot, unlike the zeros above, which are refused.
    const std::string blank = std::string(app::kJournalSlotBytes - 1, ' ') + '\n';
    ASSERT_TRUE(app::parseJournalSlot(blank).has_value());
    EXPECT_EQ(app::parseJournalSlot(blank)->state, JournalState::Free);
}

TEST(JournalSlot, ARewrittenOrReusedRowHasAnotherFingerprint) {
    const std::uint64_t row = app::rowFingerprint(5, "11987654321", "olá", "/a.pdf");
    EXPECT_EQ(row, app::rowFingerprint(5, "11987654321", "olá", "/a.pdf"));
    EXPECT_NE(row, app::rowFingerprint(6, "11987654321", "olá", "/a.pdf"));
    EXPECT_NE(row, app::rowFingerprint(5, "11987654322", "olá", "/a.pdf"));
    EXPECT_NE(row, app::rowFingerprint(5, "11987654321", "olá!", "/a.pdf"));
    EXPECT_NE(row, app::rowFingerprint(5, "11987654321", "olá", "/b.pdf"));
    // Both rows join to "123", so the fingerprint has to keep the borders between fields and not
    // just hash the text run together.
    EXPECT_NE(app::rowFingerprint(5, "1", "23", ""), app::rowFingerprint(5, "12", "3", ""));
}

class JournalFile : public ::testing::Test {
protected:
    fs::path path() const { return fs::path(dir.path().toStdString()) / app::kJournalFileName; }
    // Each call opens another independent Journal on the same path, which is how a test gets a
    // second program or a restart.
    std::unique_ptr<Journal> open() {
        return std::make_unique<Journal>(
            path(), [this](const std::string& text) { notes.push_back(text); });
    }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& item : fs::directory_iterator(dir.path().toStdString())) {
            if (item.path().filename().string().find(".set-aside-") != std::string::npos) {
                found.push_back(item.path());
            }
        }
        return found;
    }

    QTemporaryDir dir;
    std::vector<std::string> notes;
};

TEST_F(JournalFile, KeepsItsSizeWhateverIsWrittenAndReadsBackAfterARestart) {
    {
        auto journal = open();
        ASSERT_TRUE(journal->usable());
        const auto size = fs::file_size(path());
        for (std::uint32_t record = 1; record <= 200; ++record) {
            const auto slot = journal->claim(record, record * 7);
            ASSERT_TRUE(slot.has_value()) << record;
            JournalEntry e = entry(JournalState::Sending, record);
            e.fingerprint = record * 7;
            ASSERT_TRUE(journal->write(*slot, e));
            // True for rows 1 to 199, which empties the slot for the next claim; false for row
            // 200, the only entry the restarted journal should find.
            journal->release(*slot, record != 200);  // the last one stays in the file
        }
        EXPECT_EQ(fs::file_size(path()), size) << "it does not grow with the queue";
        EXPECT_TRUE(readFile(path()).starts_with(app::journalHeader()));
    }
    auto restarted = open();
    const auto entries = restarted->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.record, 200u);
    EXPECT_EQ(entries[0].entry.state, JournalState::Sending);
    EXPECT_FALSE(entries[0].heldElsewhere) << "its program is gone";
    EXPECT_TRUE(notes.empty());
}

TEST_F(JournalFile, TwoProgramsNeverHoldOneSlotAndSeeEachOthersRowsHeld) {
    auto first = open();
    auto second = open();
    const auto mine = first->claim(4, 44);
    ASSERT_TRUE(mine.has_value());
    ASSERT_TRUE(first->write(*mine, entry(JournalState::Sending, 4)));
    // The entry can be read by both, but the slot belongs to whoever holds its lock, so adopting
    // it fails while the first journal lives.
    EXPECT_FALSE(second->adopt(*mine));
    const auto theirs = second->claim(5, 55);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_NE(*theirs, *mine);

    const auto seen = second->entries();
    // Two slots are held but only one entry is seen: `theirs` was claimed and never written.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].heldElsewhere);
    first.reset();  // the first program ends (or is killed: its locks go with it)
    const auto left = second->entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].heldElsewhere);
    EXPECT_TRUE(second->adopt(left[0].index));
}

TEST_F(JournalFile, ADamagedTruncatedOrForeignFileIsSetAsideAndDispatchGoesOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::size_t survivors;  // entries still read after the repair
    };
    // The file holds rows 1 and 2 in slots of 512 bytes. Writing "hello" replaces everything, so
    // nothing survives. Garbage 10 bytes past the header tears the first slot and leaves the
    // second. Cutting at 700 bytes past the header keeps the first slot whole and only 188 bytes
    // of the second.
    const Case kCases[] = {
        {"a foreign file", [](const fs::path& p) { std::ofstream(p) << "hello"; }, 0},
        {"one slot torn",
         [](const fs::path& p) {
             // `in` together with `out` opens the file without emptying it; `out` alone would
             // truncate it and lose the slot meant to survive.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(Journal::kHeaderBytes + 10);
             f << "garbage";
         },
         1},
        {"cut short", [](const fs::path& p) { fs::resize_file(p, Journal::kHeaderBytes + 700); },
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starts each pass from an empty folder, otherwise the file set aside by the previous case
        // would be counted again below.
        fs::remove_all(dir.path().toStdString());
        fs::create_directories(dir.path().toStdString());
        notes.clear();
        {
            auto journal = open();
            for (std::uint32_t record : {1u, 2u}) {
                const auto slot = journal->claim(record, record);
                ASSERT_TRUE(slot.has_value());
                JournalEntry e = entry(JournalState::Retry, record);
                e.fingerprint = record;
                journal->write(*slot, e);
                // False keeps both entries in the file, so there is something to damage after the
                // journal closes.
                journal->release(*slot, false);
            }
        }
        c.spoil(path());
        auto journal = open();
        ASSERT_TRUE(journal->usable());
        EXPECT_EQ(journal->entries().size(), c.survivors);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind("diário de envio ", 0), 0u) << notes[0];
        EXPECT_NE(notes[0].find("; guardado à parte como "), std::string::npos) << notes[0];
        EXPECT_EQ(setAside().size(), 1u);
        // The repaired file is back at full size, even after the cut that shortened it.
        EXPECT_EQ(fs::file_size(path()), Journal::kHeaderBytes + Journal::kSlots * 512);
        EXPECT_TRUE(journal->claim(9, 9).has_value()) << "and it is used again";
    }
}

// Another copy keeping the whole file past the turn's wait: no slot is taken, and the
// journal stays on, so the row waits rather than going out without its record.
TEST_F(JournalFile, AWholeFileTurnKeptElsewherePastTheWaitTakesNoSlotAndLeavesTheJournalOn) {
    // Must be the same offset the journal locks; with another number the two would not meet and
    // the claim would succeed at once.
    constexpr std::uint64_t kWholeFileLock = 0x40000000ull;  // what every copy takes
    auto journal = open();
    ASSERT_TRUE(journal->usable());
    store::SystemFile other = store::SystemFile::openShared(path());
    ASSERT_TRUE(store::tryLockBytes(other.fd(), kWholeFileLock, 1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(journal->claim(1, 1).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "it waited for its turn";
    // Failing to get a turn is temporary and must not switch the journal off, unlike the unusable
    // path in the next test. Once the lock is released, the same claim succeeds.
    EXPECT_FALSE(journal->off());
    store::unlockBytes(other.fd(), kWholeFileLock, 1);
    EXPECT_TRUE(journal->claim(1, 1).has_value());
}

TEST_F(JournalFile, AFolderWhereNothingCanBeWrittenLeavesDispatchWithoutAJournal) {
    // A directory cannot be opened as a file, so this fails without touching permissions.
    fs::create_directory(path());  // a folder where the file should be
    auto journal = open();
    EXPECT_FALSE(journal->usable());
    EXPECT_TRUE(journal->off());
    // With the journal off, calls still return quietly, no slot and no entries, so the caller
    // needs no special path; the reason is given once, in `notes`.
    EXPECT_FALSE(journal->claim(1, 1).has_value());
    EXPECT_TRUE(journal->entries().empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("diário de envio inutilizável; o envio continua sem ele: ", 0), 0u)
        << notes[0];
}

}  // namespace
