#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "app/log/log.h"
#include "handled_row.h"
#include "tables_fixture.h"

namespace {

class Record : public ::testing::Test {
protected:
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        setLogEvents();
    }
    void TearDown() override { app::setLogEventListener({}); }

    void setLogEvents() {
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            if (event.kind == "record") recordLines.push_back(event);
        });
    }

    QString file() const { return dir.filePath(app::kDeliveryRecordFile); }

    // Row 1 written, then rows 2 and 3 handled while the business application holds the
    // record's header; `whileHeld` runs before it lets go.
    void handleWhileHeld(app::Deliveries& deliveries, const std::function<void()>& whileHeld) {
        deliveries.handled(sentRow(1, "3EB01"));
        deliveries.record().close();
        fixture::HeldLock header(file(), 0, "vfp");
        deliveries.handled(sentRow(2, "3EB02"));
        deliveries.handled(sentRow(3, "3EB03"));
        whileHeld();
    }

    app::HandledRow sentRow(std::uint32_t record, const std::string& id) const {
        return fixture::handledRow(record, id, kSentS);
    }

    static constexpr std::int64_t kSentS = 1798790400;
    QTemporaryDir dir;
    store::Environment env;
    std::vector<app::LogEvent> recordLines;
};

app::StatusPolls noAsk() { return {}; }

// What another engine reads: python3-dbf opens the table the program made and finds every
// field the business application's programmers are told of.
TEST_F(Record, ARowSentAndARowRefusedAreReadByAnotherEngine) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    deliveries.handled(sentRow(7, "3EB0AAAA"));
    app::HandledRow refused;
    refused.docenvRecord = 9;
    refused.whatsapp = "sem telefone";
    refused.pathDoc = "/docs/Fatura Março.pdf";
    refused.reason = "o número não tem WhatsApp";
    refused.handledS = kSentS + 5;
    deliveries.handled(refused);

    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    const nlohmann::json& sent = rows[0];
    EXPECT_EQ(sent["DOCENV_REC"], 7);
    EXPECT_EQ(sent["NUMERO"], "(11) 98765-4321");
    EXPECT_EQ(sent["ENVIADO"], "5511987654321");
    EXPECT_EQ(sent["TIPO"], "texto");
    EXPECT_EQ(sent["CONTEUDO"], "Sua fatura está disponível");
    EXPECT_EQ(sent["TRATADO"], app::recordTime(kSentS));
    EXPECT_EQ(sent["MSG_ID"], "3EB0AAAA");
    EXPECT_EQ(sent["STATUS"], "PENDING") << "the send answer's word; receipts say more";
    EXPECT_EQ(sent["SITUACAO"], "enviada");
    EXPECT_EQ(sent["MOTIVO"], "");
    const nlohmann::json& no = rows[1];
    EXPECT_EQ(no["TIPO"], "documento");
    EXPECT_EQ(no["CONTEUDO"], "Fatura Março.pdf") << "the file name, not its folder";
    EXPECT_EQ(no["MSG_ID"], "");
    EXPECT_EQ(no["STATUS"], "");
    EXPECT_EQ(no["SITUACAO"], app::kRefusedWords);
    EXPECT_EQ(no["MOTIVO"], "o número não tem WhatsApp");
}

// A message longer than its column, or with a character the code page cannot hold, still
// leaves its row: cut, and the character replaced.
TEST_F(Record, TextTheColumnCannotHoldIsCutNotRefused) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    app::HandledRow row = sentRow(1, "3EB0BBBB");
    row.msgdoc = "Olá 😀 " + std::string(300, 'x');
    deliveries.handled(row);
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 1u);
    const std::string content = rows[0]["CONTEUDO"];
    EXPECT_EQ(content.rfind("Olá ? x", 0), 0u) << content;
    EXPECT_EQ(content.size(), 100u + 1) << "100 characters, one of them two bytes in UTF-8";
}

// The business application holds the table: the rows wait, in order, the log says it once,
// and the next moment between rows writes them.
TEST_F(Record, ALockedRecordKeepsItsRowsUntilItCanTakeThem) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    handleWhileHeld(deliveries, [&] {
        deliveries.betweenRows();
        EXPECT_EQ(deliveries.waiting(), 2u);
        ASSERT_EQ(recordLines.size(), 1u) << "said once, not once per row";
        EXPECT_EQ(recordLines[0].value("error").has_value(), true);
    });
    if (HasFatalFailure()) return;
    deliveries.betweenRows();
    EXPECT_EQ(deliveries.waiting(), 0u);
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]["DOCENV_REC"], 2);
    EXPECT_EQ(rows[2]["DOCENV_REC"], 3);
    EXPECT_EQ(recordLines.size(), 2u) << "and once when it takes them again";
}

