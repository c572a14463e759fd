// The program killed outright at every step of a row's way out, and at random moments,
// restarted each time over one queue: every row goes out, none twice, no sent row's document
// is left behind, no refused row's document is deleted, and the table stays sound.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

constexpr int kRows = 30;
constexpr int kRandomKills = 13;  // with the seven steps above: twenty kills
constexpr int kRunTimeoutMs = 60000;

QStringList shopArguments() {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};
}

std::string textOf(int n) { return "linha " + std::to_string(n); }
// Every fifth row goes to a number that is not on WhatsApp: refused, its document kept.
bool refused(int n) { return n % 5 == 4; }
bool withDocument(int n) { return n % 2 == 0; }

// Where a run ends: a step the program stops itself at (VEXTO_TEST_STOP_AT), or a moment
// the test kills it at (SIGKILL).
struct KillPoint {
    const char* what;
    const char* stopAt;  // empty: killed by the test when `moment` holds
    json fault;          // on the sends during this run; null: none
};

class Crashes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.started());
        folder.waitMs = 400;  // long enough to be killed in
        folder.waitCTeMs = 400;
        folder.extraIni = "[Dispatch]\nRetryPauseS=1\n";
        std::vector<json> rows;
        for (int n = 0; n < kRows; ++n) {
            std::string path;
            if (withDocument(n)) {
                const QString document = folder.file(QStringLiteral("doc%1.pdf").arg(n));
                fixture::writeFile(document, "%PDF-1.4 " + QByteArray::number(n));
                path = document.toStdString();
            }
            rows.push_back(queueRow("", refused(n) ? "123" : "1198765" + std::to_string(4000 + n),
                                    textOf(n), path));
        }
        fixture::createDocenv(folder.docenv(), rows);
    }

    int sends() const { return static_cast<int>(simulator.requestsTo("/message/").size()); }
    bool allHandled() const { return e2e::pendingRows(fixture::dump(folder.docenv())) == 0; }

    // A sent row marked "E" whose document is still there: the wait after it.
    bool inTheWaitAfterASend() const {
        const json rows = fixture::dump(folder.docenv());
        for (int n = 0; n < kRows; ++n) {
            if (withDocument(n) && !refused(n) && rows[n].value("STATUS", "") == "E" &&
                QFile::exists(folder.file(QStringLiteral("doc%1.pdf").arg(n)))) {
                return true;
            }
        }
        return false;
    }

    // One run, ended as `point` says. A run that ended some other way (a stop point the
    // program does not have, a drained queue) would leave the next one nothing to recover:
    // it fails here.
    void runTo(const KillPoint& point, const std::function<bool()>& moment) {
        SCOPED_TRACE(point.what);
        simulator.setFaults(point.fault.is_null() ? json::array() : json::array({point.fault}));
        folder.environment.clear();
        const bool stopsItself = point.stopAt[0] != '\0';
        if (stopsItself) {
            folder.environment << QStringLiteral("VEXTO_TEST_STOP_AT=%1").arg(point.stopAt);
        }
        folder.killWhenDone = true;
        const auto result = folder.runUntil(
            shopArguments(), [&] { return moment() || allHandled(); }, kRunTimeoutMs);
        log += result.stderrText;
        EXPECT_EQ(result.endedByItself, stopsItself) << result.stderrText.toStdString();
        if (stopsItself) EXPECT_EQ(result.exitCode, 137) << result.stderrText.toStdString();
        EXPECT_FALSE(allHandled()) << "the queue was drained before the run's end";
    }

    Simulator simulator{{e2e::kShopOpen}};
    ProgramFolder folder{simulator};
    QString log;
};

// How many lines the record beside the queue holds for each queue row.
std::map<int, int> recordLines(const ProgramFolder& folder) {
    std::map<int, int> lines;
    const QString path = folder.file(QStringLiteral("VXENTREG.dbf"));
    if (!QFile::exists(path)) return lines;
    for (const json& row : fixture::dump(path)) ++lines[row.value("DOCENV_REC", 0)];
    return lines;
}

