// The server's line: what one question to GET "/" makes of each answer (against a fake
// server), and when the program asks at all (with the question and the clock scripted).
#include "app/dispatch/server_line.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <deque>
#include <vector>

#include "api/errors.h"
#include "app/log/log.h"
#include "fake_server.h"

namespace {

using app::LineAnswer;
using app::ServerLine;
using evolution::TApiVaVovazo;
using evolution::TVersionOption;
using evolution::testing::FakeServer;
using evolution::testing::Reply;

// Every event logged while it lives.
class LoggedEvents {
public:
    // The listener keeps `this`, so the object must stay where it was built for as long as it
    // listens.
    LoggedEvents() {
        app::setLogEventListener(
            [this](const std::string&, const app::LogEvent& event) { events.push_back(event); });
    }
    // Clearing the listener is required: an event logged later would be pushed into a destroyed
    // vector. It does not put back an earlier listener, so once a nested LoggedEvents ends, the
    // outer one hears nothing more.
    ~LoggedEvents() { app::setLogEventListener(nullptr); }
    // Returns copies in the order logged, so a test can check both how many there were and which
    // came first.
    std::vector<app::LogEvent> of(const std::string& kind) const {
        std::vector<app::LogEvent> found;
        for (const app::LogEvent& event : events) {
            if (event.kind == kind) found.push_back(event);
        }
        return found;
    }
    std::vector<app::LogEvent> events;
};

// The CA file lets the client verify the fake server's certificate; without it a test could fail
// on the connection instead of on the answer.
void aimAt(TApiVaVovazo& client, const std::string& url) {
    client.setEvolutionApiURL(url);
    client.setCAFile(FakeServer::caFile());
    client.setChaveApi("instancekey0123456789a");
}

struct AnswerCase {
    const char* what;
    Reply reply;
    bool reached;
    TVersionOption line;
    const char* version;
    const char* why;  // found in the reason; empty: the version decided
};

TEST(AskServerLine, EachAnswerGivesADefinedLine) {
    // What counts as reached is whether the server itself answered: 404 and 401 do, though they
    // give no version, while 502 and 503 come from something in front of it. A version is placed
    // by its major number, so the JSON number 2 becomes "2" and V2 with no reason, but "3.0.0" is
    // kept as the version, falls to V1 and has to explain itself.
    const AnswerCase cases[] = {
        {"2.x",
         {200, R"({"status":200,"version":"2.2.3","clientName":"x"})"},
         true,
         TVersionOption::V2,
         "2.2.3",
         ""},
        {"1.x",
         {200, R"({"status":200,"version":"1.8.2"})"},
         true,
         TVersionOption::V1,
         "1.8.2",
         ""},
        {"a line not known yet",
         {200, R"({"version":"3.0.0"})"},
         true,
         TVersionOption::V1,
         "3.0.0",
         "3.0.0"},
        {"an empty version",
         {200, R"({"version":""})"},
         true,
         TVersionOption::V1,
         "",
         "não é 1.x nem 2.x"},
        {"a number for a version", {200, R"({"version":2})"}, true, TVersionOption::V2, "2", ""},
        {"no JSON",
         {200, "<html>Evolution</html>", "text/html"},
         true,
         TVersionOption::V1,
         "",
         "a resposta do servidor a GET / não é JSON"},
        {"no version",
         {200, R"({"status":200,"message":"Welcome"})"},
         true,
         TVersionOption::V1,
         "",
         "a resposta do servidor a GET / não tem versão"},
        {"an array",
         {200, "[1,2]"},
         true,
         TVersionOption::V1,
         "",
         "a resposta do servidor a GET / não tem versão"},
        {"a version of another type",
         {200, R"({"version":{"major":2}})"},
         true,
         TVersionOption::V1,
         "",
         "a resposta do servidor a GET / não tem versão"},
        {"not found", {404, R"({"status":404})"}, true, TVersionOption::V1, "", "404"},
        {"refused key", {401, R"({"status":401})"}, true, TVersionOption::V1, "", "401"},
        {"a proxy without its server",
         {502, "bad gateway", "text/plain"},
         false,
         TVersionOption::V1,
         "",
         "502"},
        {"a proxy while the server restarts", {503, ""}, false, TVersionOption::V1, "", "503"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.reply(c.reply);
        TApiVaVovazo client;
        aimAt(client, server.baseUrl());
        const LineAnswer answer = app::askServerLine(client);
        EXPECT_EQ(answer.reached, c.reached);
        // An unreached answer settles no line, so the V1 in those rows is only a filler. Version
        // and reason are still checked.
        if (c.reached) {
            EXPECT_EQ(answer.line, c.line);
        }
        EXPECT_EQ(answer.version, c.version);
        // The empty reason needs its own comparison: find("") succeeds at position 0 of any
        // string, so the search below would accept a reason that should not be there.
        if (*c.why == '\0') {
            EXPECT_EQ(answer.why, "");
        } else {
            EXPECT_NE(answer.why.find(c.why), std::string::npos) << answer.why;
        }
        // Exactly one request means the question does not retry by itself. It is an ASSERT because
        // lastRequest() has nothing to show if none arrived.
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.lastRequest().method, "GET");
        EXPECT_EQ(server.lastRequest().target, "/");
    }
}

TEST(AskServerLine, AServerThatCannotBeReachedIsToBeAskedAgain) {
    std::string url;
    {
        // The inner block destroys the server as soon as its URL is copied, which leaves an
        // address where nothing listens.
        FakeServer gone;
        url = gone.baseUrl();
    }
    TApiVaVovazo client;
    aimAt(client, url);
    const LineAnswer answer = app::askServerLine(client);
    EXPECT_FALSE(answer.reached);
    EXPECT_FALSE(answer.why.empty());
}

TEST(AskServerLine, AServerThatNeverAnswersIsLeftWithinTheLimits) {
    FakeServer server;
    // The final `true` holds the reply back until release(). Its body is a valid 2.2.3, so a
    // client that waited for it would report the server as reached and fail the test.
    server.reply({200, R"({"version":"2.2.3"})", "application/json", true});
    TApiVaVovazo client;
    aimAt(client, server.baseUrl());
    evolution::TimeoutSettings limits;
    limits.connectMs = 1000;
    limits.requestMs = 1000;
    limits.stallSeconds = 1;
    client.setTimeouts(limits);
    QElapsedTimer clock;
    clock.start();
    const LineAnswer answer = app::askServerLine(client);
    EXPECT_FALSE(answer.reached);
    // The limit itself, plus room for a loaded machine; the hold would last the whole test.
    EXPECT_LT(clock.elapsed(), 20000);
    // Lets the held reply go before the server is destroyed at the end of the test.
    server.release();
}

// The question and the clock, scripted.
class Line : public ::testing::Test {
protected:
    // A fixed line stands for the setting; nullopt means the server has to be asked. Clock and
    // question both read the fixture through `this`, so a test moves time by changing `now` and
    // sets the replies in `answers`, and no network is used.
    ServerLine make(std::optional<TVersionOption> fixed) {
        return ServerLine(
            fixed, [this] { return now; },
            [this](TApiVaVovazo&) {
                ++asked;
                const LineAnswer next = answers.front();
                // The last answer stays in the queue and is repeated for each further question.
                // `answers` must hold at least one before anything is asked, since front() on an
                // empty deque is undefined.
                if (answers.size() > 1) answers.pop_front();
                return next;
            });
    }
    static LineAnswer placed(TVersionOption line, const char* version) {
        return {true, version, line, ""};
    }
    static LineAnswer notReached() { return {false, "", TVersionOption::V1, "connect failed"}; }
    void later(int seconds) { now += std::chrono::seconds(seconds); }

