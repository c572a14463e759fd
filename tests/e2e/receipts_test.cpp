// Receipts end to end, against both server lines as the simulator plays them: every
// customer's message reaches "lida" whatever JID the server records it under, the furthest
// status is kept whatever the order and number of records, a server that keeps no receipts
// never makes a row "não entregue", and a row of another instance is never judged.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/deliveries/delivery_record.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::Line;
using e2e::ProgramFolder;
using e2e::recordRowOf;
using e2e::recordRows;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

constexpr int kRunTimeoutMs = 120000;
const std::string kQuickReceipts = "[Deliveries]\nFirstLookAfterS=1\nNotDeliveredAfterS=6\n";
constexpr char kOtherKey[] = "outrachave0123456789ab";

QStringList runOn(const char* instance, const char* key) {
    return {"1", "12", instance, QString::fromLatin1(key), QStringLiteral("Envio")};
}

class Receipts : public ::testing::TestWithParam<Line> {};

// Area code 11 keeps its ninth digit in the JID, 31 loses it: both are asked about by the
// message's id and reach "lida". A third message has twelve receipts (2.x pages them ten at a
// time; 1.8.2 with a database answers newest first): its furthest, READ, is kept.
TEST_P(Receipts, EveryCustomerReachesReadAndTheFurthestStatusIsKept) {
    Simulator simulator(GetParam(), {e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickReceipts;
    fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "São Paulo"),
                                            queueRow("", "(31) 98765-4321", "Belo Horizonte"),
                                            queueRow("", "(51) 98888-7777", "Porto Alegre")});
    bool given = false;
    const auto result = folder.runUntil(
        runOn(e2e::kShop, e2e::kShopKey),
        [&] {
            const json rows = recordRows(folder);
            const json* many = recordRowOf(rows, 3);
            if (many && !given) {
                std::vector<std::string> twelve(10, "DELIVERY_ACK");
                twelve.insert(twelve.begin(), "SERVER_ACK");
                twelve.push_back("READ");
                simulator.setReceipts(many->value("MSG_ID", ""), twelve);
                given = true;
            }
            int read = 0;
            for (int record = 1; record <= 3; ++record) {
                const json* row = recordRowOf(rows, record);
                read += row && row->value("STATUS", "") == "READ" ? 1 : 0;
            }
            return read == 3;
        },
        kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    const json rows = recordRows(folder);
    ASSERT_EQ(rows.size(), 3u) << rows.dump() << log;
    for (int record = 1; record <= 3; ++record) {
        SCOPED_TRACE(record);
        const json& row = *recordRowOf(rows, record);
        EXPECT_EQ(row["STATUS"], "READ") << log;
        EXPECT_EQ(row["SITUACAO"], "lida");
        EXPECT_EQ(row["INSTANCIA"], "loja");
        EXPECT_FALSE(row["ENTREGUE"].get<std::string>().empty());
        EXPECT_FALSE(row["LIDA"].get<std::string>().empty());
    }
    EXPECT_EQ(recordRowOf(rows, 1)->at("JID"), "5511987654321@s.whatsapp.net");
    EXPECT_EQ(recordRowOf(rows, 2)->at("JID"), "553187654321@s.whatsapp.net")
        << "the server's JID, not the number as written";
    EXPECT_EQ(recordRowOf(rows, 2)->at("ENVIADO"), "5531987654321");
    for (const json& request : simulator.requestsTo("/chat/findStatusMessage/")) {
        const json body = json::parse(request["body"].get<std::string>());
        EXPECT_FALSE(body["where"].contains("remoteJid")) << "asked by the id alone";
    }
    if (GetParam() == Line::V2) {
        bool secondPage = false;
        for (const json& request : simulator.requestsTo("/chat/findStatusMessage/")) {
            secondPage |= json::parse(request["body"].get<std::string>())["page"] == 2;
        }
        EXPECT_TRUE(secondPage) << "twelve receipts: the second page was asked for";
    }
}

// A server that keeps no receipts answers [] for every message: said once, and no row is
// ever "não entregue" on that ground, well past NotDeliveredAfterS.
TEST_P(Receipts, AServerThatKeepsNoReceiptsNeverMakesARowNotDelivered) {
    Simulator simulator({e2e::kShopOpen}, json::array(), QStringLiteral("server"), GetParam(), true,
                        false);
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickReceipts;
    fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "Um"),
                                            queueRow("", "(31) 98765-4321", "Dois")});
    QElapsedTimer clock;
    clock.start();
    const auto result = folder.runUntil(
        runOn(e2e::kShop, e2e::kShopKey),
        [&] { return recordRows(folder).size() == 2 && clock.elapsed() > 15000; }, kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    const json rows = recordRows(folder);
    ASSERT_EQ(rows.size(), 2u) << log;
    for (const json& row : rows) {
        EXPECT_EQ(row["SITUACAO"], "enviada") << log;
        EXPECT_GE(row["CONSULTAS"].get<int>(), 3) << "asked about, all the same";
    }
    EXPECT_EQ(result.stderrText.count(QStringLiteral(" undelivered ")), 0) << log;
    EXPECT_EQ(result.stderrText.count(
                  QStringLiteral("o servidor não dá confirmação de nenhuma mensagem")),
              1)
        << log;
}

