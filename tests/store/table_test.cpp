/*
 * Checks how store::Table finds, opens, walks, filters, edits and extends a DBF file. The tests
 * write a small file into the fixture's temp folder, drive one or more Tables over it, and compare
 * what a Table reports or the raw bytes left on disk. Changes go through edit() or append(), then
 * setFieldText(), then post() to write them or cancel() to drop them. Two Tables open on one file
 * play two programs working at once, so the order of their calls within a test is what sets up the
 * overlap.
 */
#include "store/table.h"

#include <gtest/gtest.h>

#include "support/table_fixture.h"
#include "support/table_steps.h"

namespace {

using store_test::editField;
using store_test::openFiltered;

using store::StoreError;
using store::Table;
using store_test::queueTable;
using store_test::readBytes;
using RowList = std::vector<std::uint32_t>;

// GoogleTest builds a fresh fixture for each test, with its own folder and environment, so a test
// may rename, rewrite or extend its files without touching another's.
class TableTest : public store_test::TableFixture {
protected:
    // Four records: 1 is sent, 2 has a blank status, 3 carries the deleted mark, 4 is pending. The
    // record numbers expected below (1, 2, 4 unfiltered; 2, 4 for STATUS <> 'E') come from this
    // order. The text of record 2 is stored as code page 850 bytes.
    std::filesystem::path writeQueue() {
        return write("DOCENV.dbf",
                     queueTable()
                         .row({"E", "5511999990001", "sent", ""})
                         .row({" ", "5511999990002", "Ol\xA0 cota\x87\xC6o", ""})
                         .row({" ", "5511999990003", "deleted", ""}, true)
                         .row({"P", "(11) 98765-4321", "pending", "C:\\DOCS\\a.pdf"}));
    }

    // Bytes that differ between two images of the same length.
    static std::vector<std::size_t> changedOffsets(const std::vector<std::uint8_t>& a,
                                                   const std::vector<std::uint8_t>& b) {
        // Only the common length is compared, so bytes past the end of the shorter image go
        // unreported; a caller has to check the sizes as well.
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] != b[i]) offsets.push_back(i);
        }
        return offsets;
    }
};

TEST_F(TableTest, FailuresNameWhatIsMissing) {
    // With DOCENV.dbf in place, the first case can fail only because of its alias.
    writeQueue();
    store::Environment noFolder;
    noFolder.registerAlias("TarvoDBF", "");
    noFolder.registerAlias("Gone", dir / "no-such-folder");
    struct Case {
        // A reference, so the environments must outlive the case table; both do, one in the
        // fixture and one above.
        const store::Environment& env;
        const char* alias;
        const char* file;
        const char* says;
    };
    // The message has to name the thing that stopped the open: the alias, the folder or the file.
    // In the last case the folder exists and just the file is absent.
    const Case kCases[] = {
        {env, "Unknown", "DOCENV.dbf", "alias Unknown"},
        {noFolder, "TarvoDBF", "DADOS2.dbf", "não tem pasta"},
        {noFolder, "Gone", "DADOS2.dbf", "no-such-folder não existe"},
        {env, "SisRaiz", "DADOS2.dbf", "O arquivo DADOS2.dbf não foi encontrado na pasta"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.says);
        Table table(c.env, c.alias, c.file);
        try {
            table.open();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // A failed open() must leave the table closed, not half open.
        EXPECT_FALSE(table.isOpen());
    }
}

TEST_F(TableTest, FindsTheFileWithoutRegardToCaseButNeverGuessesBetweenTwo) {
    writeQueue();
    // Both the file name and the alias now differ in case from what was registered or asked for.
    std::filesystem::rename(dir / "DOCENV.dbf", dir / "docenv.DBF");
    Table table(env, "sisraiz", "DOCENV.dbf");
    table.open();
    EXPECT_EQ(table.fieldText("STATUS"), "E");
    // Needed before the next attempt: open() on an open table does nothing, so the folder would
    // not be searched again.
    table.close();

    std::error_code sameName;
    // Where names ignore case, the target is the source itself: the copy reports an error instead
    // of making a second file, and the check below then skips the rest.
    std::filesystem::copy_file(dir / "docenv.DBF", dir / "DocEnv.dbf", sameName);
    if (sameName && std::filesystem::equivalent(dir / "docenv.DBF", dir / "DocEnv.dbf")) {
        GTEST_SKIP()
            << "names differing only in case are one file here (Windows): nothing to guess";
    }
    // The folder holds docenv.DBF and DocEnv.dbf, and neither is exactly DOCENV.dbf, so choosing
    // one would be a guess.
    try {
        table.open();
        ADD_FAILURE() << "opened one of two candidates";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("vários arquivos"), std::string::npos) << e.what();
    }
    // The exact name is always taken as it is.
    std::filesystem::copy_file(dir / "docenv.DBF", dir / "DOCENV.dbf");
    // Three candidates now, yet the exact spelling settles it.
    EXPECT_NO_THROW(table.open());
}

