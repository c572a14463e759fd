// The worker the window hands its exchanges to: one job at a time, each end heard on the
// home thread, and a stop that cuts the waits short but lets the job end.
#include "app/dispatch/exchange_worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <stdexcept>

namespace {

// Runs the home thread's events until `done` holds or a minute has passed.
template <class Done>
bool runUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

TEST(ExchangeWorker, JobsRunOneAtATimeAndEachEndIsHeardAtHomeWithItsFailure) {
    app::ExchangeWorker worker;
    // Each end starts the next job, as a tick owed during a row does: every one must run.
    constexpr int kJobs = 300;
    int ran = 0;
    int heard = 0;
    int failures = 0;
    bool allAtHome = true;
    bool refusedWhileBusy = true;
    std::atomic<int> inHand{0};
    std::atomic<bool> overlapped{false};
    std::function<void()> next = [&] {
        const int number = ran++;
        const bool started = worker.start(
            [&, number] {
                if (inHand.fetch_add(1) != 0) overlapped = true;
                QThread::yieldCurrentThread();
                inHand.fetch_sub(1);
                if (number % 3 == 0) throw std::runtime_error("refused");
            },
            [&](std::exception_ptr failure) {
                allAtHome =
                    allAtHome && QThread::currentThread() == QCoreApplication::instance()->thread();
                if (failure) ++failures;
                ++heard;
                if (ran < kJobs) next();
            });
        ASSERT_TRUE(started);
        refusedWhileBusy = refusedWhileBusy && worker.busy() && !worker.start([] {}, nullptr);
    };
    next();
    ASSERT_TRUE(runUntil([&] { return heard == kJobs; })) << heard << " of " << kJobs;
    EXPECT_FALSE(worker.busy());
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(allAtHome);
    EXPECT_TRUE(refusedWhileBusy);
    EXPECT_EQ(failures, kJobs / 3);
}

TEST(ExchangeWorker, StopCutsTheWaitShortLetsTheJobEndAndRefusesTheNext) {
    app::ExchangeWorker worker;
    std::atomic<bool> waiting{false};
    bool after = false;  // the part of the job after the wait ran
    bool heard = false;
    ASSERT_TRUE(worker.start(
        [&] {
            waiting = true;
            worker.pause(600000);
            after = true;
        },
        [&](std::exception_ptr) { heard = true; }));
    ASSERT_TRUE(runUntil([&] { return waiting.load(); }));
    QElapsedTimer clock;
    clock.start();
    worker.stop();
    ASSERT_TRUE(runUntil([&] { return heard; }));
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(after);
    EXPECT_FALSE(worker.start([] {}, nullptr));
}

TEST(ExchangeWorker, APauseWithoutStopLastsItsTime) {
    app::ExchangeWorker worker;
    constexpr int kPauseMs = 200;
    qint64 paused = -1;
    ASSERT_TRUE(worker.start(
        [&] {
            QElapsedTimer clock;
            clock.start();
            worker.pause(kPauseMs);
            paused = clock.elapsed();
        },
        nullptr));
    ASSERT_TRUE(runUntil([&] { return !worker.busy(); }));
    EXPECT_GE(paused, kPauseMs);
}

}  // namespace
