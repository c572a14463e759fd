// An error reported later is shown once the handler that met it has returned, and never
// while another box is open: a queue of failures gives one box, the rest goes to the log.
#include "app/window/message_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "app/log/log.h"

namespace {

class ReportLater : public ::testing::Test {
protected:
    void SetUp() override {
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            lines << QString::fromStdString(event.kind + " " + event.value("text").value_or(""));
        });
    }
    void TearDown() override { app::setLogEventListener(nullptr); }

    // Runs the loop (a box's own included) until `done`, then closes the open boxes.
    static void closeOnceThen(const std::function<bool()>& done) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) app::closeOpenMessages();
        });
        poll.start(10);
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QStringList lines;
};

TEST_F(ReportLater, NothingIsShownBeforeTheHandlerHasReturned) {
    app::reportLater(QStringLiteral("primeiro"));
    EXPECT_TRUE(lines.isEmpty()) << "still inside the handler";
    closeOnceThen([&] { return !lines.isEmpty(); });
    EXPECT_EQ(lines, QStringList{"message primeiro"});
}

TEST_F(ReportLater, ErrorsWhileABoxIsOpenGoToTheLogOnly) {
    int ticksWhileOpen = 0;
    // Three failures in a row, the first box left open meanwhile, as on a desk nobody
    // watches; a timer keeps ticking through the box's own event loop.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++ticksWhileOpen; });
    app::reportLater(QStringLiteral("um"));
    QTimer::singleShot(50, [] { app::reportLater(QStringLiteral("dois")); });
    QTimer::singleShot(100, [] { app::reportLater(QStringLiteral("tres")); });
    ticks.start(20);
    closeOnceThen([&] { return lines.size() == 3 && ticksWhileOpen >= 5; });
    ticks.stop();
    EXPECT_EQ(lines, (QStringList{"message um", "note not shown, a message box is open: dois",
                                  "note not shown, a message box is open: tres"}));
    EXPECT_GE(ticksWhileOpen, 5) << "the loop went on while the box was open";

    // Once it is closed, the next error gets a box of its own.
    lines.clear();
    app::reportLater(QStringLiteral("quatro"));
    closeOnceThen([&] { return !lines.isEmpty(); });
    EXPECT_EQ(lines, QStringList{"message quatro"});
}

TEST_F(ReportLater, AReportTheEndingLoopWillNotShowStaysInTheLog) {
    // Single-message dispatch asks to end before its refused row's error leaves the tick.
    app::reportLater(QStringLiteral("recusado"));
    app::logUnshownReports();
    EXPECT_EQ(lines, QStringList{"note not shown, the program ends: recusado"});
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), 1) << "told once";
}

}  // namespace
