// The deliveries report without a server: which log lines it reads, the period,
// and what it does with each answer to its status question.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <regex>

#include "app/deliveries/delivery_record.h"
#include "app/log/log_file.h"
#include "app/log/log_line.h"
#include "command_line.h"
#include "deliveries_report.h"
#include "errors.h"
#include "failure.h"
#include "record_report.h"
#include "report.h"

namespace {

using evolution::JsonValue;

// Builds the line with the application's own formatter, so the reader is tested against the format
// really written. The number stays at 13 digits because 10 + record has two: record 1 gives
// 5511987654311.
std::string rowLine(const std::string& time, int record, const std::string& outcome) {
    // rfind from position 0 is a starts-with test. An outcome with this prefix is logged as the
    // message's id, any other as its error, and that decides later whether the report asks about
    // the row.
    const bool sent = outcome.rfind("3EB0", 0) == 0;
    return app::fileLine(time, 42,
                         {"row",
                          {{"record", std::to_string(record)},
                           {"kind", "text"},
                           {"number", "55119876543" + std::to_string(10 + record)},
                           {sent ? "id" : "error", outcome}}});
}

class Deliveries : public ::testing::Test {
protected:
    // Three files as rotation leaves them: .2 the oldest, then .1, then the log.
    void SetUp() override {
        // The unfinished line stands for a write cut short; the reader must pass over it and still
        // return record 1.
        write(".2", rowLine("2026-03-01T10:00:00.000-03:00", 1, "3EB0A1") + "torn half of a li");
        // A state line is well formed but isn't a row, so it must not appear among the records.
        // The two lines are joined with nothing between them: fileLine has to end each one itself.
        write(".1", app::fileLine("2026-03-02T09:00:00.000-03:00", 42,
                                  {"state", {{"instance", "loja"}, {"connected", "yes"}}}) +
                        rowLine("2026-03-02T10:00:00.000-03:00", 2, "HTTP/1.1 400 Bad Request"));
        // One second apart across midnight, so a period ending on the 3rd must take record 3 and
        // leave record 4.
        write("", rowLine("2026-03-03T23:59:59.000-03:00", 3, "3EB0A3") +
                      rowLine("2026-03-04T00:00:00.000-03:00", 4, "3EB0A4"));
    }
    void write(const std::string& suffix, const std::string& text) {
        // Binary mode keeps the line ends as given on systems that would otherwise translate them.
        std::ofstream(log() + suffix, std::ios::binary) << text << '\n';
    }
    std::string log() const { return dir.filePath(app::kLogFileName).toStdString(); }

    QTemporaryDir dir;
};

std::vector<std::string> records(const std::vector<cli::LoggedRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.record);
    return out;
}

