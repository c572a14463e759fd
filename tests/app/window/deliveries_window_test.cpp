// The deliveries window as a clerk who knows WhatsApp reads it: the queue and the row in hand
// on top, the handled rows newest first with their ticks and times, following the record by
// itself, filters that agree with the counts, sorting, details, "Reenviar" once.
#include "app/window/deliveries_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <mutex>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "app/window/number_text.h"

namespace {

using app::Column;

// Builds a record row whose times all follow from its number: row 3 is handled at 10:03:00 and
// sent at 10:03:20, and would be delivered at 10:13:00 and read at 10:23:00. The number must have
// one digit, since 10 would give the minute "010".
app::DeliveryRow row(std::uint32_t record, const char* number, const char* status,
                     const char* words, const char* id = "3EB0") {
    app::DeliveryRow r;
    r.recNo = record;
    // Both numbers start equal. A test that needs them to differ, as for a resent copy, sets
    // docenvRecord afterwards.
    r.docenvRecord = record;
    r.given = number;
    r.sent = number;
    r.handledAt = "2027-01-02 10:0" + std::to_string(record) + ":00";
    r.sentAt = "2027-01-02 10:0" + std::to_string(record) + ":20";
    r.content = "mensagem " + std::to_string(record);
    r.messageId = id;
    r.status = status;
    r.words = words;
    // A read row gets a delivery time too, since delivered() also counts "READ"; the columns of
    // record 1 are checked for both times.
    if (app::delivered(status)) r.deliveredAt = "2027-01-02 10:1" + std::to_string(record) + ":00";
    // Made a std::string because comparing two const char* with == would compare addresses, not
    // text.
    if (std::string(status) == "READ")
        r.readAt = "2027-01-02 10:2" + std::to_string(record) + ":00";
    return r;
}

// Oldest first, as the record holds them.
std::vector<app::DeliveryRow> someRows() {
    // Five rows, each in a different situation. Records 1 and 5 share a number, so a filter on
    // that number must find two rows, and record 4 has no digits in its number at all.
    std::vector<app::DeliveryRow> rows = {
        row(1, "5511911110000", "READ", "lida"),
        row(2, "5511922220000", "DELIVERY_ACK", "entregue"),
        row(3, "5511933330000", "SERVER_ACK", app::kNotDeliveredWords),
        row(4, "sem telefone", "", app::kRefusedWords, ""),
        row(5, "5511911110000", "SERVER_ACK", "enviada")};
    // Index 3 is record 4: the vector counts from 0, the records from 1.
    rows[3].reason = "o registro 4 (sem telefone) não tem um número de telefone";
    // row() stamps a sending time on every row, but a refused message never went out, so its time
    // is taken away again.
    rows[3].sentAt.clear();
    return rows;
}

// The record and the queue as a test writes them, read by the window's feed.
struct Source {
    // Guards the record, the queue and the version together. The readers and change() all take it,
    // so a read never meets a half-made edit.
    std::mutex mutex;
    std::vector<app::DeliveryRow> record = someRows();
    std::vector<app::PendingRow> queue;
    int version = 0;
    // The functions hold a pointer to this Source, so it must stay where it is and outlive
    // whatever reads through them.
    app::DeliveriesSource source() {
        return {[this] {
                    std::lock_guard<std::mutex> lock(mutex);
                    return record;
                },
                [this] {
                    std::lock_guard<std::mutex> lock(mutex);
                    return queue;
                },
                [this] {
                    std::lock_guard<std::mutex> lock(mutex);
                    return std::to_string(version);
                }};
    }
    // Edits and raises the version under one lock, so the new version is never seen with the old
    // rows. The edit must not call the source's own functions: std::mutex is not recursive and the
    // second lock would hang.
    void change(const std::function<void()>& edit) {
        std::lock_guard<std::mutex> lock(mutex);
        edit();
        ++version;
    }
};

// The window with its surroundings replaced: data to read, a log of the resends and a place for
// the kept size. The order of the members matters: the window's callbacks use the ones above it,
// which are therefore built before it and destroyed after it.
struct Window {
    Source data;
    std::vector<std::pair<app::DeliveryRow, bool>> resent;
    std::optional<QSize> kept;
    // What the resend callback answers. Here 42 stands first, as the record of the new copy; in
    // third place it means the message was resent already as 42.
    app::Resent answer{42, {}, 0};
    app::DeliveriesWindow window{data.source(),
                                 [this](const app::DeliveryRow& r, bool again) {
                                     // Logs each call with its flag, which is true when the clerk
                                     // has agreed to a second copy, so a test can count the calls
                                     // and tell them apart.
                                     resent.emplace_back(r, again);
                                     return answer;
                                 },
                                 nullptr,
                                 {[this] { return kept; }, [this](const QSize& s) { kept = s; }}};
    // Reads through the table's own model, so rowIndex is the row as displayed, after any filter
    // and sorting.
    QString cell(int rowIndex, int column) const {
        return window.table()->model()->index(rowIndex, column).data().toString();
    }
    void select(int rowIndex) { window.table()->selectRow(rowIndex); }
    // Runs the event loop until the condition holds or ten seconds pass. Without processEvents no
    // timer or queued result would reach the window. The condition is asked once more at the end,
    // so one met in the last round still counts.
    bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

TEST(DeliveriesWindow, TheQueueAndTheRowInHandOnTopThenTheHandledRowsNewestFirst) {
    Window w;
    w.data.queue = {{7, "11 97777-0000", "Seu pedido saiu", ""},
                    {8, "11 98888-0000", "Boleto", "/firma/boleto.pdf"}};
    // Row 7 is in hand, so it shows "enviando agora", while row 8 behind it stays "na fila".
    w.window.setRowInHand(7);
    w.window.refreshNow();
    // Two queued rows and the record's five.
    ASSERT_EQ(w.window.model().rowCount(), 7);
    // The newest stands on top in both parts: queue row 8 is above 7, and from row 2 down the
    // displayed row r is record 7 - r, so row 2 is record 5 and row 6 is record 1.
    const struct {
        int row;
        const char* shown;
    } cases[] = {{0, "na fila"},      {1, "enviando agora"}, {2, "✓ enviada"}, {3, "recusada"},
                 {4, "não entregue"}, {5, "✓✓ entregue"},    {6, "✓✓ lida"}};
    for (const auto& c : cases)
        EXPECT_EQ(w.cell(c.row, Column::kSituacao), QString::fromUtf8(c.shown)) << c.row;
    // WhatsApp's clock beside a message still to go.
    EXPECT_TRUE(
        w.window.table()->model()->index(0, Column::kSituacao).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(
        w.window.table()->model()->index(2, Column::kSituacao).data(Qt::DecorationRole).isValid());
    // Of the path "/firma/boleto.pdf" just the file name is shown, with the message text after it.
    EXPECT_EQ(w.cell(0, Column::kConteudo), QString::fromUtf8("boleto.pdf — Boleto"))
        << "a document's caption beside its name";
    EXPECT_EQ(w.cell(0, Column::kNumero), QStringLiteral("(11) 98888-0000"));
    EXPECT_EQ(w.cell(2, Column::kNumero), QStringLiteral("(11) 91111-0000"));
    // When the message went out, as the send's answer said, and when it was delivered and read.
    EXPECT_TRUE(w.cell(6, Column::kEnviada).endsWith(QStringLiteral("10:01:20")));
    EXPECT_TRUE(w.cell(6, Column::kEntregue).endsWith(QStringLiteral("10:11:00")));
    EXPECT_TRUE(w.cell(6, Column::kLida).endsWith(QStringLiteral("10:21:00")));
    // Row 5 is record 2, delivered but not read, so its read column stays empty.
    EXPECT_TRUE(w.cell(5, Column::kLida).isEmpty());
    const QVariant blue =
        w.window.table()->model()->index(6, Column::kSituacao).data(Qt::ForegroundRole);
    const QVariant plain =
        w.window.table()->model()->index(5, Column::kSituacao).data(Qt::ForegroundRole);
    ASSERT_TRUE(blue.canConvert<QBrush>());
    // Checks the strength of the blue channel and not one exact shade, so the tone may change
    // without breaking the test.
    EXPECT_GT(blue.value<QBrush>().color().blue(), 200) << "read: the blue ticks";
    EXPECT_FALSE(plain.isValid()) << "delivered: grey ticks, as WhatsApp draws them";
}

// Rows sent and receipts arriving appear in the open window without a click; the selected
// row stays selected.
TEST(DeliveriesWindow, FollowsTheRecordByItself) {
    Window w;
    // No refreshNow() here: showing the window must be enough to start the feed, so the first five
    // rows are waited for as well.
    w.window.show();
    ASSERT_TRUE(w.waitFor([&] { return w.window.model().rowCount() == 5; }));
    // Displayed row 3 is record 2 (5 - 3), the one edited below as record[1].
    w.select(3);  // "entregue"
    ASSERT_EQ(w.cell(3, Column::kSituacao), QString::fromUtf8("✓✓ entregue"));
    // The new receipt and the new row go in as one change. Once the sixth row is in sight the
    // ticks must be up to date too, with no second wait.
    w.data.change([&] {
        w.data.record[1].status = "READ";
        w.data.record[1].words = "lida";
        w.data.record.push_back(row(6, "5511966660000", "SERVER_ACK", "enviada"));
    });
    ASSERT_TRUE(w.waitFor([&] { return w.window.model().rowCount() == 6; }))
        << "a new row in sight without a click";
    EXPECT_EQ(w.cell(4, Column::kSituacao), QString::fromUtf8("✓✓ lida")) << "no stale ticks";
    const QModelIndexList selected = w.window.table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The new row on top pushed record 2 from row 3 to row 4. A selection kept by position would
    // now be on record 3.
    EXPECT_EQ(selected.front().row(), 4) << "the same message stays selected";
    // Hidden, it reads nothing.
    w.window.hide();
    EXPECT_FALSE(w.window.feed().following());
}

// A change of the queue alone reads the queue alone: 100 000 lines of the record are not read
// again for a row the business application appended.
TEST(DeliveriesFeed, ReadsAgainOnlyTheFileThatChanged) {
    std::mutex mutex;
    int recordReads = 0;
    int queueReads = 0;
    int recordVersion = 0;
    int queueVersion = 0;
    std::vector<app::PendingRow> queue;
    // Four functions here: the record and the queue each have their own version, which lets the
    // feed tell which of the two changed.
    app::DeliveriesSource source{[&] {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     ++recordReads;
                                     return someRows();
                                 },
                                 [&] {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     ++queueReads;
                                     return queue;
                                 },
                                 [&] {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     return std::to_string(recordVersion);
                                 },
                                 [&] {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     return std::to_string(queueVersion);
                                 }};
    int arrivals = 0;
    std::size_t lines = 0;
    app::DeliveriesFeed feed(
        source,
        [&](std::shared_ptr<const app::DeliveriesSnapshot> snapshot, const app::DeliveriesView&) {
            ++arrivals;
            lines = snapshot->lines.size();
        },
        20);
    // readNow() has handed over its snapshot by the time it returns, so the first arrival is
    // checked without running the event loop.
    feed.readNow();
    ASSERT_EQ(arrivals, 1);
    feed.follow(true);
    {
        // The block releases the lock before the loop below. Held any longer, it would keep the
        // feed's readers waiting and the second snapshot would not arrive.
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back({9, "11 99999-0000", "novo", ""});
        ++queueVersion;
    }
    QElapsedTimer clock;
    clock.start();
    while (arrivals < 2 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    // Stopped before the counts are checked, so that no further read can change them.
    feed.stop();
    ASSERT_EQ(arrivals, 2);
    EXPECT_EQ(lines, 6u) << "the queued row on top of the record's five";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(recordReads, 1) << "the record read once";
    // Once for readNow() and once for the appended row.
    EXPECT_EQ(queueReads, 2);
}

// "Entregues" counts the read ones too (a blue ✓✓ is also delivered), as the tray does;
// "Problemas" gathers refused, not delivered and failed rows.
TEST(DeliveriesWindow, FiltersAgreeWithTheCounts) {
    Window w;
    // A third problem row, beside record 3 (not delivered) and record 4 (refused). Of the six, all
    // but the refused one count as sent: 5. Records 1 and 2 are delivered, and record 1 alone is
    // read.
    w.data.record.push_back(row(6, "5511966660000", "ERROR", "erro na entrega"));
    w.window.refreshNow();
    // Each entry agrees with its count, and so does the total below the table.
    const struct {
        app::Filter filter;
        int rows;
        const char* entry;
        const char* note;
    } cases[] = {{app::Filter::All, 6, "Todas (6)", "6 de 6 mensagens"},
                 {app::Filter::Sent, 5, "Enviadas (5)", "5 de 6 mensagens"},
                 {app::Filter::Delivered, 2, "Entregues (2)", "2 de 6 mensagens"},
                 {app::Filter::Read, 1, "Lida (1)", "1 de 6 mensagens"},
                 {app::Filter::Problems, 3, "Problemas (3)", "3 de 6 mensagens"},
                 {app::Filter::Refused, 1, "Recusada (1)", "1 de 6 mensagens"},
                 {app::Filter::NotDelivered, 1, "Não entregue (1)", "1 de 6 mensagens"},
                 {app::Filter::Resent, 0, "Reenviadas (0)", "0 de 6 mensagens"},
                 {app::Filter::Queued, 0, "Na fila (0)", "0 de 6 mensagens"}};
    QComboBox* status = w.window.situationFilter();
    for (const auto& c : cases) {
        // The filter's value serves as the index in the list, so the entries must stand in the
        // order of the enum.
        status->setCurrentIndex(static_cast<int>(c.filter));
        EXPECT_EQ(w.window.model().rowCount(), c.rows) << static_cast<int>(c.filter);
        // The count in an entry comes from all the rows, not from those the current filter leaves,
        // and the word is singular when the count is 1.
        EXPECT_EQ(status->currentText(), QString::fromUtf8(c.entry));
        EXPECT_EQ(w.window.note()->text(), QString::fromUtf8(c.note));
    }
    // The last case left "Na fila" chosen, which shows no rows; the number filter would then find
    // nothing.
    status->setCurrentIndex(static_cast<int>(app::Filter::All));
    w.window.numberFilter()->setText(QStringLiteral("(11) 91111"));  // typed as people write it
    // Records 1 and 5. The digits typed, 1191111, are found inside the stored 5511911110000,
    // whatever the brackets and the space.
    EXPECT_EQ(w.window.model().rowCount(), 2);
    w.window.numberFilter()->setText(QStringLiteral("sem tele"));
    // Text without digits is looked for as it stands, and finds the refused row by its "sem
    // telefone".
    EXPECT_EQ(w.window.model().rowCount(), 1);
}

TEST(DeliveriesWindow, OneMessageIsCountedInTheSingular) {
    Window w;
    w.data.record = {row(1, "5511911110000", "READ", "lida")};
    w.window.refreshNow();
    EXPECT_EQ(w.window.note()->text(), QStringLiteral("1 de 1 mensagem"));
    QComboBox* status = w.window.situationFilter();
    EXPECT_EQ(status->itemText(static_cast<int>(app::Filter::Read)), QStringLiteral("Lida (1)"));
    // Zero takes the plural, so one message read gives "Lida (1)" beside "Recusadas (0)".
    EXPECT_EQ(status->itemText(static_cast<int>(app::Filter::Refused)),
              QStringLiteral("Recusadas (0)"));
}

// Every moment in the columns and the details in the main window's form, the year included.
TEST(DeliveriesWindow, TimesAreShownWithTheirFullDate) {
    Window w;
    w.data.record = {row(1, "5511911110000", "READ", "lida")};
    w.window.refreshNow();
    EXPECT_EQ(w.cell(0, Column::kEnviada), QStringLiteral("02/01/2027 10:01:20"));
    EXPECT_EQ(w.cell(0, Column::kEntregue), QStringLiteral("02/01/2027 10:11:00"));
    EXPECT_EQ(w.cell(0, Column::kLida), QStringLiteral("02/01/2027 10:21:00"));
    QString text;
    // Takes the place of the details dialog, so the text can be checked and nothing waits for a
    // click.
    w.window.showText = [&](const QString&, const QString& details) { text = details; };
    w.select(0);
    w.window.showDetails();
    // 10:01:00 is when the message was handled; it went out at 10:01:20. The details must give the
    // first as well.
    EXPECT_TRUE(text.contains(QStringLiteral("02/01/2027 10:01:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("02/01/2027 10:21:00"))) << text.toStdString();
}

TEST(DeliveriesWindow, SortsByAnyColumnAndBackToTheNaturalOrder) {
    Window w;
    w.window.refreshNow();
    w.window.table()->sortByColumn(Column::kNumero, Qt::AscendingOrder);
    EXPECT_EQ(w.cell(0, Column::kNumero), QStringLiteral("(11) 91111-0000"));
    EXPECT_EQ(w.cell(4, Column::kNumero), QStringLiteral("sem telefone"));
    w.window.table()->sortByColumn(Column::kEnviada, Qt::AscendingOrder);
    // Record 4 has no sending time, and its empty cell must not come ahead of the earliest
    // message, record 1.
    EXPECT_TRUE(w.cell(0, Column::kConteudo).endsWith(QStringLiteral("1")));
    w.window.table()->sortByColumn(Column::kSituacao, Qt::DescendingOrder);
    // By character code the ticks come after the letters, so sorting the shown text that way would
    // put a ticked row first. The order must rest on something else for "recusada" to lead.
    EXPECT_EQ(w.cell(0, Column::kSituacao), QStringLiteral("recusada"));
    // Column -1 is Qt's way of asking for no sorting.
    w.window.table()->sortByColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(w.cell(0, Column::kConteudo), QStringLiteral("mensagem 5")) << "newest first";
}

TEST(DeliveriesWindow, DoubleClickShowsEveryFieldTheRefusalAndWhatWasResent) {
    Window w;
    // Links the original, record 3, to its copy: resentAs holds the copy's docenvRecord, 9, and
    // not its place in the record, 6.
    w.data.record[2].resentAs = 9;
    w.data.record[2].instance = "loja";
    w.data.record[2].jid = "5511933330000@s.whatsapp.net";
    app::DeliveryRow copy = row(6, "5511933330000", "DELIVERY_ACK", "entregue");
    // row() gave both numbers the value 6; this one must match the original's resentAs for the
    // details to find the copy.
    copy.docenvRecord = 9;
    copy.origin = "3EB0";
    w.data.record.push_back(copy);
    w.window.refreshNow();
    QString title, text;
    w.window.showText = [&](const QString& t, const QString& details) {
        title = t;
        text = details;
    };
    // The refused row: the refusal in words.
    const int refused = 2;
    // With the copy on top, the six rows run 6, 5, 4, 3, 2, 1: row 2 is the refused record 4 and
    // row 3 the resent record 3.
    ASSERT_EQ(w.cell(refused, Column::kSituacao), QStringLiteral("recusada"));
    w.select(refused);
    emit w.window.table()->doubleClicked(w.window.model().index(refused, 0));
    EXPECT_EQ(title, QStringLiteral("Detalhes da mensagem"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("não tem um número de telefone")))
        << text.toStdString();

    w.select(3);  // the resent original
    w.window.showDetails();
    EXPECT_TRUE(text.contains(QStringLiteral("Reenviada como"))) << text.toStdString();
    // The number comes from the original, the ticks from the copy's own row, so the clerk sees how
    // the second sending went.
    EXPECT_TRUE(text.contains(QString::fromUtf8("registro 9 da fila: ✓✓ entregue")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("5511933330000@s.whatsapp.net")));
    EXPECT_TRUE(text.contains(QStringLiteral("loja")));
    EXPECT_EQ(w.cell(3, Column::kSituacao), QStringLiteral("reenviada (registro 9)"));
}

// A second "Reenviar" of a message resent already asks before another copy.
TEST(DeliveriesWindow, ReenviarOnceAndAsksBeforeASecondCopy) {
    Window w;
    w.window.refreshNow();
    const struct {
        int row;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
    // Newest first, rows 1 and 2 are the refused and the not delivered message, the two that may
    // be sent again. The sent, delivered and read ones may not.
    for (const auto& c : cases) {
        w.select(c.row);
        EXPECT_EQ(w.window.resendButton()->isEnabled(), c.enabled) << c.row;
    }
    w.select(2);
    w.window.resendButton()->click();
    ASSERT_EQ(w.resent.size(), 1u);
    EXPECT_EQ(w.resent[0].first.docenvRecord, 3u);
    EXPECT_FALSE(w.resent[0].second);
    EXPECT_TRUE(w.window.note()->text().contains(QStringLiteral("42")));

    QStringList asked;
    w.answer = {0, {}, 42};  // the record says: resent already as 42
    // Stands in for the question to the clerk and answers no, keeping what was asked.
    w.window.confirm = [&](const QString& question) {
        asked << question;
        return false;
    };
    w.window.resendButton()->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QStringLiteral("42")));
    // The second call still carries false. Its answer, "already as 42", is what brings up the
    // question, and after a no there is no further call.
    EXPECT_EQ(w.resent.size(), 2u) << "asked the record once, no second copy";
    w.window.confirm = [&](const QString&) { return true; };
    w.answer = {0, {}, 42};
    w.window.resendButton()->click();
    // Agreeing takes two more calls: one with false, which meets the same answer, then one with
    // true. That last call gets the same answer again and must not raise the question anew.
    ASSERT_EQ(w.resent.size(), 4u);
    EXPECT_TRUE(w.resent[3].second) << "a second copy only once agreed to";
}

// "Não tem WhatsApp": sending again would meet the same refusal, so the button says what to do.
TEST(DeliveriesWindow, ANumberWithoutWhatsAppAsksForTheNumberToBeCorrected) {
    Window w;
    // The row is still the refused record 4, whose button the test above finds enabled; the words
    // of the reason alone make the difference.
    w.data.record[3].reason = "o número (11) 94444-0000 não tem WhatsApp: confira o número";
    w.window.refreshNow();
    w.select(1);
    EXPECT_FALSE(w.window.resendButton()->isEnabled());
    EXPECT_TRUE(w.window.resendButton()->text().contains(QString::fromUtf8("corrija o número")))
        << w.window.resendButton()->text().toStdString();
}

// Under Windows a window wider than its owner opened partly off the left edge (x = -53).
TEST(DeliveriesWindowPlace, OpensWholeOnTheScreen) {
    const QRect screen(0, 0, 1280, 984);  // 1280 x 1024 less a task bar
    // Left, top, right and bottom: the title bar makes the top margin the larger one.
    const QMargins frame(8, 31, 8, 8);
    struct Case {
        QSize size;
        QPoint around;
    };
    // Case one: 500 on each side of x = 397 would begin at -103. Case three must also shrink:
    // inside the frame there is room for at most 1264 x 945 (1280 - 16 by 984 - 39).
    const Case cases[] = {{{1000, 560}, {397, 300}},   // an owner near the left edge
                          {{1000, 560}, {1200, 900}},  // near the bottom right
                          {{1600, 1200}, {640, 500}},  // more than the screen
                          {{1000, 560}, {-300, -200}}};
    for (const Case& c : cases) {
        const QRect place = app::placeWhole(screen, c.size, c.around, frame);
        // placeWhole() gives the place without the frame; what must fit on the screen is the place
        // with it.
        const QRect outer = place.marginsAdded(frame);
        EXPECT_TRUE(screen.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    }
    EXPECT_EQ(app::placeWhole(screen, {1000, 560}, {397, 300}, frame).left(), 8)
        << "at the screen's left edge, its frame in sight";
}

TEST(DeliveriesWindow, OpensWholeRemembersItsSizeAndClosesWithEscape) {
    QWidget owner;
    owner.setGeometry(0, 40, 634, 523);
    owner.show();
    Window w;
    // Qt::Window keeps it a window of its own; with a parent alone it would be drawn inside the
    // owner.
    w.window.setParent(&owner, Qt::Window);
    w.window.open();
    const QRect available = owner.screen()->availableGeometry();
    EXPECT_GE(w.window.frameGeometry().left(), available.left());
    EXPECT_LE(w.window.frameGeometry().right(), available.right());
    w.window.resize(700, 400);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the table and not to the window, since that is where the key lands while a clerk
    // moves through the rows.
    QApplication::sendEvent(w.window.table(), &escape);
    EXPECT_FALSE(w.window.isVisible()) << "Escape closes it";
    // Closing has stored the size through the window's second callback. The assertion also guards
    // the dereference below.
    ASSERT_TRUE(w.kept);
    EXPECT_EQ(*w.kept, QSize(700, 400));
    w.window.open();
    EXPECT_EQ(w.window.size(), QSize(700, 400)) << "opened again at its size";
    // A QWidget deletes its children, but this window is a member of w and not on the heap.
    // Detached, it cannot be deleted by the owner.
    w.window.setParent(nullptr);
}

// Brazilian numbers lose their 55 and are split before the last four digits: 13 digits give
// 98765-4321 and 12 give 8765-4321. A foreign number keeps its + and loses its spaces. Text, group
// ids and an empty string come back unchanged.
TEST(NumberText, AsPeopleWriteThem) {
    const struct {
        const char* number;
        const char* written;
    } cases[] = {{"5511987654321", "(11) 98765-4321"},
                 {"551187654321", "(11) 8765-4321"},
                 {"11987654321", "(11) 98765-4321"},
                 {"(11) 98765-4321", "(11) 98765-4321"},
                 {"+1 415 555 2671", "+14155552671"},
                 {"+351912345678", "+351912345678"},
                 {"sem telefone", "sem telefone"},
                 {"120363000000000000@g.us", "120363000000000000@g.us"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(app::numberAsWritten(c.number), QString::fromUtf8(c.written)) << c.number;
}

// A record of 100 000 rows, as three months of a busy desk leave it, opens whole (the time
// it takes is measured by `make bench`).
TEST(DeliveriesWindow, ARecordOfAHundredThousandRowsOpensWhole) {
    QTemporaryDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path().toStdString());
    {
        // The block ends the life of the Deliveries object, and of the record it owns, before the
        // file is opened again and rewritten below.
        app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"),
                                   app::StatusPolls{}, {});
        deliveries.handled(
            {1, "11987654321", "5511987654321", "Sua fatura", "", "3EB0", "", 0, false});
    }
    // Grown by copying the one record, as writing 100 000 rows one by one would take long.
    const QString path = dir.filePath(app::kDeliveryRecordFile);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray image = file.readAll();
    // Two bytes, the lower first: 0x61 and 0x01 give 97 + 256 = 353. Without the cast to uchar a
    // byte of 0x80 or more could count as negative and spoil the sum.
    const int header = static_cast<uchar>(image[8]) | static_cast<uchar>(image[9]) << 8;
    const int length = static_cast<uchar>(image[10]) | static_cast<uchar>(image[11]) << 8;
    // The single record written above follows the header directly.
    const QByteArray one = image.mid(header, length);
    constexpr int kRows = 100000;
    QByteArray all = image.left(header);
    // Room for the header, all the rows and the closing byte at once, so the array is not moved
    // again and again while it grows.
    all.reserve(header + kRows * length + 1);
    for (int n = 0; n < kRows; ++n) all += one;
    all += char(0x1A);
    // The header must state the new number of rows, lowest byte first: 100000 is 0x000186A0, so
    // bytes 4 to 7 become A0, 86, 01, 00.
    for (int b = 0; b < 4; ++b) all[4 + b] = char((kRows >> (8 * b)) & 0xFF);
    file.resize(0);
    // readAll() left the position at the old end, and resize() does not bring it back to the
    // start; writing from there would leave a gap before the header.
    file.seek(0);
    file.write(all);
    // Closed so that everything written is in the file before the window's source opens it.
    file.close();

    app::DeliveriesSource source;
    // Opens the record anew at each read. It holds env by reference, and env is declared before
    // the window and so outlives it.
    source.readRecord = [&env] {
        app::DeliveryRecord record(env, "SisRaiz");
        return record.rows([](const app::DeliveryRow&) { return true; });
    };
    app::DeliveriesWindow window(
        source, [](const app::DeliveryRow&, bool) { return app::Resent{}; }, nullptr,
        {[] { return std::optional<QSize>(); }, [](const QSize&) {}});
    window.refreshNow();
    window.show();
    EXPECT_EQ(window.model().rowCount(), kRows);
    // The last row must give its text too: a right row count alone would not show that the rows
    // were read to the end.
    EXPECT_EQ(window.table()->model()->index(kRows - 1, Column::kConteudo).data().toString(),
              QStringLiteral("Sua fatura"));
}

}  // namespace
