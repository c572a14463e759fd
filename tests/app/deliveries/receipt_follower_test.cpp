#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>
#include <string>
#include <vector>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "app/deliveries/receipt_rhythm.h"
#include "app/log/log.h"
#include "tables_fixture.h"

namespace {

constexpr std::int64_t kSentS = 1798790400;

// A server whose answers the test gives; a request waits for its answer, as the client's
// worker would.
struct FakeServer {
    std::vector<std::int64_t> askedAt;  // clock seconds after the send
    std::deque<app::StatusDone> waiting;
};

class Follower : public ::testing::Test {
protected:
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        app::setLogEventListener(
            [this](const std::string&, const app::LogEvent& event) { lines.push_back(event); });
        start();
    }
    void TearDown() override { app::setLogEventListener({}); }

    void start() {
        deliveries.reset();
        server = {};
        app::StatusAsk ask = [this](const std::string&, const std::string&, app::StatusDone done) {
            server.askedAt.push_back(now - kSentS);
            server.waiting.push_back(std::move(done));
        };
        deliveries = std::make_unique<app::Deliveries>(
            std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), std::move(ask),
            app::FollowSettings{4 * 3600, [this] { return now; }, {}});
    }

    void sendOne(const std::string& id = "3EB0CAFE") {
        deliveries->handled({1, "11987654321", "5511987654321", "Olá", "", id, "", kSentS, false});
    }

    // The dispatcher's moment between rows at `afterS` seconds after the send.
    void betweenRowsAt(std::int64_t afterS) {
        now = kSentS + afterS;
        deliveries->betweenRows();
    }

    void answer(const std::string& status, const std::string& error = {}) {
        ASSERT_FALSE(server.waiting.empty()) << "no request is waiting";
        app::StatusDone done = std::move(server.waiting.front());
        server.waiting.pop_front();
        done({status, error});
    }

    nlohmann::json recordRow() {
        return fixture::dump(dir.filePath(app::kDeliveryRecordFile)).at(0);
    }

    int linesOf(const std::string& kind) const {
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const app::LogEvent& e) { return e.kind == kind; }));
    }

    QTemporaryDir dir;
    store::Environment env;
    std::int64_t now = kSentS;
    FakeServer server;
    std::unique_ptr<app::Deliveries> deliveries;
    std::vector<app::LogEvent> lines;
};

// The receipts of one message as the phone sends them: each step forward lands in the
// record and the log; an answer that lags behind changes nothing; READ ends the following.
TEST_F(Follower, ReceiptsMoveTheRecordForwardOnlyAndEndAtRead) {
    sendOne();
    betweenRowsAt(59);
    EXPECT_TRUE(server.askedAt.empty()) << "the first look comes a minute after the send";
    betweenRowsAt(60);
    betweenRowsAt(61);
    ASSERT_EQ(server.askedAt.size(), 1u) << "one request at a time";
    answer("DELIVERY_ACK");
    EXPECT_EQ(recordRow()["STATUS"], "DELIVERY_ACK");
    EXPECT_EQ(recordRow()["SITUACAO"], "entregue");
    EXPECT_EQ(recordRow()["ALTERADO"], app::recordTime(kSentS + 61));

    betweenRowsAt(180);
    answer("SERVER_ACK");  // a lagging answer
    EXPECT_EQ(recordRow()["STATUS"], "DELIVERY_ACK");
    betweenRowsAt(600);
    answer("READ");
    EXPECT_EQ(recordRow()["STATUS"], "READ");
    EXPECT_EQ(recordRow()["SITUACAO"], "lida");
    EXPECT_EQ(recordRow()["CONSULTAS"], 3);
    EXPECT_EQ(linesOf("receipt"), 2) << "one line per change";
    betweenRowsAt(app::ReceiptRhythm{}.followForS());
    EXPECT_EQ(server.askedAt.size(), 3u) << "nothing is asked after READ";
    EXPECT_EQ(deliveries->follower().followed(), 0u);
}

// A message the phone never confirms: "não entregue" at four hours, said once, while its
// looks go on until three days, within the bound of ten requests.
TEST_F(Follower, AMessageNeverConfirmedIsNotDeliveredOnceAndAskedAtMostTenTimes) {
    sendOne();
    for (std::int64_t s = 0; s <= app::ReceiptRhythm{}.followForS() + 3600; s += 30) {
        betweenRowsAt(s);
        if (!server.waiting.empty()) answer(s < 3600 ? "SERVER_ACK" : "");  // "[]": no error
    }
    EXPECT_EQ(server.askedAt.size(), std::size(app::kLookAfterS));
    EXPECT_LE(server.askedAt.size(), 10u);
    EXPECT_EQ(server.askedAt.front(), 60);
    EXPECT_EQ(linesOf("undelivered"), 1);
    EXPECT_EQ(recordRow()["SITUACAO"], app::kNotDeliveredWords);
    EXPECT_EQ(recordRow()["STATUS"], "SERVER_ACK");
    EXPECT_EQ(linesOf("receipt"), 0) << "an empty answer is no error and no change";
}

// Late, then delivered after all: the desk reads it, not the old "não entregue".
TEST_F(Follower, ALateMessageThatArrivesAfterAllSaysSo) {
    sendOne();
    betweenRowsAt(60);
    answer("SERVER_ACK");
    betweenRowsAt(4 * 3600);
    answer("DELIVERY_ACK");
    EXPECT_EQ(linesOf("undelivered"), 1);
    EXPECT_EQ(recordRow()["SITUACAO"], "entregue");
}

// A server that fails the request (500, an unreadable body): said once, the looks go on.
TEST_F(Follower, AFailingStatusRequestIsSaidOnceAndTheFollowGoesOn) {
    sendOne();
    betweenRowsAt(60);
    answer("", "HTTP/1.1 500 Internal Server Error");
    betweenRowsAt(180);
    answer("", "the answer is not JSON");
    betweenRowsAt(600);
    answer("DELIVERY_ACK");
    int failures = 0;
    for (const app::LogEvent& e : lines) failures += e.value("error").has_value() ? 1 : 0;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(recordRow()["STATUS"], "DELIVERY_ACK");
}

// A request whose answer never arrives does not end the following: it counts as failed after
// ten minutes and the message is asked about again.
TEST_F(Follower, AnAnswerThatNeverComesDoesNotEndTheFollowing) {
    sendOne();
    betweenRowsAt(60);
    server.waiting.clear();  // lost
    betweenRowsAt(600);
    EXPECT_EQ(server.askedAt.size(), 1u) << "still waiting for it";
    betweenRowsAt(661);
    ASSERT_EQ(server.askedAt.size(), 2u);
    answer("DELIVERY_ACK");
    EXPECT_EQ(recordRow()["STATUS"], "DELIVERY_ACK");
}

// A program started again finds the messages still followed in the record, with their looks.
TEST_F(Follower, ARestartGoesOnFromTheRecord) {
    sendOne("3EB01");
    sendOne("3EB02");
    betweenRowsAt(60);
    answer("READ");
    start();
    betweenRowsAt(170);
    EXPECT_EQ(server.askedAt.size(), 1u) << "the second message's first look was due at 60 s";
    betweenRowsAt(179);
    answer("DELIVERY_ACK");
    betweenRowsAt(180);
    answer("");
    betweenRowsAt(599);
    EXPECT_EQ(server.askedAt.size(), 2u)
        << "its looks keep to the send's rhythm: 180 s, then 600 s";
    const nlohmann::json rows = fixture::dump(dir.filePath(app::kDeliveryRecordFile));
    EXPECT_EQ(rows[1]["STATUS"], "DELIVERY_ACK");
}

}  // namespace
