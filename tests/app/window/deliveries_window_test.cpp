#include "app/window/deliveries_window.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"

namespace {

app::DeliveryRow row(std::uint32_t record, const char* number, const char* status,
                     const char* words, const char* id = "3EB0") {
    app::DeliveryRow r;
    r.docenvRecord = record;
    r.given = number;
    r.sent = number;
    r.handledAt = "2027-01-02 10:0" + std::to_string(record) + ":00";
    r.content = "mensagem " + std::to_string(record);
    r.messageId = id;
    r.status = status;
    r.words = words;
    return r;
}

// Oldest first, as the record holds them.
std::vector<app::DeliveryRow> someRows() {
    return {row(1, "5511911110000", "READ", "lida"),
            row(2, "5511922220000", "DELIVERY_ACK", "entregue"),
            row(3, "5511933330000", "SERVER_ACK", app::kNotDeliveredWords),
            row(4, "sem telefone", "", app::kRefusedWords, ""),
            row(5, "5511911110000", "SERVER_ACK", "enviada")};
}

struct Window {
    std::vector<app::DeliveryRow> queued;
    app::DeliveriesWindow window{[] { return someRows(); },
                                 [this](const app::DeliveryRow& r) {
                                     queued.push_back(r);
                                     return app::Resent{42, {}};
                                 }};
    QString cell(int rowIndex, int column) const {
        return window.table()->model()->index(rowIndex, column).data().toString();
    }
    void select(int rowIndex) { window.table()->selectRow(rowIndex); }
};

TEST(DeliveriesWindow, NewestFirstWithTheTicksAndTroubleInWords) {
    Window w;
    w.window.reload();
    ASSERT_EQ(w.window.model().rowCount(), 5);
    EXPECT_EQ(w.cell(0, 0), QStringLiteral("02/01/2027 10:05:00"));
    const struct {
        int row;
        const char* shown;
    } cases[] = {
        {0, "✓ enviada"}, {1, "recusada"}, {2, "não entregue"}, {3, "✓✓ entregue"}, {4, "✓✓ lida"}};
    for (const auto& c : cases) EXPECT_EQ(w.cell(c.row, 3), QString::fromUtf8(c.shown)) << c.row;
    const QVariant blue = w.window.table()->model()->index(4, 3).data(Qt::ForegroundRole);
    const QVariant plain = w.window.table()->model()->index(3, 3).data(Qt::ForegroundRole);
    ASSERT_TRUE(blue.canConvert<QBrush>());
    EXPECT_GT(blue.value<QBrush>().color().blue(), 200) << "read: the blue ticks";
    EXPECT_FALSE(plain.isValid()) << "delivered: grey ticks, as WhatsApp draws them";
}

TEST(DeliveriesWindow, FiltersByNumberAndByStatus) {
    Window w;
    w.window.reload();
    auto* number = w.window.findChild<QLineEdit*>(QStringLiteral("filtroNumero"));
    auto* status = w.window.findChild<QComboBox*>(QStringLiteral("filtroSituacao"));
    number->setText(QStringLiteral("(11) 91111"));  // typed as the desk writes numbers
    EXPECT_EQ(w.window.model().rowCount(), 2);
    status->setCurrentIndex(status->findData(QStringLiteral("lida")));
    EXPECT_EQ(w.window.model().rowCount(), 1);
    number->clear();
    status->setCurrentIndex(status->findData(QString::fromUtf8(app::kRefusedWords)));
    ASSERT_EQ(w.window.model().rowCount(), 1);
    EXPECT_EQ(w.cell(0, 1), QStringLiteral("sem telefone"));
}

// Only a refused or late row can be sent again, and the desk reads where it went.
TEST(DeliveriesWindow, ReenviarOnlyForRefusedOrNotDeliveredRows) {
    Window w;
    w.window.reload();
    const struct {
        int row;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        w.select(c.row);
        EXPECT_EQ(w.window.resendButton()->isEnabled(), c.enabled) << c.row;
    }
    w.select(2);
    w.window.resendButton()->click();
    ASSERT_EQ(w.queued.size(), 1u);
    EXPECT_EQ(w.queued[0].docenvRecord, 3u);
    EXPECT_TRUE(w.window.note()->text().contains(QStringLiteral("42")));
}

// A record of 100 000 rows, as three months of a busy desk leave it, opens whole (the time
// it takes is measured by `make bench`).
TEST(DeliveriesWindow, ARecordOfAHundredThousandRowsOpensWhole) {
    QTemporaryDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path().toStdString());
    {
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
    const int header = static_cast<uchar>(image[8]) | static_cast<uchar>(image[9]) << 8;
    const int length = static_cast<uchar>(image[10]) | static_cast<uchar>(image[11]) << 8;
    const QByteArray one = image.mid(header, length);
    constexpr int kRows = 100000;
    QByteArray all = image.left(header);
    all.reserve(header + kRows * length + 1);
    for (int n = 0; n < kRows; ++n) all += one;
    all += char(0x1A);
    for (int b = 0; b < 4; ++b) all[4 + b] = char((kRows >> (8 * b)) & 0xFF);
    file.resize(0);
    file.seek(0);
    file.write(all);
    file.close();

    app::DeliveriesWindow window(
        [&env] {
            app::DeliveryRecord record(env, "SisRaiz");
            return record.rows([](const app::DeliveryRow&) { return true; });
        },
        [](const app::DeliveryRow&) { return app::Resent{}; });
    window.reload();
    window.show();
    EXPECT_EQ(window.model().rowCount(), kRows);
    EXPECT_EQ(window.table()->model()->index(kRows - 1, 2).data().toString(),
              QStringLiteral("Sua fatura"));
}

}  // namespace
