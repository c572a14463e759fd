#include "app/window/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "ui/icons.h"

namespace {

using Events = std::vector<std::pair<std::string, app::LogEvent>>;

struct TooltipCase {
    const char* what;
    Events events;
    std::optional<int> waiting;
    QString logProblem;
    QStringList lines;
    int retrying = 0;
    QString nextRetry{};
};

void PrintTo(const TooltipCase& c, std::ostream* os) { *os << c.what; }

const app::LogEvent kStart{"start", {{"mode", "continuous dispatch"}, {"instance", "loja"}}};
const app::LogEvent kOpen{"state", {{"instance", "loja"}, {"state", "open"}, {"connected", "yes"}}};
const app::LogEvent kClosed{"state",
                            {{"instance", "loja"}, {"state", "close"}, {"connected", "no"}}};
const app::LogEvent kSent{"row", {{"record", "3"}, {"kind", "text"}, {"id", "3EB0"}}};
const app::LogEvent kFailed{"row", {{"record", "4"}, {"kind", "document"}, {"error", "HTTP 400"}}};
const app::LogEvent kRetry{"retry", {{"record", "5"}, {"kind", "text"}, {"error", "HTTP 503"}}};
const app::LogEvent kMessage{"message", {{"text", "anything"}}};
// The connection condition, as the dispatcher logs it.
app::LogEvent connection(const char* condition, const char* what, const char* value) {
    return {"connection", {{"instance", "loja"}, {what, value}, {"condition", condition}}};
}
const app::LogEvent kDownStarted = connection("started", "state", "connecting");
const app::LogEvent kDownLasting = connection("lasting", "state", "connecting");
const app::LogEvent kUnreachable = connection("started", "error", "connection refused");
const app::LogEvent kDownEnded = connection("ended", "lasted", "3s");
const std::string kT1 = "2026-03-05T14:07:31.042-03:00";
const std::string kT2 = "2026-03-05T14:09:02.500-03:00";

class Tooltip : public ::testing::TestWithParam<TooltipCase> {};

TEST_P(Tooltip, TellsInstanceConnectionQueueAndLastRow) {
    const TooltipCase& c = GetParam();
    app::TrayStatus status;
    for (const auto& [time, event] : c.events) app::applyLogEvent(status, time, event);
    status.waiting = c.waiting;
    status.logProblem = c.logProblem;
    status.retrying = c.retrying;
    status.nextRetry = c.nextRetry;
    const QString text = app::trayToolTip(status);
    EXPECT_EQ(text.split(QLatin1Char('\n')), QStringList{"Vexto - WhatsAPP Evolution"} + c.lines)
        << text.toStdString();
    EXPECT_LE(text.size(), app::kMostToolTipChars);
}

INSTANTIATE_TEST_SUITE_P(
    States, Tooltip,
    ::testing::Values(TooltipCase{"just started",
                                  {{kT1, kStart}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - ainda não verificada"),
                                   QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"connected with a sent row",
                                  {{kT1, kStart}, {kT1, kOpen}, {kT2, kSent}, {kT2, kMessage}},
                                  2,
                                  {},
                                  {QStringLiteral("Instância: loja - conectada"),
                                   QStringLiteral("Mensagens na fila: 2"),
                                   QStringLiteral("Última: registro 3 enviada às 05/03 14:09:02")}},
                      TooltipCase{"a failed row, then the connection lost",
                                  {{kT1, kOpen}, {kT1, kFailed}, {kT2, kClosed}},
                                  0,
                                  {},
                                  {QStringLiteral("Instância: loja - NÃO conectada"),
                                   QStringLiteral("Mensagens na fila: 0"),
                                   QStringLiteral("Última: registro 4 falhou às 05/03 14:07:31")}},
                      TooltipCase{"rows waiting for a retry",
                                  {{kT1, kOpen}, {kT2, kRetry}},
                                  3,
                                  {},
                                  {QStringLiteral("Instância: loja - conectada"),
                                   QStringLiteral("Mensagens na fila: 3 (nova tentativa: 2 às "
                                                  "14:10:02)"),
                                   // the notification area's limit cuts the rest
                                   QStringLiteral("Última: registro 5…")},
                                  2,
                                  QStringLiteral("14:10:02")},
                      TooltipCase{
                          "a reconnect under way says since when",
                          {{kT1, kOpen}, {kT1, kClosed}, {kT1, kDownStarted}, {kT2, kDownLasting}},
                          std::nullopt,
                          {},
                          {QStringLiteral("Instância: loja - NÃO conectada desde 05/03 "
                                          "14:07:31"),
                           QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"a server out of reach is not connected either",
                                  {{kT1, kOpen}, {kT2, kUnreachable}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - NÃO conectada desde 05/03 "
                                                  "14:09:02"),
                                   QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"connected again once the condition ends",
                                  {{kT1, kOpen}, {kT1, kUnreachable}, {kT2, kDownEnded}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - conectada"),
                                   QStringLiteral("Última: nenhuma mensagem enviada ainda")}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(TooltipLength, ALongLogProblemIsCutToWhatTheTrayShows) {
    app::TrayStatus status;
    app::applyLogEvent(status, kT1, kOpen);
    status.logProblem = QString(300, QLatin1Char('x'));
    const QString text = app::trayToolTip(status);
    EXPECT_EQ(text.size(), app::kMostToolTipChars);
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.contains(QStringLiteral("conectada")));
}

QImage pictureOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

TEST(TrayIcon, LooksDifferentWhileNotConnectedAndBackOnceConnected) {
    app::Tray tray(
        ui::appIcon(), QStringLiteral("Vexto"), [] {}, [] {});
    const QImage connected = pictureOf(tray.icon()->icon());
    app::TrayStatus status;
    app::applyLogEvent(status, kT1, kClosed);
    tray.setStatus(status);
    EXPECT_TRUE(tray.showsNotConnected());
    EXPECT_NE(pictureOf(tray.icon()->icon()), connected);
    EXPECT_EQ(tray.toolTip(), app::trayToolTip(status));

    app::applyLogEvent(status, kT2, kOpen);
    tray.setStatus(status);
    EXPECT_FALSE(tray.showsNotConnected());
    EXPECT_EQ(pictureOf(tray.icon()->icon()), connected);
}

// The menu: "Abrir" brings the window back, the rows handled last stand between it and
// "Fechar ", the latest first and only the last few.
TEST(TrayMenu, OpensTheWindowAndListsTheLastRowsHandledBeforeClosing) {
    int restored = 0;
    app::Tray tray(
        ui::appIcon(), QStringLiteral("Vexto"), [&] { ++restored; }, [] {});
    tray.openAction()->trigger();
    EXPECT_EQ(restored, 1);
    app::TrayStatus status;
    tray.setStatus(status);
    EXPECT_TRUE(tray.recentRowEntries().isEmpty());

    for (int record = 1; record <= app::kRecentRows + 2; ++record) {
        const app::LogEvent row{"row", {{"record", std::to_string(record)}, {"id", "3EB0"}}};
        app::applyLogEvent(status, kT1, row);
    }
    app::applyLogEvent(status, kT2, kRetry);
    tray.setStatus(status);
    const QStringList rows = tray.recentRowEntries();
    ASSERT_EQ(rows.size(), app::kRecentRows);
    EXPECT_TRUE(rows.front().startsWith(QStringLiteral("registro 5 ")))
        << rows.front().toStdString();
    EXPECT_TRUE(rows.front().endsWith(QStringLiteral("05/03 14:09:02")));
    EXPECT_TRUE(rows.back().startsWith(QStringLiteral("registro 4 "))) << rows.back().toStdString();

    const QList<QAction*> menu = tray.icon()->contextMenu()->actions();
    const qsizetype open = menu.indexOf(tray.openAction());
    const qsizetype close = menu.indexOf(tray.closeAction());
    qsizetype listed = 0;
    for (qsizetype at = open + 1; at < close; ++at) {
        if (rows.contains(menu.at(at)->text())) {
            EXPECT_FALSE(menu.at(at)->isEnabled());
            ++listed;
        }
    }
    EXPECT_EQ(listed, app::kRecentRows);
}

}  // namespace