TEST_F(TableTest, OpenAndCloseAreIdempotent) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    EXPECT_NO_THROW(table.close());
    table.open();
    // Leaves record 1, so that a second open() which started over would show as a changed recNo().
    table.next();
    const auto row = table.recNo();
    table.open();  // does nothing: the current row stays
    EXPECT_EQ(table.recNo(), row);
    table.close();
    table.close();
    // Once closed, the state queries still answer (not open, empty, record 0), while reading a
    // field or moving throws.
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.recNo(), 0u);
    EXPECT_THROW(table.fieldText("STATUS"), StoreError);
    EXPECT_THROW(table.first(), StoreError);
}

TEST_F(TableTest, WalksVisibleRowsInRecordOrderAndHidesDeletedOnes) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    EXPECT_EQ(table.recNo(), 1u);
    EXPECT_EQ(visibleRows(table), (RowList{1, 2, 4}));
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 4u) << "the last row stays current at the end";

    // The copy brings the alias along, so the second table differs only in showing deleted rows,
    // here record 3.
    store::Environment showDeleted = env;
    showDeleted.setDeletedHidden(false);
    Table all(showDeleted, "SisRaiz", "DOCENV.dbf");
    all.open();
    EXPECT_EQ(visibleRows(all), (RowList{1, 2, 3, 4}));
}

TEST_F(TableTest, ReadsFieldsAsTrimmedUtf8) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    // Moves to record 2, whose bytes 0xA0, 0x87 and 0xC6 are á, ç and ã in code page 850. Its
    // blank STATUS and PATH_DOC read as empty text, since the padding is trimmed.
    table.next();
    EXPECT_EQ(table.fieldText("msgdoc"), "Olá cotação");
    EXPECT_EQ(table.fieldText("PATH_DOC"), "");
    EXPECT_EQ(table.fieldText("STATUS"), "");
    try {
        (void)table.fieldText("NOPE");
        ADD_FAILURE() << "read a missing field";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("NOPE"), std::string::npos);
    }
}

TEST_F(TableTest, TheDispatcherFilterShowsPendingRowsOnly) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.setFiltered(false);
    // Setting the text alone hides nothing; setFiltered(true) puts it to work. The spaces around
    // the expression are accepted.
    table.setFilter(" STATUS <> 'E'  ");
    table.open();
    EXPECT_EQ(table.recNo(), 1u) << "the filter is still off";
    table.setFiltered(true);
    // Record 1 has status E and no longer passes, so switching the filter on moves to the first
    // row that does.
    EXPECT_EQ(table.recNo(), 2u);
    EXPECT_EQ(visibleRows(table), (RowList{2, 4}));
    table.setFiltered(false);
    EXPECT_EQ(visibleRows(table), (RowList{1, 2, 4}));
}