TEST_F(Crashes, KilledAtEveryStepAndAtRandomEveryRowGoesOutOnceAndNoSentDocumentStays) {
    const json heldAfterStoring = {{"path", "/message/*"},
                                   {"kind", "delay"},
                                   {"delayMs", 5000},
                                   {"handled", true},
                                   {"times", 1}};
    const KillPoint kPoints[] = {
        {"before the request leaves", "sending", nullptr},
        {"during the send, the server has it", "", heldAfterStoring},
        {"between the answer and its record", "answered", nullptr},
        {"between the answer's record and the mark", "recorded", nullptr},
        {"between the mark and the wait", "marked", nullptr},
        {"during the wait after a send", "", nullptr},
        {"between the deletion and the end of the row", "deleted", nullptr},
    };
    for (const KillPoint& point : kPoints) {
        const int before = sends();
        std::function<bool()> moment = [] { return false; };
        if (!point.fault.is_null()) moment = [&] { return sends() > before; };
        if (point.stopAt[0] == '\0' && point.fault.is_null()) {
            moment = [&] { return inTheWaitAfterASend(); };
        }
        runTo(point, moment);
    }
    // A random moment within the first rows' way after the run's first send, so that every
    // kill finds rows in hand and rows behind them (a moment counted from the start would
    // find the program still starting, or the queue drained).
    std::mt19937 random(20261215);  // fixed: a failure can be replayed
    std::uniform_int_distribution<int> delayMs(0, 700);
    for (int kill = 0; kill < kRandomKills; ++kill) {
        const int before = sends();
        std::optional<QElapsedTimer> sinceSend;
        const int at = delayMs(random);
        runTo({"a random moment", "", nullptr}, [&] {
            if (!sinceSend && sends() > before) sinceSend.emplace().start();
            return sinceSend && sinceSend->elapsed() >= at;
        });
    }
    // The last run drains the queue and finishes what the last kill left.
    folder.killWhenDone = false;
    folder.environment.clear();
    simulator.setFaults(json::array());
    const auto last = folder.runUntil(
        shopArguments(),
        [&] {
            if (!allHandled()) return false;
            for (int n = 0; n < kRows; ++n) {
                if (withDocument(n) && !refused(n) &&
                    QFile::exists(folder.file(QStringLiteral("doc%1.pdf").arg(n)))) {
                    return false;
                }
            }
            return recordLines(folder).size() == static_cast<size_t>(kRows);
        },
        kRunTimeoutMs);
    log += last.stderrText;

    const json rows = fixture::dump(folder.docenv());  // python3-dbf still reads it
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    std::map<std::string, int> stored;
    for (const auto& message : simulator.storedMessages(e2e::kShop)) {
        const json& m = message.at("message");
        ++stored[m.contains("extendedTextMessage") ? m["extendedTextMessage"].value("text", "")
                                                   : m["documentMessage"].value("caption", "")];
    }
    // Every row has its one line in the record, whatever step the kills fell on.
    const std::map<int, int> lines = recordLines(folder);
    for (int n = 0; n < kRows; ++n) {
        SCOPED_TRACE(textOf(n));
        EXPECT_EQ(lines.count(n + 1) ? lines.at(n + 1) : 0, 1) << log.toStdString();
        EXPECT_EQ(rows[n].value("STATUS", ""), "E");
        EXPECT_EQ(stored[textOf(n)], refused(n) ? 0 : 1) << log.toStdString();
        if (withDocument(n)) {
            EXPECT_EQ(QFile::exists(folder.file(QStringLiteral("doc%1.pdf").arg(n))), refused(n))
                << (refused(n) ? "a refused row keeps its document"
                               : "a sent row's document is deleted");
        }
    }
}

// The business application holds the record's header through kills: rows go on out, their
// lines wait for the record with their journal slots kept, and after each kill the next
// start writes them from the journal. Once the header is free, every queue row has exactly
// one line.
TEST_F(Crashes, KilledWhileTheRecordsHeaderIsHeldNoLineIsLost) {
    folder.killWhenDone = true;
    const auto handled = [&] {
        int n = 0;
        for (const json& row : fixture::dump(folder.docenv())) n += row.value("STATUS", "") == "E";
        return n;
    };
    // The record made by a first run's rows.
    auto first = folder.runUntil(
        shopArguments(), [&] { return recordLines(folder).size() >= 2; }, kRunTimeoutMs);
    log += first.stderrText;
    ASSERT_GE(recordLines(folder).size(), 2u) << log.toStdString();
    std::mt19937 random(20270103);
    std::uniform_int_distribution<int> rowsInRun(1, 4);
    for (int kill = 0; kill < 4; ++kill) {
        fixture::HeldLock header(folder.file(QStringLiteral("VXENTREG.dbf")), 0, "vfp");
        const int before = handled();
        const int more = rowsInRun(random);
        const auto run = folder.runUntil(
            shopArguments(), [&] { return handled() >= before + more; }, kRunTimeoutMs);
        log += run.stderrText;
        ASSERT_GE(handled(), before + more) << log.toStdString();
        ASSERT_FALSE(allHandled()) << "the queue was drained before the kill";
    }
    folder.killWhenDone = false;
    const auto last = folder.runUntil(
        shopArguments(),
        [&] { return allHandled() && recordLines(folder).size() == static_cast<size_t>(kRows); },
        kRunTimeoutMs);
    log += last.stderrText;
    const std::map<int, int> lines = recordLines(folder);
    for (int n = 0; n < kRows; ++n) {
        SCOPED_TRACE(textOf(n));
        EXPECT_EQ(lines.count(n + 1) ? lines.at(n + 1) : 0, 1) << log.toStdString();
    }
}

// A step the test names but the program does not have (renamed, mistyped) would let a run
// drain the queue and the crash test pass without a crash: the program refuses it.
TEST_F(Crashes, AStopPointTheProgramDoesNotHaveEndsItBeforeAnySend) {
    folder.environment = {QStringLiteral("VEXTO_TEST_STOP_AT=recorded-now")};
    const auto run = folder.run(shopArguments(), kRunTimeoutMs);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("no step \"recorded-now\"")))
        << run.stderrText.toStdString();
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), kRows);
}

}  // namespace
