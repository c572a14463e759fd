// The system asking the program to end while a row is in hand (the request out, the server
// holding its answer): the program ends through its own path, its log's last line says by
// what, and the next run finishes the queue without sending any row a second time.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <functional>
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

// How the system asks, and the log's last line it leaves, from its kind on.
struct Request {
    const char* what;  // a word, also in the rows' texts
    // Given the program's process and the file it runs from.
    std::function<void(QProcess&, const QString&)> ask;
    const char* endLine;
};

std::function<void(QProcess&, const QString&)> signal(int number) {
    return [number](QProcess& program, const QString&) {
        ::kill(static_cast<pid_t>(program.processId()), number);
    };
}

// Under Wine: the helper asks the program as Windows does (tests/windows/end_request.cpp),
// naming its file as Windows does (drive Z: is the Unix root), so that only this test's copy
// is asked.
std::function<void(QProcess&, const QString&)> windowsRequest(const char* what) {
    return [what](QProcess&, const QString& program) {
        QString image = QStringLiteral("Z:") + program;
        image.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QProcess helper;
        e2e::startProgram(helper, e2e::Build::Windows,
                          QDir(e2e::windowsBin()).filePath(QStringLiteral("end-request.exe")),
                          {QString::fromLatin1(what), image});
        EXPECT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    };
}

std::vector<Request> requests() {
    if (e2e::programBuild() == e2e::Build::Windows) {
        // Ctrl+C and the console's close need a console, which Wine gives the program none of.
        return {{"session-end", windowsRequest("session-end"),
                 "end why=parado: a sessão do Windows está terminando"}};
    }
    return {{"sigterm", signal(SIGTERM), "end why=parado por SIGTERM"},
            {"sigint", signal(SIGINT), "end why=parado por SIGINT (Ctrl+C)"},
            {"sighup", signal(SIGHUP), "end why=parado por SIGHUP (a sessão terminou)"}};
}

std::string textOf(const Request& request, int row) {
    return std::string(request.what) + " linha " + std::to_string(row);
}

QString lastLine(const QString& text) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last();
}

TEST(Shutdown, ARequestToEndWhileARowIsOutEndsCleanlyAndTheNextRunSendsNothingTwice) {
    Simulator simulator{{e2e::kShopOpen}};
    ASSERT_TRUE(simulator.started());
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.endLine);
        ProgramFolder folder{simulator};
        std::vector<json> rows;
        for (int row = 0; row < kRows; ++row) {
            rows.push_back(
                fixture::queueRow("", "1198765400" + std::to_string(row), textOf(request, row)));
        }
        fixture::createDocenv(folder.docenv(), rows);
        // The server keeps the first send's answer a while: the signal comes meanwhile.
        simulator.setFaults(json::array({{{"path", "/message/*"},
                                          {"kind", "delay"},
                                          {"delayMs", 1500},
                                          {"handled", true},
                                          {"times", 1}}}));
        const auto before = simulator.requestsTo("/message/").size();
        const QString program = folder.file(QStringLiteral("vexto-whatsapp.exe"));
        folder.whenDone = [&](QProcess& process) { request.ask(process, program); };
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
            EXPECT_EQ(stored[textOf(request, row)], 1)
                << textOf(request, row) << "\n"
                << stopped.stderrText.toStdString() << next.stderrText.toStdString();
        }
    }
}

}  // namespace