TEST_F(TableTest, BadFiltersAreRefusedWhereTheyCanBeSeen) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    // A syntax error needs no table to be seen, so it is refused at once and filter() stays as it
    // was.
    EXPECT_THROW(table.setFilter("STATUS <>"), StoreError);
    EXPECT_EQ(table.filter(), "");
    table.setFilter("MISSING = 'E'");  // fields are unknown until the table is open
    table.setFiltered(true);
    // The unknown field comes to light when the filter meets the real field list, and the open is
    // given up.
    EXPECT_THROW(table.open(), StoreError);
    EXPECT_FALSE(table.isOpen());
    table.setFiltered(false);
    table.open();
    // On an open table the same filter is refused when switched on: the flag stays off and record
    // 1 stays current.
    EXPECT_THROW(table.setFiltered(true), StoreError);
    EXPECT_FALSE(table.filtered());
    EXPECT_EQ(table.recNo(), 1u);
}

TEST_F(TableTest, PostWritesOnlyTheChangedFieldAndKeepsTheRowCurrent) {
    const auto path = writeQueue();
    const auto before = readBytes(path);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.setFilter(" STATUS <> 'E'  ");
    table.open();
    table.setFiltered(true);
    table.first();
    ASSERT_EQ(table.recNo(), 2u);
    editField(table, "STATUS", "E");
    EXPECT_EQ(table.fieldText("STATUS"), "E") << "reads show the edit";
    table.post();
    // The row now fails the filter, yet it stays current until the table moves or is reopened.
    EXPECT_EQ(table.recNo(), 2u);
    EXPECT_EQ(table.fieldText("STATUS"), "E");

    const auto after = readBytes(path);
    // Skips the header, record 1 and the deletion mark of record 2: 161 + 92 + 1 = 254, the single
    // STATUS byte.
    const std::size_t statusOffset = queueTable().headerLength() + queueTable().recordLength() + 1;
    // One changed byte in the whole image also means that editing an existing row leaves the
    // header's date and count alone.
    EXPECT_EQ(changedOffsets(before, after), std::vector<std::size_t>{statusOffset});
    EXPECT_EQ(after.size(), before.size());

    table.close();
    table.open();
    table.setFiltered(true);
    // Record 2 now says E and record 3 is deleted, which leaves record 4 as the first match.
    EXPECT_EQ(table.recNo(), 4u);
}

