// The record of handled rows as the running program keeps it, against both server lines:
// a row sent, a row refused and a message the phone never confirms, each read back from
// VXENTREG.dbf by another engine while the receipts come in.
#include <gtest/gtest.h>

#include <QFile>

#include "app/deliveries/record_reader.h"
#include "app/deliveries/resend.h"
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

// The first look a second after the send (then 3 s, 10 s, ...); late after 6 s, when the
// phone of a message that arrives has answered twice.
const std::string kQuickReceipts = "[Deliveries]\nFirstLookAfterS=1\nNotDeliveredAfterS=6\n";

class Deliveries : public ::testing::TestWithParam<Line> {};

TEST_P(Deliveries, SentRefusedAndNotDeliveredLandInTheRecordAsTheReceiptsCome) {
    Simulator simulator(GetParam(), {e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickReceipts;
    fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "Sua fatura"),
                                            queueRow("", "sem telefone", "Recusada"),
                                            queueRow("", "11 91234-5678", "Sem resposta")});
    std::vector<std::string> seen;  // the first row's statuses as the record showed them
    bool held = false;
    const auto result = folder.runUntil(
        {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), QStringLiteral("Envio")},
        [&] {
            const json rows = recordRows(folder);
            const json* first = recordRowOf(rows, 1);
            const json* late = recordRowOf(rows, 3);
            if (first && (seen.empty() || seen.back() != first->value("STATUS", ""))) {
                seen.push_back(first->value("STATUS", ""));
            }
            // The third message's phone never answers: held at its first step.
            if (late && !held) {
                simulator.setMessageStatus(late->value("MSG_ID", ""), "SERVER_ACK");
                held = true;
            }
            return first && late && first->value("STATUS", "") == "READ" &&
                   late->value("SITUACAO", "") == "não entregue";
        },
        kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    const json rows = recordRows(folder);
    ASSERT_EQ(rows.size(), 3u) << rows.dump() << log;
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E", "E"}));

    const json& sent = *recordRowOf(rows, 1);
    EXPECT_EQ(sent["NUMERO"], "(11) 98765-4321");
    EXPECT_EQ(sent["ENVIADO"], "5511987654321");
    EXPECT_EQ(sent["CONTEUDO"], "Sua fatura");
    EXPECT_FALSE(sent["MSG_ID"].get<std::string>().empty());
    EXPECT_EQ(sent["STATUS"], "READ") << log;
    EXPECT_EQ(sent["SITUACAO"], "lida");
    EXPECT_EQ(seen, (std::vector<std::string>{"PENDING", "SERVER_ACK", "DELIVERY_ACK", "READ"}))
        << "each step reaches the record, in order";

    const json& refused = *recordRowOf(rows, 2);
    EXPECT_EQ(refused["MSG_ID"], "");
    EXPECT_EQ(refused["SITUACAO"], "recusada");
    // The reason in the words the desk reads, not the server's text.
    EXPECT_NE(refused["MOTIVO"].get<std::string>().find("registro 2"), std::string::npos)
        << refused.dump();

    const json& late = *recordRowOf(rows, 3);
    EXPECT_EQ(late["STATUS"], "SERVER_ACK");
    EXPECT_EQ(late["SITUACAO"], "não entregue") << log;
    EXPECT_EQ(result.stderrText.count(QStringLiteral(" undelivered ")), 1) << log;

    // Every status request was one the server's line takes: none was answered with an error.
    const json asked = simulator.requestsTo("/chat/findStatusMessage/");
    EXPECT_GE(asked.size(), 3u);
    EXPECT_EQ(result.stderrText.count(QStringLiteral("status poll failed")), 0) << log;

    // "Reenviar" on the message never confirmed: a new queue row, which the next run sends.
    store::Environment env;
    env.registerAlias("SisRaiz", folder.path().toStdString());
    store::Table queue(env, "SisRaiz", "DOCENV.dbf");
    const std::vector<app::DeliveryRow> lines =
        app::RecordReader(env.folderOf("SisRaiz"), env.oemCodePage())
            .rows([](const app::DeliveryRow& r) { return r.docenvRecord == 3; });
    ASSERT_EQ(lines.size(), 1u);
    const app::Resent resent = app::resendRow({queue, {}, {}, nullptr}, lines.front(), false);
    queue.close();
    ASSERT_EQ(resent.record, 4u) << resent.why;
    const auto again = folder.runUntil(
        {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), QStringLiteral("Envio")},
        [&] { return recordRowOf(recordRows(folder), 4) != nullptr; }, kRunTimeoutMs);
    const json after = recordRows(folder);
    ASSERT_NE(recordRowOf(after, 4), nullptr) << again.stderrText.toStdString();
    EXPECT_EQ(recordRowOf(after, 4)->at("ENVIADO"), "5511912345678");
    EXPECT_EQ(recordRowOf(after, 4)->at("CONTEUDO"), "Sem resposta");
    EXPECT_NE(recordRowOf(after, 4)->at("MSG_ID"), "");
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E", "E", "E"}));
}

INSTANTIATE_TEST_SUITE_P(BothLines, Deliveries, ::testing::Values(Line::V1, Line::V2),
                         [](const auto& info) { return std::string(e2e::lineName(info.param)); });

}  // namespace