    // A tick whose exchange ends in `failure`.
    void failingTick(ServerLine& line, const std::function<void()>& failure) {
        // Also checks that around() lets the exchange's exception through: one swallowed there
        // would hide the failed send from the caller.
        EXPECT_ANY_THROW(line.around(client, failure));
    }

    ServerLine::Clock::time_point now{};
    std::deque<LineAnswer> answers;
    int asked = 0;
    TApiVaVovazo client;
    // A fixture member, so it is already listening when the test body starts, and each test begins
    // with an empty list.
    LoggedEvents log;
};

TEST_F(Line, AutoAsksOncePerRunAndSpeaksTheServersLine) {
    answers = {placed(TVersionOption::V2, "2.2.3")};
    ServerLine line = make(std::nullopt);
    // Three ticks and the prepare() after them give four chances to ask; only the first may use
    // one.
    for (int tick = 0; tick < 3; ++tick) {
        line.around(client, [] {});
        later(5);
    }
    line.prepare(client);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(client.VersionAPI(), TVersionOption::V2);
    const auto server = log.of("server");
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].value("version"), "2.2.3");
    EXPECT_EQ(server[0].value("dialect"), "V2");
    EXPECT_EQ(server[0].value("why"), std::nullopt);
    EXPECT_TRUE(log.of("note").empty());
}

