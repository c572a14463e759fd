// Every file call of a dispatch failed, one at a time, the way SQLite's tests fail its I/O:
// reading and locking the queue (DOCENV.dbf), writing its mark, the record's appends and
// updates, the journal's writes, flushes and locks, opening, reading and deleting the
// document, the log's writes. For each n the n-th call of the run fails (a network drive
// that dropped for that call, a disk full for that write); the program says which file and
// goes on or waits; then a clean restart drains the queue. After each: every row went out
// once (none lost, none twice), no row was marked that was not sent, no document was
// deleted whose row was not marked. The walk is cut in shards (n = shard, shard + kShards,
// ...) that ctest runs side by side; each ends at its first n the run never reaches.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <iostream>
#include <map>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

// VEXTO_WALK_LOG=1 prints the program's log of each run that left rows for the restart,
// and of the outage, for a person reading what the program said.
constexpr int kShards = 8;
constexpr int kRows = 3;  // a text, a document, a text
constexpr int kMostCalls = 2000;
// The faulted run is given this long to drain by itself (Wine's start counts in it); a
// fault that holds a row past it is "waited" and the restart finishes it.
const int kFaultRunMs = e2e::programBuild() == e2e::Build::Windows ? 20000 : 6000;
constexpr int kRestartMs = 30000;

QStringList shopArguments() {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};
}

struct Figures {
    int faulted = 0;
    int lost = 0;
    int doubled = 0;
    int markedUnsent = 0;
    int documentsLost = 0;
    int waited = 0;
    int untold = 0;
    int riddenOut = 0;     // failed, tried again at once, nothing to tell
    std::string waitedOn;  // the calls whose faulted run left rows for the restart
};

class FileFaultWalk : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.started());
        // A row a fault left for a retry is tried again within the faulted run.
        folder.extraIni += "[Dispatch]\nRetryPauseS=1\n";
    }

    std::string textOf(int n, int row) const {
        return "falha " + std::to_string(n) + " linha " + std::to_string(row);
    }
    QString document(int n) const { return folder.file(QStringLiteral("doc%1.pdf").arg(n)); }
    bool isDocument(int row) const { return row == 1; }

    // A fresh queue, no journal, no record, no log: each n starts from the same place.
    void queueRows(int n) {
        for (const char* name : {"vexto-whatsapp.journal", "ENTREGAS.dbf", "ENTREGAS.fpt",
                                 "VXENTREG.dbf", "VXENTREG.fpt", "vexto-whatsapp.log"}) {
            QFile::remove(folder.file(QString::fromLatin1(name)));
        }
        fixture::writeFile(document(n), "%PDF-1.4 " + QByteArray::number(n));
        std::vector<json> rows;
        for (int row = 0; row < kRows; ++row) {
            rows.push_back(fixture::queueRow("", "1198765400" + std::to_string(row), textOf(n, row),
                                             isDocument(row) ? document(n).toStdString() : ""));
        }
        fixture::createDocenv(folder.docenv(), rows);
    }

    // Every row handled, and the document gone, or kept with a word in the log (a sent
    // row's document that cannot be deleted stays: the user's file is never at risk).
    bool drained(int n, const QString& log = {}) const {
        if (!e2e::allRowsHandled(folder)) return false;
        return !QFile::exists(document(n)) ||
               log.contains(QStringLiteral("document=kept why=não pode ser apagado"));
    }

    std::map<std::string, int> storedTexts() const {
        return e2e::storedTexts(simulator, e2e::kShop);
    }

    Simulator simulator{{e2e::kShopOpen}};
    ProgramFolder folder{simulator};
};

// The file the injection names: "file fault injected: call 12 (read DOCENV.dbf)".
QString injectedFile(const QString& log) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("file fault injected: call \\d+ \\(\\w+ ([^)]+)\\)"))
            .match(log);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether a line of the program's own, besides the injection's, names the failed file.
bool toldWhichFile(const QString& log, const QString& file) {
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("file fault injected"))) continue;
        if (line.contains(file, Qt::CaseInsensitive)) return true;
    }
    return false;
}

