// The tray's counts of the day from the delivery record: a tray made afresh (a restart) shows
// what the record holds for today, and yesterday's messages count only by what happened to
// them today.
#include "app/window/record_day_counts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <optional>

#include "app/deliveries/delivery_record.h"
#include "app/deliveries/delivery_status.h"
#include "app/window/deliveries_source.h"
#include "app/window/tray.h"
#include "store/table.h"
#include "ui/icons.h"

namespace {

constexpr char kToday[] = "2027-01-02";

struct Line {
    const char* handled;  // TRATADO
    const char* id;       // empty: refused
    const char* status;
    const char* words;
    const char* delivered;  // ENTREGUE
    const char* read;       // LIDA
};

// Yesterday's lines first, as the record holds them.
constexpr Line kLines[] = {
    // Sent yesterday, delivered today: a delivery of today, no send of today.
    {"2027-01-01 18:00:00", "3EB0A", "DELIVERY_ACK", "entregue", "2027-01-02 08:00:00", ""},
    // Sent yesterday and still not delivered: the mark counts it whatever its day.
    {"2027-01-01 18:05:00", "3EB0B", "SERVER_ACK", app::kNotDeliveredWords, "", ""},
    // Sent, delivered and read yesterday: nothing of today.
    {"2027-01-01 18:10:00", "3EB0C", "READ", "lida", "2027-01-01 18:11:00", "2027-01-01 18:12:00"},
    {"2027-01-02 09:00:00", "3EB0D", "SERVER_ACK", "enviada", "", ""},
    {"2027-01-02 09:05:00", "", "", app::kRefusedWords, "", ""},
    {"2027-01-02 09:10:00", "3EB0E", "READ", "lida", "2027-01-02 09:11:00", "2027-01-02 09:12:00"},
};

app::DeliveryRow rowOf(const Line& line, std::uint32_t record) {
    app::DeliveryRow row;
    row.docenvRecord = record;
    row.given = "11 98765-4321";
    row.sent = "5511987654321";
    row.content = "Sua fatura";
    row.handledAt = line.handled;
    row.messageId = line.id;
    row.status = line.status;
    row.words = line.words;
    row.deliveredAt = line.delivered;
    row.readAt = line.read;
    return row;
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(RecordDayCounts, AFreshTrayShowsTodaysCountsAndTheNotDeliveredFromTheRecord) {
    QTemporaryDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path().toStdString());
    std::uint32_t record = 0;
    {
        app::DeliveryRecord written(env, "SisRaiz");
        for (const Line& line : kLines) written.append(rowOf(line, ++record));
    }

    // The program starts again: a tray and its status with nothing told by the log yet.
    app::Tray tray(
        ui::appIcon(), QStringLiteral("Vexto"), [] {}, [] {});
    app::TrayStatus status;
    std::optional<app::DayCounts> last;
    int arrivals = 0;
    app::RecordDayCounts counts(
        app::deliveriesSourceOf(env, "SisRaiz", nullptr),
        [&](const app::DayCounts& today) {
            ++arrivals;
            last = today;
            status.today = today;
            tray.setStatus(status);
        },
        [] { return std::string(kToday); }, 20);
    ASSERT_TRUE(waitFor([&] { return last.has_value(); })) << "read once after the start";
    EXPECT_EQ(last->day, kToday);
    EXPECT_EQ(last->sent, 2) << "yesterday's sends are not today's";
    EXPECT_EQ(last->delivered, 2);
    EXPECT_EQ(last->read, 1);
    EXPECT_EQ(last->refused, 1);
    EXPECT_EQ(last->notDelivered, 1);
    EXPECT_EQ(tray.showsNotDelivered(), 1);
    EXPECT_TRUE(tray.toolTip().contains(
        QString::fromUtf8("Hoje: 2 enviadas, 2 entregues, 1 lida, 1 recusada")))
        << tray.toolTip().toStdString();

    // The record unchanged: not read nor told again.
    const int told = arrivals;
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(arrivals, told);

    // The late message is delivered after all and a new one goes out: the record's new
    // reading reaches the tray by itself.
    {
        app::DeliveryRecord written(env, "SisRaiz");
        app::DeliveryRow late = rowOf(kLines[1], 2);
        late.recNo = 2;
        late.status = "DELIVERY_ACK";
        late.words = "entregue";
        late.deliveredAt = "2027-01-02 10:00:00";
        ASSERT_TRUE(written.update(late));
        written.append(rowOf(kLines[3], ++record));
    }
    ASSERT_TRUE(waitFor([&] { return last->sent == 3; })) << "the change followed";
    EXPECT_EQ(last->delivered, 3);
    EXPECT_EQ(last->notDelivered, 0);
    EXPECT_EQ(tray.showsNotDelivered(), 0);
}

}  // namespace