TEST_F(Line, AFixedLineIsNeverAskedAndSaidOnce) {
    for (const TVersionOption fixed : {TVersionOption::V1, TVersionOption::V2}) {
        // A fresh listener for each pass, so the single "server" event counted below belongs to
        // this fixed line and not to the one before.
        LoggedEvents events;
        ServerLine line = make(fixed);
        // Reset to Unknown so that the value checked below must have been written by this
        // ServerLine, not left on the shared client by the previous pass.
        client.setVersionAPI(TVersionOption::Unknown);
        line.prepare(client);
        line.around(client, [] {});
        EXPECT_EQ(client.VersionAPI(), fixed);
        const auto server = events.of("server");
        ASSERT_EQ(server.size(), 1u);
        EXPECT_EQ(server[0].value("dialect"), fixed == TVersionOption::V2 ? "V2" : "V1");
        EXPECT_EQ(server[0].value("why"), "[Evolution] VersionAPI");
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(Line, AnUnplaceableAnswerSpeaksV1WithANote) {
    // Reached, yet with a reason: the server did answer, so the result is kept as V1 and not asked
    // for again, unlike notReached(). The note must name both the version and the VersionAPI
    // setting that can override the choice.
    answers = {{true, "3.0.0", TVersionOption::V1, "server version \"3.0.0\" is neither"}};
    ServerLine line = make(std::nullopt);
    line.prepare(client);
    line.prepare(client);
    EXPECT_EQ(asked, 1) << "an answer, even one that places nothing, is not asked again";
    EXPECT_EQ(client.VersionAPI(), TVersionOption::V1);
    const auto notes = log.of("note");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].value("text")->find("3.0.0"), std::string::npos);
    EXPECT_NE(notes[0].value("text")->find("VersionAPI"), std::string::npos);
    ASSERT_EQ(log.of("server").size(), 1u);
    EXPECT_EQ(log.of("server")[0].value("dialect"), "V1");
}

TEST_F(Line, AServerNotReachedIsAskedAgainBeforeTheNextRequest) {
    // Each of the first three prepare() calls uses up one failure, the fourth finds V2 and the
    // fifth asks nothing, hence four questions for five calls.
    answers = {notReached(), notReached(), notReached(), placed(TVersionOption::V2, "2.2.3")};
    ServerLine line = make(std::nullopt);
    for (int tick = 0; tick < 3; ++tick) {
        line.prepare(client);
        EXPECT_EQ(client.VersionAPI(), TVersionOption::V1)
            << "the shapes of the 1.x line meanwhile";
        // One second is enough for the next question: a server not reached is asked again at each
        // prepare(), with no minute to wait as after an outage.
        later(1);
    }
    line.prepare(client);
    line.prepare(client);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(client.VersionAPI(), TVersionOption::V2);
    // One line for the outage, one for the line found.
    const auto server = log.of("server");
    // Three failed questions leave one line in the log, so a long outage does not fill it.
    ASSERT_EQ(server.size(), 2u);
    EXPECT_NE(server[0].value("why")->find("servidor não alcançado"), std::string::npos);
    EXPECT_EQ(server[1].value("dialect"), "V2");
}

