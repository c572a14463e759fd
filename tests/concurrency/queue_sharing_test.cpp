// The queue is shared: the business application appends while we send, other programs
// lock rows, and a second copy of the program may run on the same queue. Every row must
// go out exactly once, in queue order.
#include "queue_sharing.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>
#include <algorithm>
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
using sharing::Appender;
using sharing::expectAllMarkedSent;
using sharing::expectedTexts;
using sharing::kContinuous;
using sharing::queuedText;
using sharing::QueueSharing;
using sharing::sentTexts;
using sharing::textOf;

TEST_F(QueueSharing, RowsAppendedDuringDispatchAreEachSentOnceInOrder) {
    expectRowsAppendedDuringDispatchSentOnceInOrder(500, 50);
}

TEST_F(QueueSharing, ALockedRowStaysPendingAndGoesOutOnceReleased) {
    expectALockedRowLeftPendingThenSent(QStringLiteral("vfp"));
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
    // Each copy takes the first pending row it can lock and passes over the one the other copy
    // holds: the copies interleave, but each goes through the queue in order.
    for (const e2e::RunResult& copyRun : results) {
        const QRegularExpression handled(QStringLiteral(" row record=(\\d+) "));
        int previous = 0;
        for (auto it = handled.globalMatch(copyRun.stderrText); it.hasNext();) {
            const int record = it.next().captured(1).toInt();
            EXPECT_GT(record, previous) << copyRun.stderrText.toStdString();
            previous = record;
        }
    }
    expectAllMarkedSent(fixture::dump(folder.docenv()), kRows);
    EXPECT_EQ(output.count("kind=text"), kRows);
}

}  // namespace