// A run on another instance, without the key of the instance that sent a row, leaves that
// row to a run that has it: not asked about there, and never "não entregue".
TEST_P(Receipts, ARowOfAnotherInstanceIsNotJudged) {
    Simulator simulator(GetParam(), {e2e::kShopOpen, std::string("outra:") + kOtherKey + ":open"});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = "[Deliveries]\nFirstLookAfterS=1\nNotDeliveredAfterS=3\n";
    fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "Da loja")});
    const auto first = folder.runUntil(
        runOn(e2e::kShop, e2e::kShopKey), [&] { return recordRows(folder).size() == 1; },
        kRunTimeoutMs);
    const json sent = recordRows(folder);
    ASSERT_EQ(sent.size(), 1u) << first.stderrText.toStdString();
    simulator.setMessageStatus(sent[0].value("MSG_ID", ""), "SERVER_ACK");  // never confirmed
    const std::size_t askedBefore = simulator.requestsTo("/chat/findStatusMessage/").size();

    QElapsedTimer clock;
    clock.start();
    const auto second = folder.runUntil(
        runOn("outra", kOtherKey), [&] { return clock.elapsed() > 8000; }, kRunTimeoutMs);
    const std::string log = second.stderrText.toStdString();
    const json rows = recordRows(folder);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["INSTANCIA"], "loja");
    EXPECT_NE(rows[0]["SITUACAO"], "não entregue") << log;
    EXPECT_EQ(simulator.requestsTo("/chat/findStatusMessage/").size(), askedBefore)
        << "not asked about on an instance that did not send it";
    EXPECT_EQ(second.stderrText.count(QStringLiteral(" undelivered ")), 0) << log;
}

// A desk that starts the program once per message (the default instance, a single row per
// start) follows the receipts due at each start, a few requests after its row, and ends a few
// seconds later at most; rows older than KeepDays leave the record there too.
TEST_P(Receipts, SingleMessageDesksFollowTheReceiptsDueAtEachStart) {
    Simulator simulator(GetParam(), {});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickReceipts;
    fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "Primeira"),
                                            queueRow("", "(31) 98765-4321", "Segunda"),
                                            queueRow("", "(21) 99876-5432", "Terceira")});
    {
        // A line handled 100 days ago, from an earlier run.
        store::Environment env;
        env.registerAlias("SisRaiz", folder.path().toStdString());
        app::DeliveryRecord record(env, "SisRaiz");
        app::DeliveryRow old;
        old.docenvRecord = 99;
        old.messageId = "3EB0ANTIGA";
        old.instance = "tarvo";
        old.handledAt = app::recordTime(QDateTime::currentSecsSinceEpoch() - 100 * 86400);
        old.status = "READ";
        record.append(old);
    }
    const QStringList single = {"1", "12", "", "vazia", QStringLiteral("Envio")};
    std::string log;
    for (int start = 0; start < 3; ++start) {
        QThread::msleep(1500);  // the first look falls due a second after the send
        const auto run = folder.run(single, kRunTimeoutMs);
        log += run.stderrText.toStdString();
        ASSERT_TRUE(run.endedByItself) << log;
        EXPECT_LT(run.elapsedMs, 20000) << "bounded: a few polls, a few seconds";
    }
    const json rows = recordRows(folder);
    ASSERT_EQ(rows.size(), 4u) << rows.dump() << log;
    EXPECT_TRUE(rows[0].value("_deleted", false)) << "older than KeepDays: it leaves the record";
    const json& first = *recordRowOf(rows, 1);
    EXPECT_EQ(first["INSTANCIA"], "tarvo");
    EXPECT_GE(first["CONSULTAS"].get<int>(), 2) << "asked at the second and third starts" << log;
    EXPECT_NE(first["STATUS"], "PENDING") << log;
    EXPECT_GE(recordRowOf(rows, 2)->at("CONSULTAS").get<int>(), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(BothLines, Receipts, ::testing::Values(Line::V1, Line::V2),
                         [](const auto& info) { return std::string(e2e::lineName(info.param)); });

}  // namespace
