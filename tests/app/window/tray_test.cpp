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
// The desk's fault, as the dispatcher logs it.
const app::LogEvent kDeskStarted{
    "desk",
    {{"cause", "key"}, {"summary", "Parado: servidor recusa a chave"}, {"condition", "started"}}};
const app::LogEvent kDeskEnded{"desk",
                               {{"cause", "key"}, {"lasted", "40s"}, {"condition", "ended"}}};
// The journal unable to record a send: a condition; a note of its own is none.
app::LogEvent journal(const char* condition) {
    return {"journal", {{"text", "cannot record a send"}, {"condition", condition}}};
}
const app::LogEvent kJournalNote{"journal", {{"text", "set aside"}}};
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
    EXPECT_EQ(text.split(QLatin1Char('\n')), QStringList{"Vexto - WhatsApp Evolution"} + c.lines)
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
                                   QStringLiteral("Hoje: 1 env."),
                                   // the notification area's limit cuts the rest
                                   QStringLiteral("Última: registro 3 enviada às 05/03/2…")}},
                      TooltipCase{"a failed row, then the connection lost",
                                  {{kT1, kOpen}, {kT1, kFailed}, {kT2, kClosed}},
                                  0,
                                  {},
                                  {QStringLiteral("Instância: loja - NÃO conectada"),
                                   QStringLiteral("Mensagens na fila: 0"),
                                   QStringLiteral("Hoje: 1 recus."),
                                   QStringLiteral("Última: registro 4 falhou às 05…")}},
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
                          {QStringLiteral("Instância: loja - NÃO conectada desde 05/03/2026 "
                                          "14:07:31"),
                           QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"a server out of reach is not connected either",
                                  {{kT1, kOpen}, {kT2, kUnreachable}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - NÃO conectada desde 05/03/2026 "
                                                  "14:09:02"),
                                   QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"the desk's fault holds the queue",
                                  {{kT1, kOpen}, {kT2, kDeskStarted}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - conectada"),
                                   QStringLiteral("Parado: servidor recusa a chave"),
                                   QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
                      TooltipCase{"the desk's fault mended",
                                  {{kT1, kOpen}, {kT1, kDeskStarted}, {kT2, kDeskEnded}},
                                  std::nullopt,
                                  {},
                                  {QStringLiteral("Instância: loja - conectada"),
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

// Said first: the tooltip is cut to the notification area's limit, and this is what the
// desk must act on.
INSTANTIATE_TEST_SUITE_P(
    Journal, Tooltip,
    ::testing::Values(
        TooltipCase{
            "a journal that cannot record a send holds the queue",
            {{kT1, kOpen}, {kT1, journal("started")}, {kT2, kJournalNote}},
            std::nullopt,
            {},
            {QStringLiteral("Envio parado: o diário de envio não grava (veja o log)"),
             QStringLiteral("Instância: loja - conectada"), QStringLiteral("Última: nenhuma …")}},
        TooltipCase{"the queue goes on once the journal records again",
                    {{kT1, kOpen}, {kT1, journal("started")}, {kT2, journal("ended")}},
                    std::nullopt,
                    {},
                    {QStringLiteral("Instância: loja - conectada"),
                     QStringLiteral("Última: nenhuma mensagem enviada ainda")}}),
    [](const auto& info) { return info.index == 0 ? "Held" : "GoesOn"; });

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

    // A fault of the desk stops the queue as a lost connection does, and looks the same.
    app::applyLogEvent(status, kT2, kDeskStarted);
    tray.setStatus(status);
    EXPECT_TRUE(tray.showsNotConnected());
    app::applyLogEvent(status, kT2, kDeskEnded);
    tray.setStatus(status);
    EXPECT_FALSE(tray.showsNotConnected());
}

}  // namespace

namespace {

app::LogEvent receipt(const char* from, const char* to, bool late = false) {
    app::LogEvent e{"receipt", {{"id", "3EB0"}, {"from", from}, {"status", to}}};
    if (late) e.fields.push_back({"late", "yes"});
    return e;
}

// Today's counts as the tooltip says them, from the log's own events; a new day starts afresh,
// and a late message that arrives after all leaves the count of late ones.
TEST(TrayToday, CountsTheDaysRowsAndReceiptsAndMarksTheIconForLateMessages) {
    const app::LogEvent late{"undelivered", {{"id", "3EB1"}, {"status", "SERVER_ACK"}}};
    const Events events = {
        {"2027-01-01T23:59:00.000-03:00", kSent},
        {"2027-01-02T08:00:00.000-03:00", kSent},
        {"2027-01-02T08:00:01.000-03:00", kSent},
        {"2027-01-02T08:00:02.000-03:00", kFailed},
        {"2027-01-02T08:01:00.000-03:00", receipt("SERVER_ACK", "DELIVERY_ACK")},
        {"2027-01-02T08:02:00.000-03:00", receipt("DELIVERY_ACK", "READ")},
        {"2027-01-02T08:03:00.000-03:00", receipt("SERVER_ACK", "READ")},
        {"2027-01-02T12:00:00.000-03:00", late},
        {"2027-01-02T12:00:01.000-03:00", late},
        {"2027-01-02T13:00:00.000-03:00", receipt("SERVER_ACK", "DELIVERY_ACK", true)},
    };
    app::TrayStatus status;
    for (const auto& [time, event] : events) app::applyLogEvent(status, time, event);
    EXPECT_EQ(status.today.day, "2027-01-02");
    const QString tip = app::trayToolTip(status);
    EXPECT_TRUE(
        tip.contains(QString::fromUtf8("Hoje: 2 env., 3 entr., 2 lidas, 1 recus., 1 não entr.")))
        << tip.toStdString();

    app::Tray tray(
        ui::appIcon(), {}, [] {}, [] {});
    status.connected = true;
    tray.setStatus(status);
    EXPECT_EQ(tray.showsNotDelivered(), 1);
    status.connected = false;
    tray.setStatus(status);
    EXPECT_EQ(tray.showsNotDelivered(), 0) << "not connected is the mark that counts then";
    EXPECT_TRUE(tray.showsNotConnected());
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
    EXPECT_TRUE(rows.front().endsWith(QStringLiteral("05/03/2026 14:09:02")));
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
