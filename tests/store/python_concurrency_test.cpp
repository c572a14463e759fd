// The business application appends and locks while we work on the same table.
#include <gtest/gtest.h>

#include "support/python_fixture.h"
#include "support/table_steps.h"

namespace {

using store_test::editField;
using store_test::openFiltered;

using nlohmann::json;
using store::LockedError;
using store::Table;
using store_test::PythonTableTest;
using store_test::readBytes;

// Row 2 is the one row whose STATUS is not 'E', so the filter used below lands there and skips
// rows 1 and 3.
const json kRows = json::parse(R"([
  {"STATUS": "E", "WHATSAPP": "5511999990001", "MSGDOC": "um"},
  {"STATUS": "", "WHATSAPP": "5511999990002", "MSGDOC": "dois"},
  {"STATUS": "E", "WHATSAPP": "5511999990003", "MSGDOC": "três"}
])");

class Concurrency : public PythonTableTest {};

TEST_P(Concurrency, RowsAnotherProcessAppendsWhileWeScanAreSeen) {
    const auto path = makeDocenv(kRows);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(table, " STATUS <> 'E'  ");
    ASSERT_EQ(table.recNo(), 2u);

    // These rows arrive while the table is open and standing on row 2. Row 4 has STATUS 'E' and
    // must be passed over; row 5 matches the filter.
    store_test::appendRows(path, json::parse(R"([
      {"STATUS": "E", "WHATSAPP": "5511999990004", "MSGDOC": "quatro"},
      {"STATUS": "", "WHATSAPP": "5511999990005", "MSGDOC": "cinco é novo"}])"));

    // From row 2 this passes rows 3 and 4 and must reach row 5, which did not exist when the table
    // was opened.
    table.next();
    ASSERT_FALSE(table.eof());
    EXPECT_EQ(table.recNo(), 5u);
    EXPECT_EQ(table.fieldText("MSGDOC"), "cinco é novo");
    table.next();
    EXPECT_TRUE(table.eof());

    // And the next tick's reopen shows the same.
    table.close();
    table.open();
    table.setFiltered(true);
    table.next();
    EXPECT_EQ(table.recNo(), 5u);
}

TEST_P(Concurrency, ARecordLockHeldByAnotherProcessStopsOurPost) {
    const auto path = makeDocenv(kRows);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    openFiltered(table, " STATUS <> 'E'  ");
    ASSERT_EQ(table.recNo(), 2u);
    const auto before = readBytes(path);
    {
        // The constructor returns once the other process has reported its lock, so the post below
        // is sure to meet it.
        store_test::LockHolder holder(path, 2);
        editField(table, "STATUS", "E");
        EXPECT_THROW(table.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
    }
    // The refused post must keep the edit pending: there is no second editField, yet this post has
    // to write 'E'.
    table.post();
    EXPECT_EQ(store_test::dumpTable(path)[1]["STATUS"], "E");
}

TEST_P(Concurrency, AHeaderLockHeldByAnotherProcessStopsOurAppend) {
    const auto path = makeDocenv(kRows);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    // The filter .F. hides every row, so the edit below has no current row and ends up as a fourth
    // one.
    openFiltered(table, ".F.");
    const auto before = readBytes(path);
    editField(table, "MSGDOC", "nova linha com memo");
    {
        // Record 0 stands for the header, whose lock an append needs.
        store_test::LockHolder holder(path, 0);
        EXPECT_THROW(table.post(), LockedError);
        EXPECT_EQ(readBytes(path), before);
    }
    table.post();
    const json dump = store_test::dumpTable(path);
    ASSERT_EQ(dump.size(), 4u);
    EXPECT_EQ(dump[3]["MSGDOC"], "nova linha com memo");
}

TEST_P(Concurrency, LocksOfOtherRowsDoNotMatter) {
    const auto path = makeDocenv(kRows);
    store_test::LockHolder holder(path, 1);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    table.next();  // row 2, past the one held
    editField(table, "MSGDOC", "alterada");
    EXPECT_NO_THROW(table.post());
    const json dump = store_test::dumpTable(path);
    ASSERT_EQ(dump.size(), kRows.size());
    // The index counts from 0, so n == 1 is row 2, the edited one; the others must keep their
    // text.
    for (std::size_t n = 0; n < kRows.size(); ++n) {
        EXPECT_EQ(dump[n]["MSGDOC"], n == 1 ? json("alterada") : kRows[n]["MSGDOC"])
            << "row " << n + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Concurrency, store_test::kMemoFormats, store_test::formatName);

}  // namespace
