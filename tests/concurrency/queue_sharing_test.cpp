// The queue is shared: the business application appends while we send, other programs
// lock rows, and a second copy of the program may run on the same queue. Every row must
// go out exactly once, in queue order.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

const QString kShop = QStringLiteral("loja");
const std::string kShopOpen = std::string("loja:") + e2e::kShopKey + ":open";
const QStringList kContinuous = {"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};

std::string textOf(int index) { return "mensagem " + std::to_string(index); }

json queuedText(int index) {
    return fixture::queueRow("", "1198765" + std::to_string(1000 + index), textOf(index));
}

// The texts of the sends, in the order the server received them.
std::vector<std::string> sentTexts(const Simulator& simulator) {
    std::vector<std::string> texts;
    for (const auto& request : simulator.requestsTo("/message/sendText/")) {
        const json body = json::parse(request.at("body").get<std::string>());
        texts.push_back(body.at("textMessage").at("text").get<std::string>());
    }
    return texts;
}

std::vector<std::string> expectedTexts(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(textOf(i));
    return texts;
}

// Every row of the dump is marked sent, and holds what was queued, in order.
void expectAllMarkedSent(const json& dump, int count) {
    ASSERT_EQ(dump.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dump[i]["STATUS"], "E");
        EXPECT_EQ(dump[i]["_deleted"], false);
        EXPECT_EQ(dump[i]["MSGDOC"], textOf(i));
    }
}

// A background process appending rows to the queue in bursts, as the business
// application does while the program runs.
class Appender {
public:
    Appender(const QString& table, const QString& folder, int rows, int burst) {
        QStringList files;
        for (int first = 0; first < rows; first += burst) {
            json list = json::array();
            for (int i = first; i < std::min(rows, first + burst); ++i)
                list.push_back(queuedText(i));
            const QString file = QDir(folder).filePath(QStringLiteral("burst%1.json").arg(first));
            fixture::writeFile(file, QByteArray::fromStdString(list.dump()));
            files << file;
        }
        const QString script = QStringLiteral(
            "tool=$1; table=$2; shift 2; for rows in \"$@\"; do "
            "/usr/bin/python3 \"$tool\" append \"$table\" --rows \"$rows\" || exit 1; "
            "sleep 0.2; done");
        process_.start("/bin/sh", QStringList{"-c", script, "appender",
                                              VEXTO_FIXTURES_TOOLS "/make_tables.py", table} +
                                      files);
    }
    ~Appender() {
        if (process_.state() != QProcess::NotRunning) process_.kill();
        process_.waitForFinished(5000);
    }
    // Polled: nothing else runs this process's events.
    bool finished() {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(0);
    }
    bool succeeded() {
        return finished() && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
};

class QueueSharing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator.started()); }

    // Ticks as fast as the program allows, without the wait after each row.
    void dispatchFast() {
        folder.intervalMs = 5;
        folder.waitMs = 0;
    }

    Simulator simulator{{kShopOpen}};
    ProgramFolder folder{simulator};
};

TEST_F(QueueSharing, RowsAppendedDuringDispatchAreEachSentOnceInOrder) {
    constexpr int kRows = 500;
    dispatchFast();
    fixture::createDocenv(folder.docenv(), {});

    Appender appender(folder.docenv(), folder.path(), kRows, 50);
    bool sentWhileAppending = false;
    const auto result = folder.runUntil(
        kContinuous,
        [&] {
            if (!appender.finished()) {
                sentWhileAppending = sentWhileAppending || !sentTexts(simulator).empty();
                return false;
            }
            return !appender.succeeded() || (sentTexts(simulator).size() >= size_t(kRows) &&
                                             e2e::pendingRows(fixture::dump(folder.docenv())) == 0);
        },
        300000);
    ASSERT_TRUE(appender.succeeded()) << appender.errors();
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_TRUE(sentWhileAppending) << "the appends were over before the first send";

    EXPECT_EQ(sentTexts(simulator), expectedTexts(kRows));
    expectAllMarkedSent(fixture::dump(folder.docenv()), kRows);
    EXPECT_EQ(result.stderrText.count("kind=text"), kRows);
}

TEST_F(QueueSharing, ALockedRowStaysPendingAndGoesOutOnceReleased) {
    fixture::createDocenv(folder.docenv(), {queuedText(0), queuedText(1)});
    {
        fixture::HeldLock lock(folder.docenv(), 1);
        const auto held = folder.run(kContinuous, 3000);
        EXPECT_TRUE(sentTexts(simulator).empty());
        EXPECT_TRUE(held.stderrText.contains("record=1 locked by another program"))
            << held.stderrText.toStdString();
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 2);
    }
    const auto released = folder.runUntil(
        kContinuous, [&] { return e2e::pendingRows(fixture::dump(folder.docenv())) == 0; }, 30000);
    EXPECT_EQ(sentTexts(simulator), expectedTexts(2)) << released.stderrText.toStdString();
    expectAllMarkedSent(fixture::dump(folder.docenv()), 2);
}

TEST_F(QueueSharing, TwoCopiesOnOneQueueNeverSendARowTwice) {
    constexpr int kRows = 40;
    dispatchFast();
    std::vector<json> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back(queuedText(i));
    fixture::createDocenv(folder.docenv(), rows);
    folder.writeSettings();

    std::atomic<bool> done{false};
    e2e::RunResult results[2];
    auto copy = [&](int index) {
        QThread::msleep(index * 300);
        results[index] = folder.runUntil(
            kContinuous, [&] { return done.load(); }, 120000);
    };
    std::thread first(copy, 0);
    std::thread second(copy, 1);
    for (int waited = 0; waited < 120000 && !done; waited += 200) {
        QThread::msleep(200);
        done = e2e::pendingRows(fixture::dump(folder.docenv())) == 0;
    }
    done = true;
    first.join();
    second.join();
    const QString output = results[0].stderrText + results[1].stderrText;

    std::map<std::string, int> timesSent;
    for (const auto& text : sentTexts(simulator)) ++timesSent[text];
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(timesSent[textOf(i)], 1) << textOf(i);
    // Both copies take the first pending row under its lock, so the order holds too.
    EXPECT_EQ(sentTexts(simulator), expectedTexts(kRows)) << output.toStdString();
    expectAllMarkedSent(fixture::dump(folder.docenv()), kRows);
    EXPECT_EQ(output.count("kind=text"), kRows);
}

}  // namespace