TEST_F(Deliveries, TheFolderMeansTheLogAndItsRotatedFilesOldestFirst) {
    const std::vector<std::string> files = cli::logFilesAt(dir.path().toStdString());
    EXPECT_EQ(files, (std::vector<std::string>{log() + ".2", log() + ".1", log()}));
    // An empty period sets no limit. Reading the files oldest first is what puts the records in
    // order of time.
    EXPECT_EQ(records(cli::loggedRows(files, {})), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_THROW(cli::logFilesAt(dir.filePath("nothing-here").toStdString()), cli::LocalFileError);
}

struct PeriodCase {
    const char* desde;
    const char* ate;
    std::vector<std::string> records;
};

TEST_F(Deliveries, APeriodTakesWholeDaysOrMomentsInLocalTime) {
    // Local time is the log's own zone (-03:00), whatever the machine's.
    qputenv("TZ", "<-03>3");
    // The C library takes up a changed TZ here. In this notation the number counts hours west of
    // UTC, so 3 means three hours behind.
    tzset();
    // Both ends are included. A date alone as the end runs to the end of that day: 2026-03-03
    // takes the row at 23:59:59. A moment may leave out its seconds, so 10:00 to 10:00:00 still
    // takes the row logged at exactly 10:00:00. A period after the last row gives an empty list,
    // not an error.
    const PeriodCase cases[] = {
        {"", "", {"1", "2", "3", "4"}},
        {"2026-03-02", "", {"2", "3", "4"}},
        {"", "2026-03-03", {"1", "2", "3"}},
        {"2026-03-03", "2026-03-03", {"3"}},
        {"2026-03-02T10:00", "2026-03-02T10:00:00", {"2"}},
        {"2026-03-05", "", {}},
    };
    const std::vector<std::string> files = cli::logFilesAt(log());
    for (const PeriodCase& c : cases) {
        EXPECT_EQ(records(cli::loggedRows(files, cli::periodOf(c.desde, c.ate))), c.records)
            << c.desde << " .. " << c.ate;
    }
    // A word, a month that doesn't exist and a date in another order; each is tried as the start
    // and as the end.
    for (const char* bad : {"ontem", "2026-13-01", "05/03/2026"}) {
        EXPECT_THROW(cli::periodOf(bad, ""), cli::UsageError) << bad;
        EXPECT_THROW(cli::periodOf("", bad), cli::UsageError) << bad;
    }
}

TEST_F(Deliveries, AsksOnlyAboutSentMessagesAndKeepsGoingPastARefusal) {
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const cli::Report report = cli::deliveriesReport(
        cli::loggedRows(cli::logFilesAt(log()), {}),
        [](const std::string& id, const std::string&) -> std::string {
            // A protocol error concerns this one message, so the report must note it in the row
            // and go on to record 4.
            if (id == "3EB0A3") throw evolution::ProtocolError(404, "HTTP/1.1 404 Not Found", "{}");
            return "READ";
        },
        [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });
    // The total is 3 and not 4 because record 2 has no id to ask about. The refused question still
    // counts as done, so the progress reaches its total.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    const JsonValue json = cli::reportJson(report);
    ASSERT_EQ(json.items().size(), 4u);
    const auto member = [&](std::size_t row, const char* name) {
        // The pointer is used unchecked: a row must carry each of these keys, even when its value
        // is empty.
        return json.items()[row].find(name)->text();
    };
    EXPECT_EQ(member(0, "status"), "READ");
    EXPECT_EQ(member(1, "status"), "");
    // The sending error comes from the log unchanged, while a failed status question, two lines
    // below, is marked with "status: ". A reader can so tell a message that wasn't sent from one
    // whose status is unknown.
    EXPECT_EQ(member(1, "error"), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(member(2, "status"), "");
    EXPECT_EQ(member(2, "error"), "status: HTTP/1.1 404 Not Found");
    EXPECT_EQ(member(3, "status"), "READ");
}

TEST_F(Deliveries, AServerOutOfReachEndsTheReport) {
    EXPECT_THROW(cli::deliveriesReport(
                     cli::loggedRows(cli::logFilesAt(log()), {}),
                     [](const std::string&, const std::string&) -> std::string {
                         // Unlike a protocol error, this says nothing about one message: the other
                         // questions would fail too. It must leave deliveriesReport as an
                         // exception, without a partial report.
                         throw evolution::TransportError("Couldn't connect to server");
                     },
                     [](std::size_t, std::size_t) {}),
                 evolution::TransportError);
}

// --atualizar on the record: a message is asked about on the instance the support tool uses
// only when that instance sent it; another instance's row says so and is not asked.
TEST(RecordReport, AsksOnlyAboutTheMessagesOfItsInstance) {
    QTemporaryDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path().toStdString());
    {
        // The inner block destroys the record before the report opens the same file.
        app::DeliveryRecord record(env, "SisRaiz");
        for (const char* instance : {"loja", "tarvo"}) {
            app::DeliveryRow row;
            // Record 1 belongs to loja and record 2 to tarvo; their ids, 3EB0loja and 3EB0tarvo,
            // show below which one was asked about.
            row.docenvRecord = instance[0] == 'l' ? 1 : 2;
            row.messageId = std::string("3EB0") + instance;
            row.instance = instance;
            row.status = "PENDING";
            row.words = "enviada";
            row.handledAt = "2027-01-02 10:00:00";
            record.append(row);
        }
    }
    std::vector<std::string> asked;
    const cli::StatusQuery statusOf = [&](const std::string& id, const std::string&) {
        asked.push_back(id);
        return std::string("READ");
    };
    const cli::Report report = cli::recordReport(
        dir.filePath(app::kDeliveryRecordFile).toStdString(), "CP850", {}, &statusOf,
        [](std::size_t, std::size_t) {}, "loja");
    EXPECT_EQ(asked, std::vector<std::string>{"3EB0loja"});
    ASSERT_EQ(report.rows.size(), 2u);
    // Finds a cell by its key, so the checks don't depend on the order of the columns. The name
    // must be present: a missing one gives columns.size(), past the last cell.
    const auto column = [&](const char* name) {
        return std::size_t(std::find(report.columns.begin(), report.columns.end(), name) -
                           report.columns.begin());
    };
    EXPECT_EQ(report.rows[0][column("status")].text(), "READ");
    // The row not asked about keeps the status on record, and its error column names the instance
    // that sent it.
    EXPECT_EQ(report.rows[1][column("status")].text(), "PENDING");
    EXPECT_NE(report.rows[1][column("error")].text().find("tarvo"), std::string::npos);
}

// The JSON keeps its keys; the table a person reads heads each column in words.
TEST(ReportTable, ColumnsLineUpWhateverTheCharactersAndCellsStayOnOneLine) {
    // The á takes two bytes but one place, so padding by bytes would misalign the table. The line
    // break inside the cell must come out as a backslash and an n, or it would split the row.
    const cli::Report report{{"record", "MSGDOC"},
                             {{JsonValue::integer(1), JsonValue::string("Olá,\nmundo")},
                              {JsonValue::integer(12), JsonValue::string("ok")}}};
    EXPECT_EQ(cli::reportTable(report),
              "registro  MSGDOC\n"
              "1         Olá,\\nmundo\n"
              "12        ok\n");
    EXPECT_NE(cli::reportJson(report).items().front().find("record"), nullptr);
    // The limit counts characters, and the ellipsis comes on top of it: four are kept and then the
    // mark, given here as its UTF-8 bytes. "Olá" is four bytes but three characters, so it stays
    // whole.
    EXPECT_EQ(cli::cutText("Olá, tudo bem", 4), "Olá,\xE2\x80\xA6");
    EXPECT_EQ(cli::cutText("Olá", 4), "Olá");
}

TEST(ReportTable, AConsoleTooNarrowGetsTheWidestCellsCutAndSaysSo) {
    const cli::Report report{
        {"record", "number", "MSGDOC"},
        {{JsonValue::integer(1), JsonValue::string("5511987654321"),
          JsonValue::string("Orçamento aprovado - não responda")},
         {JsonValue::integer(2), JsonValue::string("sem número"), JsonValue::string("ok")}}};
    struct Case {
        std::size_t width;
        const char* table;
    };
    // The columns need 8, 13 and 33 characters, plus two gaps of 2: 58. At 42 the last one gives
    // up 16 and keeps 17, ellipsis included. At 32, 20 remain for the last two, 10 each. At 10
    // both stop at 8, and the line is 28 wide all the same. The closing note appears only when
    // something was cut.
    const Case cases[] = {
        {0,  // a file: whole
         "registro  número         MSGDOC\n"
         "1         5511987654321  Orçamento aprovado - não responda\n"
         "2         sem número     ok\n"},
        {58,  // just wide enough
         "registro  número         MSGDOC\n"
         "1         5511987654321  Orçamento aprovado - não responda\n"
         "2         sem número     ok\n"},
        {42,  // the widest column gives way first
         "registro  número         MSGDOC\n"
         "1         5511987654321  Orçamento aprova…\n"
         "2         sem número     ok\n"
         "(… marca o que foi cortado para caber; inteiro com > tabela.txt, ou em JSON)\n"},
        {32,  // then the next widest, and so on
         "registro  número      MSGDOC\n"
         "1         551198765…  Orçamento…\n"
         "2         sem número  ok\n"
         "(… marca o que foi cortado para caber; inteiro com > tabela.txt, ou em JSON)\n"},
        {10,  // never below eight columns, even if the line cannot fit
         "registro  número    MSGDOC\n"
         "1         5511987…  Orçamen…\n"
         "2         sem núm…  ok\n"
         "(… marca o que foi cortado para caber; inteiro com > tabela.txt, ou em JSON)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(cli::reportTable(report, c.width), c.table);
    }
}

// Every column a support report has is headed in words in the table a person reads; the
// JSON keeps the keys scripts read.
TEST(ReportTable, EveryHeadingIsInWords) {
    const std::vector<std::string> keys = {"time",   "record", "kind",     "number",    "id",
                                           "status", "error",  "document", "situation", "changed",
                                           "slot",   "state",  "written",  "tries",     "since",
                                           "next",   "lookup", "path",     "note",      "dispatch"};
    // With no rows the table is its heading line alone, so no cell can cause a match.
    cli::Report report{keys, {}};
    const std::string headings = cli::reportTable(report);
    // The word boundaries keep a longer word that merely contains one of these from matching. The
    // keys id and status are not in the pattern, so those two may stand as they are. A key added
    // to the list above needs adding here too, or its heading goes unchecked.
    const std::regex english(
        R"(\b(time|record|kind|number|error|document|situation|changed|slot|state|written|tries|)"
        R"(since|next|lookup|path|note|dispatch)\b)");
    EXPECT_FALSE(std::regex_search(headings, english)) << headings;
    // Without this, an empty table would pass the check above.
    EXPECT_NE(headings.find("registro"), std::string::npos) << headings;
}

}  // namespace
