// Receipts as each real server line keeps them: the JID a Brazilian number is recorded
// under, the question by message id alone, the order and number of records per line, a
// server that keeps none, and an answer that comes late.
#include <gtest/gtest.h>

#include <chrono>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution_sim::Dialect;
using nlohmann::json;

json textTo(bool v1, const std::string& number) {
    if (v1) return {{"number", number}, {"textMessage", {{"text", "Olá"}}}};
    return {{"number", number}, {"text", "Olá"}};
}

class Receipts : public BothDialects {
protected:
    std::string send(const std::string& number = "5511987654321") {
        const Answer a = post_json("/message/sendText/tarvo", kTarvoKey, textTo(v1(), number));
        EXPECT_EQ(a.status, 201) << a.body;
        return a.json()["key"]["id"];
    }
    json statuses(const std::string& id, int page = 1) {
        const Answer a = post_json("/chat/findStatusMessage/tarvo", kTarvoKey,
                                   json{{"where", {{"id", id}}}, {"page", page}, {"offset", 10}});
        EXPECT_EQ(a.status, 200) << a.body;
        json out = json::array();
        for (const json& record : a.json()) out.push_back(record["status"]);
        return out;
    }
};

// Country 55, 13 digits, area code 31 or more, subscriber digit after the ninth "9" 7, 8 or 9:
// the ninth digit is dropped in the JID sent to and recorded under; otherwise it stays.
TEST_P(Receipts, ABrazilianNumberIsRecordedUnderTheServersJid) {
    const struct {
        const char* number;
        const char* jid;
    } cases[] = {
        {"5531987654321", "553187654321@s.whatsapp.net"},
        {"5551988887777", "555188887777@s.whatsapp.net"},
        {"5585977776666", "558577776666@s.whatsapp.net"},
        {"5511987654321", "5511987654321@s.whatsapp.net"},
        {"5521987654321", "5521987654321@s.whatsapp.net"},
        {"5531912345678", "5531912345678@s.whatsapp.net"},
        {"553187654321", "553187654321@s.whatsapp.net"},
        {"14155550123", "14155550123@s.whatsapp.net"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const Answer a = post_json("/message/sendText/tarvo", kTarvoKey, textTo(v1(), c.number));
        ASSERT_EQ(a.status, 201) << a.body;
        EXPECT_EQ(a.json()["key"]["remoteJid"], c.jid);
        const std::string id = a.json()["key"]["id"];
        // 2.x filters on remoteJid exactly: the number as written finds nothing there.
        const json byNumber{
            {"where", {{"remoteJid", std::string(c.number) + "@s.whatsapp.net"}, {"id", id}}},
            {"page", 1},
            {"offset", 10}};
        const json found = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, byNumber).json();
        EXPECT_EQ(found.empty(), std::string(c.number) + "@s.whatsapp.net" != c.jid);
        EXPECT_EQ(statuses(id).size(), found.empty() ? 1u : 2u) << "the id alone finds it";
    }
}

// 1.8.2 with a database answers newest first; 2.x oldest first.
TEST_P(Receipts, EachLineAnswersInItsOwnOrder) {
    const std::string id = send("5531987654321");
    statuses(id);
    statuses(id);
    const json all = statuses(id);
    EXPECT_EQ(all, v1() ? json({"READ", "DELIVERY_ACK", "SERVER_ACK"})
                        : json({"SERVER_ACK", "DELIVERY_ACK", "READ"}));
}

// 2.x writes one record per receipt, repeats included, and "offset" is the page's size:
// twelve receipts leave the newest on the second page.
TEST_P(Receipts, TwelveReceiptsFillMoreThanAPageOn2x) {
    const std::string id = send();
    json given = json::array({"SERVER_ACK"});
    for (int n = 0; n < 10; ++n) given.push_back("DELIVERY_ACK");
    given.push_back("READ");
    ASSERT_EQ(
        post_json("/_sim/message-status", kGlobalKey, json{{"id", id}, {"receipts", given}}).status,
        200);
    const json first = statuses(id, 1);
    if (v1()) {
        ASSERT_EQ(first.size(), 12u) << "1.x answers them all, newest first";
        EXPECT_EQ(first[0], "READ");
        return;
    }
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.back(), "DELIVERY_ACK") << "the newest is not on the first page";
    EXPECT_EQ(statuses(id, 2), json({"DELIVERY_ACK", "READ"}));
    EXPECT_EQ(statuses(id, 3), json::array());
}

// A server that keeps no receipts answers [] for every message.
TEST_P(Receipts, AServerKeepingNoReceiptsAnswersNothing) {
    sim->stop();
    start(GetParam(), [](evolution_sim::Options& o) { o.receipts = false; });
    const std::string id = send();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(statuses(id), json::array());
}

// An answer held back by a delay fault comes late, and whole.
TEST_P(Receipts, AStatusAnswerCanComeLate) {
    const std::string id = send();
    ASSERT_EQ(post_json("/_sim/fault", kGlobalKey,
                        json{{"path", "/chat/findStatusMessage/tarvo"},
                             {"kind", "delay"},
                             {"delayMs", 1500},
                             {"times", 1}})
                  .status,
              201);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(statuses(id), json({"SERVER_ACK"}));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1400));
}

INSTANTIATE_TEST_SUITE_P(Sim, Receipts, ::testing::Values(Dialect::v1, Dialect::v2), dialect_name);

class WithoutDatabase : public SimTest {
protected:
    void SetUp() override {
        start(Dialect::v1, [](evolution_sim::Options& o) { o.message_store = false; });
    }
};

// 1.8.2 without a database keeps one record per message, overwritten at each step.
TEST_F(WithoutDatabase, OneRecordPerMessageOverwrittenAtEachStep) {
    const Answer sent =
        post_json("/message/sendText/tarvo", kTarvoKey, textTo(true, "5511987654321"));
    const std::string id = sent.json()["key"]["id"];
    for (const char* step : {"SERVER_ACK", "DELIVERY_ACK", "READ"}) {
        const json records = post_json("/chat/findStatusMessage/tarvo", kTarvoKey,
                                       json{{"where", {{"id", id}}}, {"page", 1}, {"offset", 10}})
                                 .json();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["status"], step);
    }
}

}  // namespace
}  // namespace sim_test