TEST_P(FileFaultWalk, EachFileCallFailedThenARestartSendsEveryRowOnce) {
    Figures figures;
    bool walked = false;
    for (int n = 1 + GetParam(); n <= kMostCalls && !walked; n += kShards) {
        SCOPED_TRACE("file call " + std::to_string(n) + " failed");
        queueRows(n);
        folder.environment = {QStringLiteral("VEXTO_TEST_FILE_FAULT=%1").arg(n)};
        const auto faultedRun = [&] {
            QElapsedTimer clock;
            clock.start();
            return folder.runUntil(
                shopArguments(), [&] { return drained(n) || clock.elapsed() > kFaultRunMs; },
                kFaultRunMs + 5000);
        };
        e2e::RunResult faultRun = faultedRun();
        if (injectedFile(faultRun.stderrText).isEmpty() && !drained(n, faultRun.stderrText) &&
            faultRun.stderrText.isEmpty()) {
            // Not a word and no row handled: the program never reached its file calls (seen
            // once in many runs under Wine, at a start). The same n is run once more, so the
            // walk's end is never taken from such a run; a second one fails below.
            std::cout << "[ figures ] file call " << n << ": the run ended after "
                      << faultRun.elapsedMs << " ms with exit code " << faultRun.exitCode
                      << ", nothing said, no row handled; run once more\n";
            queueRows(n);
            faultRun = faultedRun();
        }
        QString log = faultRun.stderrText;
        const QString file = injectedFile(log);
        walked = file.isEmpty();
        if (walked) {
            EXPECT_TRUE(drained(n, log))
                << "a run without a fault drains the queue (exit code " << faultRun.exitCode
                << " after " << faultRun.elapsedMs << " ms)\n"
                << log.toStdString();
            break;
        }
        ++figures.faulted;
        // A fault the engine rides out (a header read tried again) changes nothing and needs
        // no word; one that holds a row or leaves something undone is named. The log file
        // itself may be the one refused: its line then goes to the console.
        const bool drainedByItself = drained(n, log);
        if (!toldWhichFile(log, file)) {
            if (drainedByItself) {
                ++figures.riddenOut;
            } else {
                ++figures.untold;
                ADD_FAILURE() << "the log does not name " << file.toStdString() << "\n"
                              << log.toStdString();
            }
        }
        // Nothing deleted that was not marked: the document stays while its row is pending.
        const std::vector<std::string> marked = e2e::rowStatuses(folder);
        if (!QFile::exists(document(n)) && marked.size() > 1 && marked[1] != "E") {
            ++figures.documentsLost;
        }
        const std::map<std::string, int> afterFault = storedTexts();
        for (int row = 0; row < kRows && row < static_cast<int>(marked.size()); ++row) {
            const bool sent = afterFault.count(textOf(n, row)) != 0;
            if (marked[row] == "E" && !sent) ++figures.markedUnsent;
        }
        if (!drainedByItself) {
            ++figures.waited;
            figures.waitedOn += " " + std::to_string(n) + ":" + file.toStdString();
            if (std::getenv("VEXTO_WALK_LOG")) std::cout << log.toStdString();
            folder.environment.clear();
            // Handled, and given a moment for what a stopped run left (a marked row's
            // document is deleted from its journal slot).
            QElapsedTimer restart;
            restart.start();
            log += folder
                       .runUntil(
                           shopArguments(),
                           [&] {
                               return e2e::allRowsHandled(folder) &&
                                      (!QFile::exists(document(n)) || restart.elapsed() > 3000);
                           },
                           kRestartMs)
                       .stderrText;
        }
        const std::map<std::string, int> stored = storedTexts();
        for (int row = 0; row < kRows; ++row) {
            const auto it = stored.find(textOf(n, row));
            const int sends = it == stored.end() ? 0 : it->second;
            figures.doubled += sends > 1;
            figures.lost += sends == 0;
            EXPECT_EQ(sends, 1) << textOf(n, row) << "\n" << log.toStdString();
        }
        EXPECT_TRUE(drained(n, log)) << log.toStdString();
    }
    EXPECT_TRUE(walked) << "more than " << kMostCalls << " file calls on three rows' way";
    // A walk that faulted nothing would pass without testing.
    EXPECT_GE(figures.faulted, 5);
    EXPECT_EQ(figures.markedUnsent, 0);
    EXPECT_EQ(figures.documentsLost, 0);
    std::cout << "shard " << GetParam() << ": file calls faulted: " << figures.faulted
              << ", rows lost: " << figures.lost << ", rows sent twice: " << figures.doubled
              << ", rows marked unsent: " << figures.markedUnsent
              << ", documents deleted unmarked: " << figures.documentsLost
              << ", runs that waited for the restart: " << figures.waited << " ("
              << figures.waitedOn << " )"
              << ", faults not named in the log: " << figures.untold
              << ", ridden out without a word: " << figures.riddenOut << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, FileFaultWalk, ::testing::Range(0, kShards));

}  // namespace

