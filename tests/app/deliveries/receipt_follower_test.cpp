#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/deliveries/day_counts.h"
#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "app/deliveries/receipt_rhythm.h"
#include "app/deliveries/record_reader.h"
#include "app/log/log.h"
#include "handled_row.h"
#include "tables_fixture.h"

namespace {

constexpr std::int64_t kSentS = 1798790400;

// A server whose answers the test gives; a poll waits for its answer, as the poll thread
// would.
struct FakeServer {
    std::vector<std::int64_t> askedAt;  // clock seconds after the send
    std::deque<std::string> waiting;    // message ids asked about, not answered yet
    std::optional<std::pair<std::string, app::StatusAnswer>> answer;
};

class ManualPoller : public app::ReceiptPoller {
public:
    ManualPoller(FakeServer& server, const std::int64_t& now) : server_(server), now_(now) {}
    bool start(const std::string& messageId, app::StatusPoll) override {
        if (!server_.waiting.empty() || server_.answer) return false;
        server_.askedAt.push_back(now_ - kSentS);
        server_.waiting.push_back(messageId);
        return true;
    }
    std::optional<std::pair<std::string, app::StatusAnswer>> take() override {
        return std::exchange(server_.answer, std::nullopt);
    }
    bool waitForAnswer(std::chrono::milliseconds) override { return server_.answer.has_value(); }

private:
    FakeServer& server_;
    const std::int64_t& now_;
};

// Polls only for the instance the run has the key of.
app::StatusPolls pollsFor(const std::string& known) {
    return [known](const std::string& instance) -> app::StatusPoll {
        if (instance != known) return {};
        return [](const std::string&) { return app::StatusAnswer{}; };
    };
}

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
        deliveries = std::make_unique<app::Deliveries>(
            std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), pollsFor("loja"),
            app::FollowSettings{4 * 3600, [this] { return now; }, {}}, 90,
            std::make_unique<ManualPoller>(server, now));
    }

    void sendOne(const std::string& id = "3EB0CAFE", const std::string& instance = "loja") {
        deliveries->handled(fixture::handledRow(1, id, kSentS, instance));
    }

    // The dispatcher's moment between rows at `afterS` seconds after the send.
    void betweenRowsAt(std::int64_t afterS) {
        now = kSentS + afterS;
        deliveries->betweenRows();
    }

    // The poll's answer comes; the next moment between rows (at the same time) writes it.
    void answer(const std::string& status, const std::string& error = {}) {
        ASSERT_FALSE(server.waiting.empty()) << "no poll is waiting";
        server.answer = std::make_pair(server.waiting.front(), app::StatusAnswer{status, error});
        server.waiting.pop_front();
        deliveries->betweenRows();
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
    EXPECT_EQ(linesOf("receipt"), 1)
        << "SERVER_ACK once; an empty answer is no error and no change";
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

// A server that answers no receipt for any message (one that keeps none): said once, in
// words, and its messages stay "enviada", never "não entregue".
TEST_F(Follower, AServerThatKeepsNoReceiptsNeverMakesARowNotDelivered) {
    sendOne("3EB01");
    sendOne("3EB02");
    for (std::int64_t s = 0; s <= app::ReceiptRhythm{}.followForS() + 3600; s += 30) {
        betweenRowsAt(s);
        while (!server.waiting.empty()) answer("");
    }
    EXPECT_EQ(linesOf("undelivered"), 0);
    EXPECT_EQ(linesOf("receipts"), 1) << "said once";
    EXPECT_TRUE(deliveries->noReceipts());
    const nlohmann::json rows = fixture::dump(dir.filePath(app::kDeliveryRecordFile));
    for (const nlohmann::json& row : rows) {
        EXPECT_EQ(row["SITUACAO"], "enviada");
        EXPECT_EQ(row["STATUS"], "PENDING");
    }
}

// An ERROR receipt stays "erro na entrega" with the server's word, past the time at which a
// message merely unconfirmed is "não entregue".
TEST_F(Follower, AnErrorStaysAnError) {
    sendOne();
    betweenRowsAt(60);
    answer("ERROR");
    for (std::int64_t s = 180; s <= 5 * 3600; s += 600) {
        betweenRowsAt(s);
        while (!server.waiting.empty()) answer("ERROR");
    }
    EXPECT_EQ(recordRow()["STATUS"], "ERROR");
    EXPECT_EQ(recordRow()["SITUACAO"], "erro na entrega");
    EXPECT_EQ(linesOf("undelivered"), 0);
}

// A row sent by an instance this run has no key for is neither asked about nor judged.
TEST_F(Follower, ARowOfAnotherInstanceIsNotJudged) {
    sendOne("3EB0TARVO", "tarvo");
    for (std::int64_t s = 0; s <= 5 * 3600; s += 600) betweenRowsAt(s);
    EXPECT_TRUE(server.askedAt.empty());
    EXPECT_EQ(linesOf("undelivered"), 0);
    EXPECT_EQ(recordRow()["SITUACAO"], "enviada");
    EXPECT_EQ(recordRow()["CONSULTAS"], 0);
}

// The record keeps when each step came; today's counts come from it, the same after a
// restart, and yesterday's receipts are not today's.
TEST_F(Follower, TheRecordKeepsWhenEachStepCame) {
    sendOne();
    betweenRowsAt(60);
    answer("DELIVERY_ACK");
    betweenRowsAt(180);
    answer("READ");
    EXPECT_EQ(recordRow()["ENTREGUE"], app::recordTime(kSentS + 60));
    EXPECT_EQ(recordRow()["LIDA"], app::recordTime(kSentS + 180));
    const auto rows = app::RecordReader(dir.path().toStdString(), "CP850").read().rows;
    const std::string day = app::recordTime(kSentS).substr(0, 10);
    const app::DayCounts today = app::countsOf(rows, day);
    EXPECT_EQ(today.sent, 1);
    EXPECT_EQ(today.delivered, 1);
    EXPECT_EQ(today.read, 1);
    const app::DayCounts tomorrow =
        app::countsOf(rows, app::recordTime(kSentS + 86400).substr(0, 10));
    EXPECT_FALSE(tomorrow.any());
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

namespace {

// The program's own poller: a poll that takes long holds no moment between rows, and its
// answer is written at the first moment after it came, by the record's writer.
TEST(Poller, ASlowPollHoldsNoMomentBetweenRows) {
    QTemporaryDir dir;
    store::Environment env;
    env.registerAlias("SisRaiz", dir.path().toStdString());
    std::int64_t now = kSentS;
    std::atomic<int> polls{0};
    const app::StatusPolls slow = [&](const std::string&) -> app::StatusPoll {
        return [&](const std::string&) {
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return app::StatusAnswer{"READ", {}};
        };
    };
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), slow,
                               app::FollowSettings{4 * 3600, [&] { return now; }, {}});
    deliveries.handled(fixture::handledRow(1, "3EB0SLOW", kSentS));
    // Read as the window reads it (no other process: the test also runs under TSan).
    const auto statusOf = [&] {
        return app::RecordReader(dir.path().toStdString(), "CP850").read().rows.at(0).status;
    };
    now = kSentS + 60;
    const auto start = std::chrono::steady_clock::now();
    for (int moment = 0; moment < 5; ++moment) deliveries.betweenRows();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "no moment waits for the poll";
    EXPECT_EQ(statusOf(), "PENDING");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (statusOf() != "READ" && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        deliveries.betweenRows();
    }
    EXPECT_EQ(statusOf(), "READ");
    EXPECT_EQ(polls.load(), 1) << "one poll at a time";
}

}  // namespace
