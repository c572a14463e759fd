/*
 * Checks what the tray tells a person through its tooltip, icon, menu, balloons and closing
 * notice. Most tests feed log events one at a time into an app::TrayStatus through applyLogEvent,
 * then either render the status with trayToolTip or hand it to an app::Tray with setStatus and
 * read the tray back. The status is cumulative, so an expectation depends on the events applied
 * before it and on their order. Values that do not come from an event in a test, such as the
 * waiting count, are written straight into the status. The tests call setStatus after the changes
 * they want the tray to show.
 */
#include "app/window/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "ui/icons.h"

namespace {

using Events = std::vector<std::pair<std::string, app::LogEvent>>;

// One row of the tooltip table. The two fields with defaults stand last so that a case can leave
// them out; only the retry case fills them.
struct TooltipCase {
    // Serves twice: printed when a case fails, and turned into the test's name in the first suite,
    // where it must therefore stay unique.
    const char* what;
    // Applied in this order; a later event can undo what an earlier one set.
    Events events;
    // Empty leaves the queue line out of the tooltip, while 0 still shows "Mensagens na fila: 0".
    std::optional<int> waiting;
    QString logProblem;
    // The whole tooltip, line by line; a missing, extra or misplaced line fails the case.
    QStringList lines;
    // Shown in brackets after the queue count, together with nextRetry: 3 waiting with 2 retrying
    // gives "3 (nova tentativa: 2 às 14:10:02)".
    int retrying = 0;
    QString nextRetry{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TooltipCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TooltipCase& c, std::ostream* os) { *os << c.what; }

// Names the instance but says nothing of its connection, so on its own it gives "ainda não
// verificada".
const app::LogEvent kStart{"start", {{"mode", "continuous dispatch"}, {"instance", "loja"}}};
const app::LogEvent kOpen{"state", {{"instance", "loja"}, {"state", "open"}, {"connected", "yes"}}};
// A closed state without a condition: the tooltip says "NÃO conectada" but gives no "desde", which
// comes with the connection events below.
const app::LogEvent kClosed{"state",
                            {{"instance", "loja"}, {"state", "close"}, {"connected", "no"}}};
// A row with an id and no error is counted and worded as "enviada".
const app::LogEvent kSent{"row", {{"record", "3"}, {"kind", "text"}, {"id", "3EB0"}}};
// The error in a row event makes it "recusada", and it is counted apart from the rows sent.
const app::LogEvent kFailed{"row", {{"record", "4"}, {"kind", "document"}, {"error", "HTTP 400"}}};
// A retry becomes the last row, worded "adiada", but adds to none of the day's counts: the case
// that uses it expects no "Hoje" line.
const app::LogEvent kRetry{"retry", {{"record", "5"}, {"kind", "text"}, {"error", "HTTP 503"}}};
// An event with nothing for the tooltip. Applied after a sent row, it must leave that row as the
// last one.
const app::LogEvent kMessage{"message", {{"text", "anything"}}};
// The connection condition, as the dispatcher logs it.
app::LogEvent connection(const char* condition, const char* what, const char* value) {
    // The second field changes its name with the stage: "state" or "error" while the connection is
    // down, "lasted" once it is back.
    return {"connection", {{"instance", "loja"}, {what, value}, {"condition", condition}}};
}
const app::LogEvent kDownStarted = connection("started", "state", "connecting");
// Comes after the start of the same loss and must not move its time: started at 14:07:31 and
// lasting at 14:09:02 still reads "desde" 14:07:31.
const app::LogEvent kDownLasting = connection("lasting", "state", "connecting");
// Carries an error and no state, yet has to count as a lost connection even after an open state.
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
    // "started" puts the held-queue line at the top of the tooltip and "ended" takes it away.
    return {"journal", {{"text", "cannot record a send"}, {"condition", condition}}};
}
// Has no condition, so it must neither start nor end the fault; applied after journal("started"),
// it leaves the queue shown as held.
const app::LogEvent kJournalNote{"journal", {{"text", "set aside"}}};
// Moments of today, as the tray mostly meets them: its rows show their clock alone, and the
// connection's loss its full date (it may last past midnight).
const QDate kToday = QDate::currentDate();
// Built from kToday, which must be defined above it, since globals in one file are initialised in
// order. The fraction is dropped when shown: .042 here gives 14:07:31.
const std::string kT1 = kToday.toString(Qt::ISODate).toStdString() + "T14:07:31.042-03:00";
// The half second is not rounded up: the tooltip shows 14:09:02.
const std::string kT2 = kToday.toString(Qt::ISODate).toStdString() + "T14:09:02.500-03:00";
// The expected line for a lost connection. With 3 January 2027 as today, since("14:07:31") gives
// "Instância: loja - NÃO conectada desde 03/01/2027 14:07:31"; the space between date and clock
// comes from the date format.
QString since(const char* clock) {
    return QStringLiteral("Instância: loja - NÃO conectada desde ") +
           kToday.toString(QStringLiteral("dd/MM/yyyy ")) + QLatin1String(clock);
}

// One test body shared by two tables, States and Journal, each with its own way of naming its
// cases.
class Tooltip : public ::testing::TestWithParam<TooltipCase> {};

// Folds the events into one status, adds the values a case gives directly, and compares the
// rendered text.
TEST_P(Tooltip, TellsInstanceConnectionQueueAndLastRow) {
    const TooltipCase& c = GetParam();
    app::TrayStatus status;
    for (const auto& [time, event] : c.events) app::applyLogEvent(status, time, event);
    // These four are set after the events, so the values of the case are the ones rendered,
    // whatever the events left there.
    status.waiting = c.waiting;
    status.logProblem = c.logProblem;
    status.retrying = c.retrying;
    status.nextRetry = c.nextRetry;
    const QString text = app::trayToolTip(status);
    // Splitting keeps empty parts, so a stray blank line or a line break at the end would also
    // fail here.
    EXPECT_EQ(text.split(QLatin1Char('\n')), c.lines) << text.toStdString();
    // Checked for each case, because the notification area cuts a longer text.
    EXPECT_LE(text.size(), app::kMostToolTipChars);
}

// The cases go by pairs of causes. A plain state event only switches between connected and not; a
// connection condition adds the time of the loss; a desk fault adds its own summary line and
// leaves the connection line as it was. The "ended" event of either must remove what its "started"
// brought, leaving the tooltip of a normal open connection.
INSTANTIATE_TEST_SUITE_P(
    States, Tooltip,
    ::testing::Values(
        TooltipCase{"just started",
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
                     QStringLiteral("Mensagens na fila: 2"), QStringLiteral("Hoje: 1 enviada"),
                     QStringLiteral("Última: 14:09:02 registro 3 - enviada")}},
        TooltipCase{"a failed row, then the connection lost",
                    {{kT1, kOpen}, {kT1, kFailed}, {kT2, kClosed}},
                    0,
                    {},
                    {QStringLiteral("Instância: loja - NÃO conectada"),
                     QStringLiteral("Mensagens na fila: 0"), QStringLiteral("Hoje: 1 recusada"),
                     // the window's word for a refused row
                     QStringLiteral("Última: 14:07:31 registro 4 - recusada")}},
        TooltipCase{"rows waiting for a retry",
                    {{kT1, kOpen}, {kT2, kRetry}},
                    3,
                    {},
                    {QStringLiteral("Instância: loja - conectada"),
                     QStringLiteral("Mensagens na fila: 3 (nova tentativa: 2 às "
                                    "14:10:02)"),
                     QStringLiteral("Última: 14:09:02 registro 5 - adiada")},
                    2,
                    QStringLiteral("14:10:02")},
        TooltipCase{"a reconnect under way says since when",
                    {{kT1, kOpen}, {kT1, kClosed}, {kT1, kDownStarted}, {kT2, kDownLasting}},
                    std::nullopt,
                    {},
                    {since("14:07:31"), QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
        TooltipCase{"a server out of reach is not connected either",
                    {{kT1, kOpen}, {kT2, kUnreachable}},
                    std::nullopt,
                    {},
                    {since("14:09:02"), QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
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
        // GoogleTest takes only letters, digits and underscores in a test name, so the rest is
        // replaced: "just started" becomes "just_started". Two texts that differ only in
        // punctuation would give the same name, which it refuses.
        std::string name = info.param.what;
        for (char& ch : name) {
            // std::isalnum is undefined for a negative value, which a plain char can hold for a
            // non-ASCII byte; hence the cast.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Said first: the tooltip is cut to the notification area's limit, and this is what the
// desk must act on.
INSTANTIATE_TEST_SUITE_P(
    Journal, Tooltip,
    ::testing::Values(
        TooltipCase{"a journal that cannot record a send holds the queue",
                    {{kT1, kOpen}, {kT1, journal("started")}, {kT2, kJournalNote}},
                    std::nullopt,
                    {},
                    {QStringLiteral("Envio parado: o diário de envio não grava (veja o log)"),
                     QStringLiteral("Instância: loja - conectada"),
                     QStringLiteral("Última: nenhuma mensagem enviada ainda")}},
        TooltipCase{"the queue goes on once the journal records again",
                    {{kT1, kOpen}, {kT1, journal("started")}, {kT2, journal("ended")}},
                    std::nullopt,
                    {},
                    {QStringLiteral("Instância: loja - conectada"),
                     QStringLiteral("Última: nenhuma mensagem enviada ainda")}}),
    [](const auto& info) { return info.index == 0 ? "Held" : "GoesOn"; });

// A text of 300 characters alone exceeds what fits. The result must fill the limit exactly, with
// the ellipsis counted in it, and the cut must not cost the connection's state.
TEST(TooltipLength, ALongLogProblemIsCutToWhatTheTrayShows) {
    app::TrayStatus status;
    app::applyLogEvent(status, kT1, kOpen);
    status.logProblem = QString(300, QLatin1Char('x'));
    const QString text = app::trayToolTip(status);
    EXPECT_EQ(text.size(), app::kMostToolTipChars);
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.contains(QStringLiteral("conectada")));
}

// QIcon has no comparison of its own, so icons are compared by their pixels, drawn at one fixed
// size.
QImage pictureOf(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

// Walks one tray and one status through closed, open, desk fault and mended, checking the mark
// after each step.
TEST(TrayIcon, LooksDifferentWhileNotConnectedAndBackOnceConnected) {
    app::Tray tray(
        ui::appIcon(), QStringLiteral("Vexto"), [] {}, [] {});
    // Taken before any status is set: this is the unmarked picture that the tray must come back
    // to, pixel for pixel.
    const QImage connected = pictureOf(tray.icon()->icon());
    app::TrayStatus status;
    app::applyLogEvent(status, kT1, kClosed);
    tray.setStatus(status);
    EXPECT_TRUE(tray.showsNotConnected());
    EXPECT_NE(pictureOf(tray.icon()->icon()), connected);
    EXPECT_EQ(tray.toolTip(), app::trayToolTip(status));

    // The same status goes on, so this also proves that an open state clears what the closed one
    // left.
    app::applyLogEvent(status, kT2, kOpen);
    tray.setStatus(status);
    EXPECT_FALSE(tray.showsNotConnected());
    EXPECT_EQ(pictureOf(tray.icon()->icon()), connected);

    // A fault of the desk stops the queue as a lost connection does, and looks the same.
    app::applyLogEvent(status, kT2, kDeskStarted);
    // The connection is still open here; the desk's fault alone must be enough for the mark.
    tray.setStatus(status);
    EXPECT_TRUE(tray.showsNotConnected());
    app::applyLogEvent(status, kT2, kDeskEnded);
    tray.setStatus(status);
    EXPECT_FALSE(tray.showsNotConnected());
}

}  // namespace

namespace {

// A receipt that moves a message from one status to another. With late set, it also says the
// message had already been reported as not delivered. The id is fixed, which matters to tests that
// look a message up by it.
app::LogEvent receipt(const char* from, const char* to, bool late = false) {
    app::LogEvent e{"receipt", {{"id", "3EB0"}, {"from", from}, {"status", to}}};
    if (late) e.fields.push_back({"late", "yes"});
    return e;
}

// Today's counts as the tooltip says them, from the log's own events; a new day starts afresh,
// and a late message that arrives after all leaves the count of late ones.
TEST(TrayToday, CountsTheDaysRowsAndReceiptsAndMarksTheIconForLateMessages) {
    // Applied twice with the same id and expected to count twice: the count follows the events,
    // not distinct messages.
    const app::LogEvent late{"undelivered", {{"id", "3EB1"}, {"status", "SERVER_ACK"}}};
    // Traced by hand: the row of 1 January is dropped when the day changes, leaving 2 sent and 1
    // refused. The receipts deliver 1, then read that one without delivering it again, then go
    // straight to READ, which counts as both: 2 delivered, 2 read. The late receipt makes it 3
    // delivered and takes the two undelivered down to 1.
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
    // The day comes from the events' own times, not from the machine's clock, so fixed dates work
    // on any day.
    EXPECT_EQ(status.today.day, "2027-01-02");
    const QString tip = app::trayToolTip(status);
    EXPECT_TRUE(tip.startsWith(QString::fromUtf8("1 mensagem NÃO entregue"))) << tip.toStdString();
    // The line break at the end of the expected text proves that no further count follows on that
    // line.
    EXPECT_TRUE(
        tip.contains(QString::fromUtf8("Hoje: 2 enviadas, 3 entregues, 2 lidas, 1 recusada\n")))
        << tip.toStdString();

    app::Tray tray(
        ui::appIcon(), {}, [] {}, [] {});
    // None of the events above tells of the connection, so it is set by hand to let the amber mark
    // show.
    status.connected = true;
    tray.setStatus(status);
    EXPECT_EQ(tray.showsNotDelivered(), 1);
    status.connected = false;
    tray.setStatus(status);
    // One message is still undelivered, but the tray has a single mark and the lost connection
    // takes it.
    EXPECT_EQ(tray.showsNotDelivered(), 0) << "not connected is the mark that counts then";
    EXPECT_TRUE(tray.showsNotConnected());
}

// The menu: "Abrir" brings the window back, the rows handled last stand between it and
// "Fechar ", the latest first and only the last few, each with its customer's number and
// the window's words; a click opens the deliveries window at that row.
TEST(TrayMenu, ListsTheLastRowsWithTheNumberAndOpensTheWindowAtOne) {
    int restored = 0;
    std::vector<std::uint32_t> opened;
    app::Tray tray(
        ui::appIcon(), QStringLiteral("Vexto"), [&] { ++restored; }, [] {});
    // Gets the record number of the row whose menu entry is clicked.
    tray.onRecentRow([&](std::uint32_t record) { opened.push_back(record); });
    tray.openAction()->trigger();
    EXPECT_EQ(restored, 1);
    app::TrayStatus status;
    tray.setStatus(status);
    // With no rows handled the menu must hold no row entries.
    EXPECT_TRUE(tray.recentRowEntries().isEmpty());

    // Two more rows than the list holds, so the oldest must fall out. The checks below fit a limit
    // of 5: records 1 to 7 are added, then 9 comes on top, and the list keeps 9, 7, 6, 5 and 4.
    for (int record = 1; record <= app::kRecentRows + 2; ++record) {
        const app::LogEvent row{"row",
                                {{"record", std::to_string(record)},
                                 {"kind", "text"},
                                 {"number", "5511987654321"},
                                 {"id", "3EB0" + std::to_string(record)}}};
        app::applyLogEvent(status, kT1, row);
    }
    // Has an error and no id. The number is shown without its country code: 5531987654321 becomes
    // (31) 98765-4321.
    app::applyLogEvent(status, kT2,
                       {"row", {{"record", "9"}, {"number", "5531987654321"}, {"error", "400"}}});
    // Its id is plain 3EB0, while the rows above are 3EB01, 3EB02 and so on; an id must match
    // whole, not by its beginning.
    app::applyLogEvent(status, kT2, receipt("SERVER_ACK", "READ"));  // not one of the listed
    // Finds record 7 by its id and changes its words to "lida", while its time and its place in
    // the list stay as they were.
    app::applyLogEvent(status, kT2,
                       {"receipt", {{"id", "3EB07"}, {"from", "SERVER_ACK"}, {"status", "READ"}}});
    tray.setStatus(status);
    const QStringList rows = tray.recentRowEntries();
    ASSERT_EQ(rows.size(), app::kRecentRows);
    EXPECT_EQ(rows.front(), QStringLiteral("14:09:02 (31) 98765-4321 - recusada"));
    EXPECT_EQ(rows.at(1), QStringLiteral("14:07:31 (11) 98765-4321 - lida"));
    EXPECT_EQ(rows.back(), QStringLiteral("14:07:31 (11) 98765-4321 - enviada"));

    const QList<QAction*> menu = tray.icon()->contextMenu()->actions();
    const qsizetype open = menu.indexOf(tray.openAction());
    const qsizetype close = menu.indexOf(tray.closeAction());
    qsizetype listed = 0;
    // Counts only the actions whose text is one of the rows, so other entries between the two,
    // such as separators, do no harm. Rows with equal text still count one each, since it is the
    // actions that are counted.
    for (qsizetype at = open + 1; at < close; ++at) {
        if (rows.contains(menu.at(at)->text())) {
            EXPECT_TRUE(menu.at(at)->isEnabled());
            ++listed;
        }
    }
    EXPECT_EQ(listed, app::kRecentRows);
    // The actions follow the order of the entries, so index 1 is the row read above, record 7, and
    // not 9, which is first.
    tray.recentRowActions().at(1)->trigger();
    EXPECT_EQ(opened, std::vector<std::uint32_t>{7});
}

// Many counts at once, as a busy day leaves them: the tooltip stays within what Windows
// shows, and the messages not delivered are its first line.
TEST(TooltipLength, ManyCountsFitAndTheMessagesNotDeliveredComeFirst) {
    app::TrayStatus status;
    app::applyLogEvent(status, kT1, kOpen);
    // Replaces the "loja" that the open event set; the row event below names no instance, so this
    // longer name stays.
    status.instance = QStringLiteral("loja-centro-filial-02");
    // The last number is the count of messages not delivered. The day must be that of kT2, or the
    // row event below would start a new day and clear these counts.
    status.today = {kToday.toString(Qt::ISODate).toStdString(), 111, 97, 88, 12, 14};
    status.waiting = 23;
    status.retrying = 2;
    status.nextRetry = QStringLiteral("14:10:02");
    status.deskFault = QStringLiteral("Parado: servidor recusa a chave");
    app::applyLogEvent(
        status, kT2, {"row", {{"record", "123456"}, {"number", "5511987654321"}, {"id", "3EB0"}}});
    const QString text = app::trayToolTip(status);
    EXPECT_LE(text.size(), app::kMostToolTipChars) << text.toStdString();
    EXPECT_EQ(text.split(QLatin1Char('\n')).front(),
              QString::fromUtf8("14 mensagens NÃO entregues (veja Entregas)"))
        << text.toStdString();
    // However much is cut, the state of the connection has to survive.
    EXPECT_TRUE(text.contains(QStringLiteral("conectada"))) << text.toStdString();
}

// The amber mark holds its count in figures of at least 9 pixels at the tray's 16 pixels.
TEST(TrayIcon, TheNotDeliveredCountIsReadableAtSixteenPixels) {
    // The geometry alone is checked first: the disc must be wide enough for the figure and lie
    // wholly inside the 16 by 16 icon.
    const app::MarkPlace place = app::markPlace(16);
    EXPECT_GE(place.figurePixels, 9);
    EXPECT_GE(place.disc.width(), 12);
    EXPECT_TRUE(QRect(0, 0, 16, 16).contains(place.disc));

    const QImage small = app::notDeliveredIcon(ui::appIcon(), 3).pixmap(16, 16).toImage();
    // The loops below read exactly 16 by 16 pixels, and the limits are meant for that size, so a
    // picture of another size ends the test here.
    ASSERT_EQ(small.width(), 16);
    int amber = 0;
    int figure = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor c = small.pixelColor(x, y);
            // A range rather than one colour, because smoothed edges blend the amber with what
            // lies under it.
            if (c.red() > 200 && c.green() > 110 && c.green() < 190 && c.blue() < 60) ++amber;
            // Only near-white pixels within the disc count, so white elsewhere in the
            // application's icon is not taken for the figure.
            if (place.disc.contains(x, y) && c.red() > 220 && c.green() > 220 && c.blue() > 220)
                ++figure;
        }
    }
    // Integer division: at least 51 of the 256 pixels.
    EXPECT_GE(amber, 256 / 5) << "the mark covers a good part of the icon";
    EXPECT_GE(figure, 8) << "the figure is drawn in white pixels inside the mark";
}

// Messages becoming "não entregue" are told once, as a count for all that came together.
TEST(TrayNotification, MessagesNotDeliveredAreToldOnceAsACount) {
    app::Tray tray(
        ui::appIcon(), {}, [] {}, [] {});
    QStringList told;
    // Takes the place of the real balloon, so the test sees each text without the system's
    // notification area.
    tray.notify = [&](const QString&, const QString& text) { told << text; };
    // Set before the first status, so that the three increases below fall into one gathering
    // period.
    tray.setNotDeliveredGathering(50);
    app::TrayStatus status;
    status.connected = true;
    const app::LogEvent late{"undelivered", {{"id", "3EB1"}, {"status", "SERVER_ACK"}}};
    // The tray sees the count go 1, 2, 3 in separate calls, yet must tell it once, as 3.
    for (int n = 0; n < 3; ++n) {
        app::applyLogEvent(status, kT1, late);
        tray.setStatus(status);
    }
    QElapsedTimer clock;
    // The notice comes later from the event loop, so events are pumped until it arrives; five
    // seconds is only the bound that keeps a failure from hanging.
    clock.start();
    while (told.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.front().startsWith(QStringLiteral("3 mensagens")))
        << told.front().toStdString();

    // The count is still 3, so this must tell nothing; a notice for it would spoil the size or the
    // text checked below.
    tray.setStatus(status);  // nothing new
    // The total is now 4, but the notice must speak of the 1 that is new since the last one.
    app::applyLogEvent(status, kT2, late);
    tray.setStatus(status);
    clock.restart();
    while (told.size() < 2 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.back().startsWith(QStringLiteral("1 mensagem "))) << told.back().toStdString();
}

// A message resent leaves the count of those not delivered, and its menu entry says so.
TEST(TrayToday, AResentMessageLeavesTheNotDeliveredCount) {
    // The resend event has no message id, so the row is found by its record, 3. Its "was" field
    // says the message stood as not delivered, which brings the count from 1 back to 0, and "copy"
    // gives the number in the new words.
    app::TrayStatus status;
    app::applyLogEvent(status, kT1,
                       {"row", {{"record", "3"}, {"number", "5511987654321"}, {"id", "3EB3"}}});
    app::applyLogEvent(status, kT1, {"undelivered", {{"record", "3"}, {"id", "3EB3"}}});
    EXPECT_EQ(status.today.notDelivered, 1);
    app::applyLogEvent(status, kT2,
                       {"resend", {{"record", "3"}, {"copy", "8"}, {"was", "não entregue"}}});
    EXPECT_EQ(status.today.notDelivered, 0);
    EXPECT_EQ(status.recentRows.front().words, QStringLiteral("reenviada (registro 8)"));
}

}  // namespace

namespace {

// The end while a row finishes is told where the person looks: the balloon of a visible icon,
// and a notice of its own while the window is out of sight (a balloon the system may not show).
TEST(TrayEnding, TheClosingNoticeIsSeenWithTheWindowOutOfSight) {
    app::Tray tray(
        ui::appIcon(), {}, [] {}, [] {});
    QStringList balloons;
    tray.notify = [&](const QString&, const QString& text) { balloons << text; };
    const QString text = QStringLiteral("Encerrando: o registro em andamento termina");
    // The second argument says whether the window is in sight. The icon has not been shown yet, so
    // this call must give no balloon either.
    tray.tellEnding(text, true);
    EXPECT_EQ(tray.endingNotice(), nullptr) << "the window's own line says it";
    tray.show();
    tray.tellEnding(text, false);
    ASSERT_NE(tray.endingNotice(), nullptr);
    EXPECT_TRUE(tray.endingNotice()->isVisible());
    bool said = false;
    // The notice is searched by its labels, so the test does not depend on how it is laid out.
    for (const QLabel* label : tray.endingNotice()->findChildren<QLabel*>())
        said = said || label->text() == text;
    EXPECT_TRUE(said);
    // Whether an icon can be visible depends on the system the test runs on, so the expected
    // number follows it: one balloon from the second call, or none.
    EXPECT_EQ(balloons.size(), tray.isVisible() ? 1 : 0);
}

}  // namespace

namespace {

// The closing code can ask the tray how long to wait, so that the notice is not gone before it is
// seen.
TEST(TrayEnding, TheEndWaitsAMomentOnceTheClosingNoticeIsTold) {
    app::Tray tray(
        ui::appIcon(), {}, [] {}, [] {});
    EXPECT_EQ(tray.msUntilEndingSeen(), 0) << "nothing told: the end is not held";
    tray.tellEnding(QStringLiteral("Encerrando"), true);
    // A range, because time already runs between the telling and the question: the wait starts at
    // no more than 2000 ms and must not have fallen to 1000 yet. It holds even with the window in
    // sight.
    EXPECT_GT(tray.msUntilEndingSeen(), 1000);
    EXPECT_LE(tray.msUntilEndingSeen(), 2000);
}

}  // namespace