struct OutageCase {
    const char* what;
    std::vector<int> failingTicks;  // seconds from the start at which a tick finds no server
    int askAt;                      // seconds from the start of the next tick
    bool asksAgain;
};

TEST_F(Line, AnOutageOfAMinuteOrMoreLeadsToANewQuestion) {
    // The minute runs from the first failure, and exactly 60 s is enough. In the second row the
    // last failure is only 1 s old at 60, but the first is 60 s old, so the line is asked again.
    // In the third, 59 s falls short and the known line stays.
    const OutageCase cases[] = {
        {"one failed tick, a minute later", {0}, 60, true},
        {"failures for a minute", {0, 30, 59}, 60, true},
        {"a short outage", {0}, 59, false},
    };
    for (const OutageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all the passes, so clock, count and answers are set again; a
        // pass that asked twice has left only the V2 answer in the queue.
        now = {};
        asked = 0;
        answers = {placed(TVersionOption::V1, "1.8.2"), placed(TVersionOption::V2, "2.2.3")};
        ServerLine line = make(std::nullopt);
        line.around(client, [] {});
        const auto start = now;
        for (const int at : c.failingTicks) {
            now = start + std::chrono::seconds(at);
            // The exchange throws here, not the scripted question, so these ticks do not add to
            // `asked` by failing.
            failingTick(line,
                        [] { throw evolution::TransportError("Couldn't connect to server"); });
        }
        now = start + std::chrono::seconds(c.askAt);
        line.around(client, [] {});
        EXPECT_EQ(asked, c.asksAgain ? 2 : 1);
        EXPECT_EQ(client.VersionAPI(), c.asksAgain ? TVersionOption::V2 : TVersionOption::V1);
    }
}

TEST_F(Line, AReachedServerEndsTheOutage) {
    answers = {placed(TVersionOption::V1, "1.8.2"), placed(TVersionOption::V2, "2.2.3")};
    ServerLine line = make(std::nullopt);
    line.prepare(client);
    failingTick(line, [] { throw evolution::TransportError("timed out"); });
    later(10);
    // This success closes the outage opened ten seconds earlier. Were it still open, it would be
    // 130 s old at the next tick and lead to a second question.
    line.around(client, [] {});  // back within seconds: the same server
    later(120);
    // A 400 is the server's own answer. The exchange throws, but no outage begins, so the
    // prepare() 120 s later asks nothing.
    failingTick(line,
                [] { throw evolution::ProtocolError(400, "HTTP/1.1 400 Bad Request", "{}"); });
    later(120);
    line.prepare(client);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(client.VersionAPI(), TVersionOption::V1);
}

TEST_F(Line, AGatewayAnsweringForTheServerCountsAsAnOutage) {
    answers = {placed(TVersionOption::V1, "1.8.2"), placed(TVersionOption::V2, "2.2.3")};
    ServerLine line = make(std::nullopt);
    line.prepare(client);
    // Unlike the 400 of the previous test, a 503 starts the minute just as a failed connection
    // does, and the server that comes back may speak another line.
    failingTick(
        line, [] { throw evolution::ProtocolError(503, "HTTP/1.1 503 Service Unavailable", ""); });
    later(60);
    line.prepare(client);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(client.VersionAPI(), TVersionOption::V2);
}

}  // namespace