TEST_F(TableTest, RefusedTextWritesNothing) {
    const auto path = writeQueue();
    const auto before = readBytes(path);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    // One edit() serves all the cases: a refused text must not end edit mode, or the valid change
    // after the loop would throw.
    table.edit();
    struct Case {
        const char* field;
        std::string text;
        const char* says;
    };
    // Two characters for a field of 1, 27 for a field of 20, two characters code page 850 lacks,
    // an embedded zero byte, and a field that does not exist. The zero byte needs the explicit
    // length 8, or the string would stop at "nul".
    const Case kCases[] = {
        {"STATUS", "EE", "STATUS"},
        {"WHATSAPP", "+55 (11) 98765-4321 ramal 2", "WHATSAPP"},
        {"MSGDOC", "Promoção 🤞", "MSGDOC"},
        {"MSGDOC", "custa 10 €", "CP850"},
        {"MSGDOC", std::string("nul\0byte", 8), "MSGDOC"},
        {"UNKNOWN", "x", "UNKNOWN"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        try {
            table.setFieldText(c.field, c.text);
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // An accepted change lives in the table until post(); cancel() drops it, and the byte
    // comparison at the end shows that it never reached the file.
    table.setFieldText("WHATSAPP", "5511000000000");
    table.cancel();
    EXPECT_EQ(table.fieldText("WHATSAPP"), "5511999990001");
    EXPECT_THROW(table.post(), StoreError) << "nothing is being edited";
    table.close();
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(TableTest, EditingRequiresEditModeAndBlocksMovingAway) {
    writeQueue();
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    EXPECT_THROW(table.setFieldText("STATUS", "E"), StoreError);
    table.edit();
    EXPECT_THROW(table.next(), StoreError);
    EXPECT_THROW(table.first(), StoreError);
    // Switching the filter can change the current row, so it is refused during an edit just as
    // next() and first() are, and the flag keeps its value.
    EXPECT_THROW(table.setFiltered(true), StoreError);
    EXPECT_FALSE(table.filtered());
    table.cancel();
    EXPECT_NO_THROW(table.next());
}

TEST_F(TableTest, PostWithoutChangesWritesNothing) {
    const auto path = writeQueue();
    const auto before = readBytes(path);
    // Writing the same bytes again would pass the content check, so the time stamp is compared
    // too.
    const auto stamp = std::filesystem::last_write_time(path);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    editField(table, "STATUS", "E");  // already "E"
    table.post();
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

TEST_F(TableTest, EditOnAnEmptyTableAppendsARow) {
    const auto path = write(
        "DADOS2.dbf", store_test::DbfBuilder(
                          0x03, {{"RAZAO", 'C', 10}, {"EVOA_NOME", 'C', 8}, {"ATIVO", 'L', 1}}));
    const auto before = readBytes(path);
    Table table(env, "SisRaiz", "DADOS2.dbf");
    table.open();
    ASSERT_TRUE(table.isEmpty());
    editField(table, "EVOA_NOME", "vexto");
    table.post();
    EXPECT_EQ(table.recNo(), 1u);
    EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(table.fieldText("EVOA_NOME"), "vexto");

    const auto after = readBytes(path);
    // A 32-byte prefix, a 32-byte descriptor for each of three fields and one end mark: 97 bytes.
    const std::size_t header = 32 + 3 * 32 + 1;
    // The record takes 20 bytes: the deletion mark, then 10 + 8 + 1 for the fields. Stopping here
    // on a mismatch also keeps the reads below inside the image.
    ASSERT_EQ(after.size(), before.size() + 20);  // one record replaces and moves the EOF mark
    EXPECT_EQ(after[4], 1) << "record count";
    EXPECT_GE(after[1], 124) << "last-update year as year - 1900";
    EXPECT_TRUE(after[2] >= 1 && after[2] <= 12 && after[3] >= 1 && after[3] <= 31);
    // In order: not deleted, RAZAO blank, EVOA_NOME padded to 8, ATIVO blank, end-of-file mark.
    // Fields that were not set are filled with spaces.
    EXPECT_EQ(std::string(after.begin() + header, after.end()),
              std::string(" ") + "          " + "vexto   " + " " + "\x1A");
    EXPECT_EQ(before[0], after[0]);
    // Bytes 1 to 3 hold the date and 4 to 7 the count, so the comparison starts at 8; byte 0 is
    // checked just above.
    EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + header, after.begin() + 8))
        << "only the date and the count change in the header";
}

TEST_F(TableTest, AReopenSeesRowsAnotherWriterAppended) {
    writeQueue();
    Table reader(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(reader, " STATUS <> 'E'  ");
    EXPECT_EQ(visibleRows(reader), (RowList{2, 4}));

    // A filter nothing passes leaves no current row, so edit() starts a new one.
    Table appender(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(appender, "STATUS = 'Z'");
    ASSERT_TRUE(appender.isEmpty());
    // STATUS is left unset and so stored blank, which lets the new row pass the reader's STATUS <>
    // 'E'.
    editField(appender, "WHATSAPP", "5511999990005");
    appender.post();
    EXPECT_EQ(appender.recNo(), 5u);

    EXPECT_EQ(visibleRows(reader), (RowList{2, 4, 5})) << "first() re-reads the count";
    reader.close();
    reader.open();
    EXPECT_EQ(visibleRows(reader), (RowList{2, 4, 5}));
    EXPECT_EQ(reader.fieldText("WHATSAPP"), "5511999990005");
}

TEST_F(TableTest, ScansPastReadAheadChunksAndSeesRowsAppendedMeanwhile) {
    auto builder = queueTable();
    constexpr int kRows = 3000;  // several read-ahead chunks
    for (int i = 1; i <= kRows; ++i) {
        // Only records 1000, 2000 and 3000 get a blank status, so each step of the filtered scan
        // has to cross 999 rows that do not match.
        builder.row({i % 1000 == 0 ? " " : "E", std::to_string(i), "", ""});
    }
    write("DOCENV.dbf", builder);
    Table scanner(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(scanner, " STATUS <> 'E'  ");
    EXPECT_EQ(scanner.recNo(), 1000u);
    scanner.next();
    EXPECT_EQ(scanner.fieldText("WHATSAPP"), "2000");

    Table appender(env, "SisRaiz", "DOCENV.dbf");
    // A filter that is never true leaves no visible row, so the edit below appends record 3001
    // while the scanner stands on 2000.
    openFiltered(appender, ".F.");
    editField(appender, "WHATSAPP", "late");
    appender.post();

    scanner.next();
    EXPECT_EQ(scanner.recNo(), 3000u);
    scanner.next();
    // Reached by next() alone: the scan must notice the higher record count without a first() or a
    // reopen.
    EXPECT_EQ(scanner.recNo(), kRows + 1u);
    EXPECT_EQ(scanner.fieldText("WHATSAPP"), "late");
    scanner.next();
    EXPECT_TRUE(scanner.eof());
}

// Two writers on one row, each changing its own field: neither undoes the other's change.
TEST_F(TableTest, APostKeepsFieldsAnotherWriterChangedMeanwhile) {
    writeQueue();
    Table dispatcher(env, "SisRaiz", "DOCENV.dbf");
    dispatcher.open();
    // The edit starts before the other writer's post, so this table read the row while MSGDOC was
    // still "sent".
    editField(dispatcher, "STATUS", "X");
    Table business(env, "SisRaiz", "DOCENV.dbf");
    business.open();
    editField(business, "MSGDOC", "rewritten meanwhile");
    business.post();
    // Posting last is the point: writing back the whole row as first read would restore the old
    // MSGDOC.
    dispatcher.post();

    Table reader(env, "SisRaiz", "DOCENV.dbf");
    reader.open();
    EXPECT_EQ(reader.fieldText("STATUS"), "X");
    EXPECT_EQ(reader.fieldText("MSGDOC"), "rewritten meanwhile");
}

TEST_F(TableTest, RefreshShowsAnotherWritersChange) {
    writeQueue();
    Table reader(env, "SisRaiz", "DOCENV.dbf");
    reader.open();
    Table writer(env, "SisRaiz", "DOCENV.dbf");
    writer.open();
    editField(writer, "MSGDOC", "changed");
    writer.post();
    // The current row is served from what the table read earlier, so the change stays unseen until
    // refresh().
    EXPECT_EQ(reader.fieldText("MSGDOC"), "sent");
    reader.refresh();
    EXPECT_EQ(reader.fieldText("MSGDOC"), "changed");
}

}  // namespace

namespace {

// An append takes the header lock and the lock of the row it adds (the record count plus
// one), never an existing row's: the business application may hold its last row open for
// editing (a record lock) the whole time, and enfileirar's, "Reenviar"'s and the record's
// appends still go in at once.
TEST_F(TableTest, AnAppendLocksTheNewRowNotTheLastRowSomeoneIsEditing) {
    writeQueue();
    Table theirs(env, "SisRaiz", "DOCENV.dbf");
    theirs.open();
    ASSERT_TRUE(theirs.goTo(4));
    theirs.lockRecord();  // the last row, open for editing elsewhere

    Table ours(env, "SisRaiz", "DOCENV.dbf");
    ours.open();
    const auto started = std::chrono::steady_clock::now();
    // append() and not edit(): rows are visible here, so edit() would change the current one.
    ours.append();
    ours.setFieldText("WHATSAPP", "5511999990005");
    ASSERT_NO_THROW(ours.post());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1))
        << "the append waited for a lock it does not need";
    EXPECT_EQ(ours.recNo(), 5u);
    // Their row and its lock are as they were; ours is free again.
    EXPECT_TRUE(ours.goTo(4));
    EXPECT_EQ(ours.fieldText("MSGDOC"), "pending");
    // The refusal shows that their lock on row 4 outlived our append, and that locks keep two
    // tables of one process apart.
    EXPECT_THROW(ours.lockRecord(), store::LockedError);
    EXPECT_TRUE(theirs.goTo(5));
    // Row 5 can be locked by the other table, so post() gave up the lock it took for the new row.
    EXPECT_NO_THROW(theirs.lockRecord());
}

}  // namespace
