// The journal's file failing under the program, one call at a time, the way SQLite's tests
// fail its I/O: for every n, the n-th write, flush or lock of a run fails, the program stops
// at the next answer to a send as a crash would (the moment a lost record would send a row
// again), and a clean restart drains the queue.
// After each, every row went out once: none twice, none lost, and no sent row's document is
// left. The walk ends at the first n that the run never reaches.
#include <gtest/gtest.h>

#include <QFile>
#include <iostream>
#include <map>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

constexpr int kRows = 2;  // a text and a document: every step of a row's way
constexpr int kMostCalls = 80;
constexpr int kRunTimeoutMs = 30000;
// What the log says, once, while a row waits for its record.
const QString kHeldText = QStringLiteral("nenhum registro é enviado até que consiga");

QStringList shopArguments() {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};
}

class JournalFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator.started()); }

    std::string textOf(int n, int row) const {
        return "falha " + std::to_string(n) + " linha " + std::to_string(row);
    }
    QString document(int n) const { return folder.file(QStringLiteral("doc%1.pdf").arg(n)); }

    // A fresh queue and no journal: each n starts from the same place.
    void queueRows(int n) {
        QFile::remove(folder.file(QStringLiteral("vexto-whatsapp.journal")));
        fixture::writeFile(document(n), "%PDF-1.4 " + QByteArray::number(n));
        fixture::createDocenv(folder.docenv(), {fixture::queueRow("", "11987654000", textOf(n, 0)),
                                                fixture::queueRow("", "11987654001", textOf(n, 1),
                                                                  document(n).toStdString())});
    }

    bool drained(int n) const { return e2e::allRowsHandled(folder) && !QFile::exists(document(n)); }

    std::map<std::string, int> storedTexts() const {
        return e2e::storedTexts(simulator, e2e::kShop);
    }

    Simulator simulator{{e2e::kShopOpen}};
    ProgramFolder folder{simulator};
};

TEST_F(JournalFaults, EachCallOfARowsWayFailedThenARestartSendsEveryRowOnce) {
    int faulted = 0;
    int sentTwice = 0;
    int lost = 0;
    int held = 0;
    bool walked = false;
    for (int n = 1; n <= kMostCalls && !walked; ++n) {
        SCOPED_TRACE("journal call " + std::to_string(n) + " failed");
        queueRows(n);
        folder.environment = {
            QStringLiteral("VEXTO_TEST_FILE_FAULT=%1@.journal:write,flush,lock").arg(n),
            QStringLiteral("VEXTO_TEST_STOP_AT=answered")};
        const auto faultRun = folder.runUntil(
            shopArguments(), [&] { return drained(n); }, kRunTimeoutMs);
        QString log = faultRun.stderrText;
        walked = !faultRun.stderrText.contains(QStringLiteral("file fault injected"));
        // A row held because its send could not be recorded is said once, not every tick.
        const qsizetype heldLines = faultRun.stderrText.count(kHeldText);
        EXPECT_LE(heldLines, 1) << log.toStdString();
        held += heldLines;
        if (walked) {
            EXPECT_TRUE(drained(n)) << "a run without a fault drains the queue\n"
                                    << log.toStdString();
        } else {
            ++faulted;
            folder.environment.clear();
            log += folder
                       .runUntil(
                           shopArguments(), [&] { return drained(n); }, kRunTimeoutMs)
                       .stderrText;
        }
        const std::map<std::string, int> stored = storedTexts();
        for (int row = 0; row < kRows; ++row) {
            const auto it = stored.find(textOf(n, row));
            const int sends = it == stored.end() ? 0 : it->second;
            sentTwice += sends > 1;
            lost += sends == 0;
            EXPECT_EQ(sends, 1) << textOf(n, row) << "\n" << log.toStdString();
        }
        EXPECT_TRUE(drained(n)) << log.toStdString();
    }
    EXPECT_TRUE(walked) << "more than " << kMostCalls << " journal calls on two rows' way";
    // A walk that faulted nothing would pass without testing: a row's way makes several
    // writes, flushes and locks.
    EXPECT_GE(faulted, 2 * kRows);
    EXPECT_GE(held, 2) << "a failed \"sending\" step holds its row (one per row)";
    std::cout << "journal calls faulted: " << faulted << ", rows sent twice: " << sentTwice
              << ", rows lost: " << lost << ", rows held unsent: " << held << "\n";
}

// A journal that keeps failing (a disk that stays full): nothing goes out meanwhile, the log
// says so once however many ticks pass, and once it records again every row goes out once.
TEST_F(JournalFaults, AJournalThatKeepsFailingHoldsTheQueueSaysSoOnceAndLosesNothing) {
    queueRows(0);
    folder.environment = {QStringLiteral("VEXTO_TEST_FILE_FAULT=1+@.journal:write,flush,lock")};
    // Each tick asks for the connection state first: a few ticks' worth of them.
    const auto held = folder.runUntil(
        shopArguments(),
        [&] { return simulator.requestsTo("/instance/connectionState/").size() >= 8; },
        kRunTimeoutMs);
    const std::string log = held.stderrText.toStdString();
    EXPECT_TRUE(simulator.requestsTo("/message/").empty()) << log;
    EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), kRows);
    EXPECT_EQ(held.stderrText.count(kHeldText), 1) << log;
    EXPECT_EQ(held.stderrText.count(QStringLiteral(" journal diário de envio não ")), 1) << log;

    folder.environment.clear();
    const auto next = folder.runUntil(
        shopArguments(), [&] { return drained(0); }, kRunTimeoutMs);
    const std::map<std::string, int> stored = storedTexts();
    for (int row = 0; row < kRows; ++row) {
        const auto it = stored.find(textOf(0, row));
        EXPECT_EQ(it == stored.end() ? 0 : it->second, 1) << textOf(0, row) << "\n"
                                                          << next.stderrText.toStdString();
    }
}

}  // namespace
