// The connection as a condition: a reconnect or a restarting server is waited for (no row,
// no box, three log lines at most), a connection down for the limit ends, a state request
// refused for good ends at once.
#include "app/dispatch/connection_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/errors.h"
#include "app/log/log.h"

namespace {

using namespace std::chrono_literals;
using app::ConnectionVerdict;
using evolution::ProtocolError;
using evolution::TransportError;

// Short names so that a step in the table below fits on one line. Waiting is the only verdict
// after which a case goes on while the connection is not open; End is the last step of each case
// that has it.
constexpr ConnectionVerdict kOpen = ConnectionVerdict::Open;
constexpr ConnectionVerdict kWaiting = ConnectionVerdict::Waiting;
constexpr ConnectionVerdict kEnd = ConnectionVerdict::End;

// A failure with no HTTP answer at all, marked NotSent. It is handed over as an exception_ptr
// because the watch takes the failure as a value beside the state, so nothing is thrown in these
// tests.
std::exception_ptr refusedConnection() {
    return std::make_exception_ptr(
        TransportError("Falha de comunicação: connection refused", evolution::Delivery::NotSent));
}
// A failure where the server did answer, with `code`. The status line and the body "{}" both show
// up in the logged error: 408 is expected as "HTTP/1.1 408 X {}".
std::exception_ptr status(long code) {
    return std::make_exception_ptr(
        ProtocolError(code, "HTTP/1.1 " + std::to_string(code) + " X", "{}"));
}

// One state request: when (seconds into the case), what it found, what the watch made of it.
struct Step {
    // Counted from the start of the case, not from the step before, so 1, 2, 4 means looks one and
    // then two seconds apart.
    int atS;
    const char* state;  // the answer's state; unused when `failure` is set
    std::exception_ptr failure;
    ConnectionVerdict verdict;
};

// One run of a single watch: the steps are fed in order, and the lines and the end reason are
// compared after the last one, so they cover the whole run.
struct Case {
    const char* name;
    int limitS;
    std::vector<Step> steps;
    std::vector<std::string> lines;  // the connection lines: condition, then state or error
    // Matched as a substring, so a case fixes the seconds or the HTTP status without fixing the
    // whole sentence.
    const char* endReason;           // part of the end's reason; nullptr: it did not end
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The rules the table fixes: transport failures, 408, 429, 500, 502, 503 and 504 are waited for
// like a state other than open, while 400, 401, 403 and 404 end at once and log no connection
// line. The limit is inclusive: closed at 0 with a limit of 10 still waits at 5 and ends at 10.
// Ending by the limit logs no "ended" line. "OPEN" counts as open, so case does not matter. In the
// afresh case the second closure starts at 9, so 18 is nine seconds and waits, and 19 ends.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a reconnect of three seconds is waited for",
         600,
         {{0, "open", nullptr, kOpen},
          {1, "connecting", nullptr, kWaiting},
          {2, "connecting", nullptr, kWaiting},
          {4, "open", nullptr, kOpen},
          {5, "open", nullptr, kOpen}},
         {"started state=connecting", "ended lasted=3s"},
         nullptr},
        {"a server restart: refused, 503, connecting, open",
         600,
         {{0, "", refusedConnection(), kWaiting},
          {2, "", status(503), kWaiting},
          {4, "connecting", nullptr, kWaiting},
          {6, "OPEN", nullptr, kOpen}},
         {"started error=Falha de comunicação: connection refused", "ended lasted=6s"},
         nullptr},
        {"passing refusals: 408, 429, 500, 502, 504",
         600,
         {{0, "", status(408), kWaiting},
          {1, "", status(429), kWaiting},
          {2, "", status(500), kWaiting},
          {3, "", status(502), kWaiting},
          {4, "", status(504), kWaiting},
          {5, "open", nullptr, kOpen}},
         {"started error=HTTP/1.1 408 X {}", "ended lasted=5s"},
         nullptr},
        {"closed for the limit ends",
         10,
         {{0, "close", nullptr, kWaiting},
          {5, "close", nullptr, kWaiting},
          {10, "close", nullptr, kEnd}},
         {"started state=close"},
         "ficou desconectada por 10 s"},
        {"a limit of 0 ends at the first look",
         0,
         {{0, "connecting", nullptr, kEnd}},
         {"started state=connecting"},
         "ficou desconectada por 0 s"},
        {"a condition that ends starts the count afresh",
         10,
         {{0, "close", nullptr, kWaiting},
          {8, "open", nullptr, kOpen},
          {9, "close", nullptr, kWaiting},
          {18, "close", nullptr, kWaiting},
          {19, "close", nullptr, kEnd}},
         {"started state=close", "ended lasted=8s", "started state=close"},
         "ficou desconectada por 10 s"},
        {"a wrong key ends at once",
         600,
         {{0, "", status(401), kEnd}},
         {},
         "recusado: HTTP/1.1 401"},
        {"forbidden ends at once", 600, {{0, "", status(403), kEnd}}, {}, "recusado: HTTP/1.1 403"},
        {"no such instance ends at once",
         600,
         {{0, "open", nullptr, kOpen}, {1, "", status(404), kEnd}},
         {},
         "recusado: HTTP/1.1 404"},
        {"a bad request ends at once",
         600,
         {{0, "", status(400), kEnd}},
         {},
         "recusado: HTTP/1.1 400"},
    };
    return table;
}

class ConnectionWatchTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            if (event.kind != "connection") return;
            // The first detail present wins, state before error. The last branch dereferences
            // `lasted` unchecked, so a connection event must carry one of the three.
            const auto detail = event.value("state")   ? "state=" + *event.value("state")
                                : event.value("error") ? "error=" + *event.value("error")
                                                       : "lasted=" + *event.value("lasted");
            lines.push_back(event.value("condition").value_or("?") + " " + detail);
            EXPECT_EQ(event.value("instance"), "loja");
        });
    }
    void TearDown() override { app::setLogEventListener(nullptr); }

    // Declared before `watch` so that it is initialised first. The watch's clock reads it through
    // `this`, so a test moves time by assigning to it and never sleeps.
    std::chrono::steady_clock::time_point now{};
    app::ConnectionWatch watch{[this] { return now; }};
    std::vector<std::string> lines;
};

TEST_P(ConnectionWatchTest, FollowsTheConnection) {
    const Case& c = GetParam();
    const std::chrono::steady_clock::time_point start = now;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.atS);
        now = start + std::chrono::seconds(step.atS);
        EXPECT_EQ(watch.take("loja", step.state, step.failure, std::chrono::seconds(c.limitS)),
                  step.verdict);
        // exception_ptr equality means the same exception object, so the watch must keep the very
        // failure it was given. On a step with an answer the expected value is null: a state that
        // arrives clears the failure before it.
        EXPECT_EQ(watch.lastFailure(), step.failure);
    }
    EXPECT_EQ(lines, c.lines);
    if (c.endReason) {
        EXPECT_NE(watch.endReason().find(c.endReason), std::string::npos) << watch.endReason();
    } else {
        // A connection that came back must leave no reason behind, even after it was waited for.
        EXPECT_TRUE(watch.endReason().empty()) << watch.endReason();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionWatchTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so spaces and punctuation are dropped: "closed for the limit
                             // ends" becomes "closedforthelimitends". Two cases must still differ
                             // after that, as names have to be unique.
                             for (const char ch : std::string(info.param.name)) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

TEST(ConnectionWatch, ALongOutageIsLoggedHourlyNotEveryTick) {
    std::vector<std::string> conditions;
    app::setLogEventListener([&](const std::string&, const app::LogEvent& event) {
        if (event.kind == "connection") conditions.push_back(*event.value("condition"));
    });
    std::chrono::steady_clock::time_point now{};
    app::ConnectionWatch watch{[&] { return now; }};
    // The `<=` is needed: tick 1440 is the look at 7200 s, when the second "lasting" line falls
    // due. The first comes at tick 720, 3600 s. The limit of a day keeps all 1441 looks at
    // Waiting.
    for (int tick = 0; tick <= 2 * 720; ++tick) {  // two hours of ticks at 5 s
        EXPECT_EQ(watch.take("loja", "connecting", nullptr, 86400s), kWaiting);
        now += 5s;
    }
    EXPECT_EQ(watch.take("loja", "open", nullptr, 86400s), kOpen);
    // The listener holds references to locals of this test, and there is no fixture to remove it,
    // so it must be gone before they are.
    app::setLogEventListener(nullptr);
    EXPECT_EQ(conditions, (std::vector<std::string>{"started", "lasting", "lasting", "ended"}));
}

TEST(ConnectionWatch, SingleMessageDispatchWaitsAtMostThirtySeconds) {
    // The cap only lowers: 600 becomes 30 for a single message, but 10 stays 10 and 0 stays 0.
    // Continuous dispatch keeps its setting whatever it is.
    const struct {
        int settingS;
        bool singleMessage;
        int limitS;
    } kCases[] = {{600, false, 600}, {600, true, 30}, {10, true, 10}, {0, true, 0}, {0, false, 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(app::notConnectedLimit(c.settingS, c.singleMessage).count(), c.limitS)
            << c.settingS << (c.singleMessage ? " single" : " continuous");
    }
}

}  // namespace