// A line's journal slot is let go only once the line is on the disk; while the record takes
// none for long, the oldest waiting lines let theirs go so that the queue goes on.
TEST_F(Record, AJournalSlotIsLetGoOnceItsLineIsOnTheDisk) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    constexpr std::size_t kRows = app::Deliveries::kMostHeldSlots + 8;
    std::vector<bool> recorded(kRows + 1, false);
    const auto row = [&](std::uint32_t n) {
        app::HandledRow r = sentRow(n, "3EB0" + std::to_string(n));
        r.recorded = [&recorded, n] { recorded[n] = true; };
        return r;
    };
    deliveries.handled(row(1));
    EXPECT_TRUE(recorded[1]) << "written at once";
    deliveries.record().close();
    {
        fixture::HeldLock header(file(), 0, "vfp");
        for (std::uint32_t n = 2; n <= kRows; ++n) deliveries.handled(row(n));
        for (std::uint32_t n = 2; n <= kRows; ++n) {
            const bool letGo = n - 2 < kRows - 1 - app::Deliveries::kMostHeldSlots;
            EXPECT_EQ(recorded[n], letGo) << n;
        }
    }
    deliveries.betweenRows();
    for (std::uint32_t n = 1; n <= kRows; ++n) EXPECT_TRUE(recorded[n]) << n;
    EXPECT_EQ(fixture::dump(file()).size(), kRows);
}

// The run ends: a last try takes the lines that wait, and those the record still cannot take
// are named in the log.
TEST_F(Record, TheEndOfTheRunTriesTheWaitingRowsOnceMore) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    handleWhileHeld(deliveries, [&] {
        deliveries.finish();
        ASSERT_EQ(recordLines.size(), 2u);
        EXPECT_EQ(recordLines[1].value("records"), "2,3");
    });
    if (HasFatalFailure()) return;
    deliveries.handled(sentRow(4, "3EB04"));  // waits behind 2 and 3
    deliveries.finish();
    EXPECT_EQ(deliveries.waiting(), 0u);
    EXPECT_EQ(fixture::dump(file()).size(), 4u);
}

// A row finished again after a stop is written only when the record lacks it.
TEST_F(Record, ARecoveredRowIsWrittenOnce) {
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), {});
    deliveries.handled(sentRow(4, "3EB04"));
    app::HandledRow again = sentRow(4, "3EB04");
    again.recovered = true;
    deliveries.handled(again);
    app::HandledRow missing = sentRow(5, "3EB05");
    missing.recovered = true;
    deliveries.handled(missing);
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    EXPECT_EQ(rows[1]["DOCENV_REC"], 5);
}

// A record that is no table at all (damaged) is kept aside under another name, and a new
// record takes the row.
TEST_F(Record, AnUnusableRecordIsSetAsideAndANewOneBegins) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"not a table", QByteArray("this is no dBase file at all, only text")},
        {"cut short", QByteArray("\x03\x7b\x01\x02\x10\x00\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        store::Environment here;
        here.registerAlias("SisRaiz", folder.path().toStdString());
        fixture::writeFile(folder.filePath(app::kDeliveryRecordFile), c.content);
        app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(here, "SisRaiz"), noAsk(),
                                   {});
        deliveries.handled(sentRow(1, "3EB0DDDD"));
        EXPECT_EQ(deliveries.waiting(), 0u);
        EXPECT_EQ(fixture::dump(folder.filePath(app::kDeliveryRecordFile)).size(), 1u);
        const QStringList aside =
            QDir(folder.path()).entryList({QStringLiteral("VXENTREG.dbf.danificado-*")});
        ASSERT_EQ(aside.size(), 1) << "kept, not lost";
        QFile kept(folder.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
    }
}

// Rows older than the setting leave the record, marked deleted as xBase engines do, a few
// at each moment between rows; the others stay as they were.
TEST_F(Record, RowsOlderThanTheSettingLeaveTheRecord) {
    constexpr std::int64_t kDayS = 86400;
    const std::int64_t now = kSentS + 100 * kDayS;
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(),
                               app::FollowSettings{4 * 3600, [now] { return now; }, {}}, 90);
    constexpr int kOld = 120;  // more than one moment drops
    for (int n = 1; n <= kOld; ++n) deliveries.handled(sentRow(n, "3EB0" + std::to_string(n)));
    app::HandledRow recent = sentRow(500, "3EB0NEW");
    recent.handledS = now - 89 * kDayS;
    deliveries.handled(recent);
    for (int moment = 0; moment < 5; ++moment) deliveries.betweenRows();
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), static_cast<size_t>(kOld + 1)) << "marked, not removed from the file";
    for (int n = 0; n < kOld; ++n) EXPECT_TRUE(rows[n].value("_deleted", false)) << n;
    EXPECT_FALSE(rows[kOld].value("_deleted", true));
    EXPECT_EQ(rows[kOld]["MSG_ID"], "3EB0NEW");
    const auto shown = deliveries.record().rows([](const app::DeliveryRow&) { return true; });
    ASSERT_EQ(shown.size(), 1u) << "a reader that hides deleted rows sees the recent one alone";
}

TEST(StatusWords, AStatusOnlyMovesForward) {
    struct Case {
        const char* from;
        const char* to;
        bool forward;
    };
    const Case cases[] = {
        {"", "SERVER_ACK", true},
        {"SERVER_ACK", "DELIVERY_ACK", true},
        {"DELIVERY_ACK", "READ", true},
        {"READ", "PLAYED", true},
        {"READ", "DELIVERY_ACK", false},
        {"DELIVERY_ACK", "SERVER_ACK", false},
        {"SERVER_ACK", "SERVER_ACK", false},
        {"SERVER_ACK", "ERROR", true},
        {"DELIVERY_ACK", "ERROR", false},
        {"ERROR", "DELIVERY_ACK", true},
        {"SERVER_ACK", "DELETED", false},
        {"SERVER_ACK", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::movesForward(c.from, c.to), c.forward) << c.from << " -> " << c.to;
    }
}

}  // namespace
