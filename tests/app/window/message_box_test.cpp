// An error reported later is shown once the handler that met it has returned, and never
// while another box is open: those that come meanwhile are shown together when it closes.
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

TEST_F(ReportLater, ReportsWhileABoxIsOpenAreAllShownInOneBoxOnceItCloses) {
    int ticksWhileOpen = 0;
    // Three refusals in a row, the first box left open meanwhile, as on a desk nobody
    // watches; a timer keeps ticking through the box's own event loop.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++ticksWhileOpen; });
    app::reportLater(QStringLiteral("um"));
    QTimer::singleShot(50, [] { app::reportLater(QStringLiteral("dois")); });
    QTimer::singleShot(100, [] { app::reportLater(QStringLiteral("tres")); });
    ticks.start(20);
    // Closed once both came while it was open; the box that lists them is closed too.
    closeOnceThen([&] { return lines.size() >= 3 && ticksWhileOpen >= 5; });
    closeOnceThen([&] { return lines.size() >= 4; });
    ticks.stop();
    ASSERT_EQ(lines.size(), 4) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{"message um", "note reunido, uma caixa de mensagem está aberta: dois",
                           "note reunido, uma caixa de mensagem está aberta: tres"}));
    EXPECT_GE(ticksWhileOpen, 5) << "the loop went on while the box was open";
    EXPECT_TRUE(lines[3].startsWith("message ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("2 avisos")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("dois")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("tres")) << lines[3].toStdString();
    EXPECT_LT(lines[3].indexOf("dois"), lines[3].indexOf("tres")) << "in the order they came";

    // Once it is closed too, the next error gets a box of its own.
    lines.clear();
    app::reportLater(QStringLiteral("quatro"));
    closeOnceThen([&] { return !lines.isEmpty(); });
    EXPECT_EQ(lines, QStringList{"message quatro"});
}

TEST_F(ReportLater, OneReportGatheredIsShownAsItCame) {
    app::reportLater(QStringLiteral("um"));
    QTimer::singleShot(50, [] { app::reportLater(QStringLiteral("dois")); });
    closeOnceThen([&] { return lines.size() >= 2; });
    closeOnceThen([&] { return lines.size() >= 3; });
    EXPECT_EQ(lines,
              (QStringList{"message um", "note reunido, uma caixa de mensagem está aberta: dois",
                           "message dois"}));
}

TEST_F(ReportLater, AReportTheEndingLoopWillNotShowStaysInTheLog) {
    // Single-message dispatch asks to end before its refused row's error leaves the tick.
    app::reportLater(QStringLiteral("recusado"));
    app::logUnshownReports();
    EXPECT_EQ(lines, QStringList{"note não mostrado, o programa termina: recusado"});
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), 1) << "told once";
}

}  // namespace