namespace {

// The program folder on a network drive that drops for ten seconds in the middle of a
// dispatch: from some call on every file call fails (the queue, the journal, the record,
// the documents, the log) for 10 s. The rows wait, the log says which file could not be
// used, and once the drive is back every row goes out once, in the queue's order.
TEST(FileFaultOutage, AFolderUnreadableForTenSecondsMidDispatchCostsOnlyTheWait) {
    constexpr int kOutageRows = 6;
    constexpr int kOutageS = 10;
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni += "[Dispatch]\nRetryPauseS=1\n";
    std::vector<json> rows;
    std::vector<std::string> texts;
    for (int row = 0; row < kOutageRows; ++row) {
        texts.push_back("queda linha " + std::to_string(row));
        const bool document = row % 3 == 1;
        const QString path = folder.file(QStringLiteral("queda%1.pdf").arg(row));
        if (document) fixture::writeFile(path, "%PDF-1.4 queda");
        rows.push_back(fixture::queueRow("", "1198765410" + std::to_string(row), texts.back(),
                                         document ? path.toStdString() : ""));
    }
    fixture::createDocenv(folder.docenv(), rows);
    // Mid-dispatch: past the start and the first row, well before the last.
    folder.environment = {QStringLiteral("VEXTO_TEST_FILE_FAULT=60+%1s").arg(kOutageS)};
    QElapsedTimer clock;
    clock.start();
    const auto result = folder.runUntil(
        {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"},
        [&] { return e2e::allRowsHandled(folder); }, 90000);
    const std::string log = result.stderrText.toStdString();
    ASSERT_TRUE(result.stderrText.contains(QStringLiteral("file fault injected: call 60"))) << log;
    EXPECT_FALSE(result.endedByItself) << "the program waits, it does not end: " << log;
    EXPECT_TRUE(e2e::allRowsHandled(folder)) << log;
    EXPECT_GE(clock.elapsed(), kOutageS * 1000) << "the rows waited for the drive";
    // The log says which file it could not use.
    const QString file = injectedFile(result.stderrText);
    EXPECT_TRUE(toldWhichFile(result.stderrText, file)) << file.toStdString() << "\n" << log;
    // Every row once, in the queue's order.
    std::vector<std::string> stored;
    for (const auto& message : simulator.storedMessages(e2e::kShop)) {
        const json& m = message.at("message");
        stored.push_back(m.contains("extendedTextMessage")
                             ? m["extendedTextMessage"].value("text", "")
                             : m["documentMessage"].value("caption", ""));
    }
    EXPECT_EQ(stored, texts) << log;
    if (std::getenv("VEXTO_WALK_LOG")) std::cout << log;
    std::cout << "outage of " << kOutageS << " s from file call 60: rows " << stored.size() << "/"
              << kOutageRows << " sent once each, in order, drained after " << clock.elapsed()
              << " ms\n";
}

}  // namespace
