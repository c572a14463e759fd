// The system asking the program to end while a row is in hand (the request out, the server
// holding its answer): the program ends through its own path, its log's last line says by
// what, and the next run finishes the queue without sending any row a second time.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <map>

#include "app/journal/journal.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

constexpr int kRows = 3;
constexpr int kRunTimeoutMs = 30000;

QStringList shopArguments() {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};
}

struct Request {
    int signal;
    const char* endLine;  // the log's last line, from its kind on
};

const Request kRequests[] = {
    {SIGTERM, "end why=stopped by SIGTERM"},
    {SIGINT, "end why=stopped by SIGINT (Ctrl+C)"},
    {SIGHUP, "end why=stopped by SIGHUP (the session ended)"},
};

std::string textOf(int signal, int row) {
    return "sinal " + std::to_string(signal) + " linha " + std::to_string(row);
}

QString lastLine(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last();
}

TEST(Shutdown, ARequestToEndWhileARowIsOutEndsCleanlyAndTheNextRunSendsNothingTwice) {
    Simulator simulator{{e2e::kShopOpen}};
    ASSERT_TRUE(simulator.started());
    for (const Request& request : kRequests) {
        SCOPED_TRACE(request.endLine);
        ProgramFolder folder{simulator};
        std::vector<json> rows;
        for (int row = 0; row < kRows; ++row) {
            rows.push_back(fixture::queueRow("", "1198765400" + std::to_string(row),
                                             textOf(request.signal, row)));
        }
        fixture::createDocenv(folder.docenv(), rows);
        // The server keeps the first send's answer a while: the signal comes meanwhile.
        simulator.setFaults(json::array({{{"path", "/message/*"},
                                          {"kind", "delay"},
                                          {"delayMs", 1500},
                                          {"handled", true},
                                          {"times", 1}}}));
        const auto before = simulator.requestsTo("/message/").size();
        folder.whenDone = [&](QProcess& program) {
            ::kill(static_cast<pid_t>(program.processId()), request.signal);
        };
        const auto stopped = folder.runUntil(
            shopArguments(), [&] { return simulator.requestsTo("/message/").size() > before; },
            kRunTimeoutMs);
        EXPECT_TRUE(stopped.endedByItself);
        EXPECT_EQ(stopped.exitCode, 0);
        EXPECT_TRUE(lastLine(stopped.stderrText).endsWith(QString::fromUtf8(request.endLine)))
            << stopped.stderrText.toStdString();
        EXPECT_GT(e2e::pendingRows(fixture::dump(folder.docenv())), 0)
            << "the signal came after the queue was drained";
        // The row in hand was finished before the end: nothing is left in the journal.
        EXPECT_TRUE(app::readJournalFile(folder.file(app::kJournalFileName).toStdString()).empty());

        simulator.setFaults(json::array());
        folder.whenDone = nullptr;
        const auto next = folder.runUntil(
            shopArguments(), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
        std::map<std::string, int> stored;
        for (const auto& message : simulator.storedMessages(e2e::kShop)) {
            ++stored[message.at("message")["extendedTextMessage"].value("text", "")];
        }
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(stored[textOf(request.signal, row)], 1)
                << textOf(request.signal, row) << "\n"
                << stopped.stderrText.toStdString() << next.stderrText.toStdString();
        }
    }
}

}  // namespace
