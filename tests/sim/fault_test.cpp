// Every fault kind, observed from a real HTTPS client.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution_sim::Dialect;
using nlohmann::json;

// Uses the 1.x nesting of the text, which suits the 1.x server that SetUp starts.
const json kText = json::parse(
    R"({"number":"5511987654321","textMessage":{"text":"oi"},"options":{"delay":1200}})");

// Each test plants faults through the simulator's control route and then watches an ordinary route
// misbehave. Planting takes the global key, while the sends use tarvo's own.
class Faults : public SimTest {
protected:
    void SetUp() override { start(Dialect::v1); }

    Answer send_text() const { return post_json("/message/sendText/tarvo", kTarvoKey, kText); }
    // Takes one fault object or an array of them. A failed ASSERT returns from this helper only,
    // and the calling test carries on.
    void add(const json& fault) const {
        const Answer a = post_json("/_sim/fault", kGlobalKey, fault);
        ASSERT_EQ(a.status, 201) << a.body;
    }
};

TEST_F(Faults, StatusAnswersTheGivenStatusAndBody) {
    add({{"path", "/message/sendText/tarvo"},
         {"kind", "status"},
         {"status", 502},
         {"body", "gateway down"},
         {"contentType", "text/plain"}});
    const Answer a = send_text();
    EXPECT_EQ(a.status, 502);
    EXPECT_EQ(a.body, "gateway down");
    EXPECT_EQ(a.content_type, "text/plain");
}

TEST_F(Faults, StatusWithoutBodyAnswersTheServersErrorBody) {
    add({{"path", "/instance/connectionState/tarvo"}, {"kind", "status"}, {"status", 500}});
    const Answer a = get("/instance/connectionState/tarvo", kTarvoKey);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.json()["error"], "Internal Server Error");
}

TEST_F(Faults, NotJsonAnswersTheSuccessStatusWithHtml) {
    add({{"path", "/message/sendText/tarvo"}, {"kind", "notjson"}});
    const Answer a = send_text();
    // 201 is what a normal send answers, so the status gives no hint and only the body shows the
    // fault.
    EXPECT_EQ(a.status, 201);
    EXPECT_EQ(a.body, "<html>not json</html>");
    EXPECT_TRUE(a.json().is_discarded());
}

// The fault answers an empty value of the opposite type: a route that normally gives an object
// gives [], and one that normally gives an array gives {}.
TEST_F(Faults, WrongTypeAnswersTheOtherJsonType) {
    add({{"path", "/message/sendText/tarvo"}, {"kind", "wrongtype"}});
    add({{"path", "/chat/findStatusMessage/tarvo"}, {"kind", "wrongtype"}});
    const Answer object_expected = send_text();
    EXPECT_EQ(object_expected.status, 201);
    EXPECT_EQ(object_expected.json(), json::array());
    const Answer array_expected =
        post_json("/chat/findStatusMessage/tarvo", kTarvoKey, json{{"where", json::object()}});
    EXPECT_EQ(array_expected.status, 200);
    EXPECT_EQ(array_expected.json(), json::object());
}

TEST_F(Faults, DelayWaitsThenAnswersNormally) {
    add({{"path", "/instance/connectionState/tarvo"}, {"kind", "delay"}, {"delayMs", 400}});
    const auto before = std::chrono::steady_clock::now();
    const Answer a = get("/instance/connectionState/tarvo", kTarvoKey);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json()["instance"]["state"], "open");
    // Ten milliseconds below the requested 400, so that slight timer rounding does not fail the
    // test.
    EXPECT_GE(waited, std::chrono::milliseconds(390));
}

TEST_F(Faults, DelayLongerThanTheClientsPatienceTimesOut) {
    add({{"path", "/instance/connectionState/tarvo"}, {"kind", "delay"}, {"delayMs", 5000}});
    Call c{"GET", "/instance/connectionState/tarvo", kTarvoKey, "", true};
    // Far below the 5000 ms delay. With the default of 20000 ms the client would simply outwait
    // the fault.
    c.timeout_ms = 300;
    EXPECT_EQ(send(c).code, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(Faults, CloseCutsTheAnswerShort) {
    add({{"path", "/message/sendText/tarvo"}, {"kind", "close"}});
    const Answer a = send_text();
    // Both codes mean a broken transfer: libcurl reports a partial file when fewer bytes than
    // announced arrive, and a receive error when reading from the connection fails.
    EXPECT_TRUE(a.code == CURLE_PARTIAL_FILE || a.code == CURLE_RECV_ERROR) << a.code;
    EXPECT_EQ(a.status, 201);  // the headers arrived
    EXPECT_FALSE(a.body.empty());
    EXPECT_TRUE(a.json().is_discarded());
}

// "handled": the server acts on the request (the message is stored), and only then is its
// answer held back or cut: a send whose outcome the client cannot know.
TEST_F(Faults, AHandledRequestIsActedOnBeforeItsAnswerIsHeldOrCut) {
    // An empty "where" filters nothing out, so the size of the answer is the number of messages
    // stored so far.
    const json query{{"where", json::object()}};
    const struct {
        const char* what;
        json fault;
    } kCases[] = {
        {"held past the client's patience",
         {{"path", "/message/sendText/tarvo"},
          {"kind", "delay"},
          {"delayMs", 3000},
          {"handled", true},
          {"times", 1}}},
        {"cut",
         {{"path", "/message/sendText/tarvo"}, {"kind", "close"}, {"handled", true}, {"times", 1}}},
    };
    size_t stored = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        add(c.fault);
        Call call{"POST", "/message/sendText/tarvo", kTarvoKey, kText.dump(), true};
        // Shorter than the 3000 ms hold, so the client gives up first. The cut answer fails
        // without reaching this limit.
        call.timeout_ms = 500;
        EXPECT_NE(send(call).code, CURLE_OK);
        ++stored;
        // Asked straight after the failure: the count must be 1 after the held answer and 2 after
        // the cut one, although neither send succeeded for the client.
        EXPECT_EQ(post_json("/chat/findMessages/tarvo", kTarvoKey, query).json().size(), stored);
    }
    // The same cut without "handled". The count has to stay at 2.
    add({{"path", "/message/sendText/tarvo"}, {"kind", "close"}, {"times", 1}});
    send_text();
    EXPECT_EQ(post_json("/chat/findMessages/tarvo", kTarvoKey, query).json().size(), stored)
        << "without \"handled\" the request is never acted on";
}

TEST_F(Faults, AnOutageRefusesConnectionsThenTheServerIsBackOnItsPort) {
    const Answer asked = post_json("/_sim/outage", kGlobalKey, json{{"seconds", 2}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    // Zero seconds is refused.
    EXPECT_EQ(post_json("/_sim/outage", kGlobalKey, json{{"seconds", 0}}).status, 400);
    // One deadline covers both loops, the wait for the outage to begin and the wait for it to end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CURLcode code = CURLE_OK;
    // The outage need not have begun when its request is answered, so early calls may still
    // succeed. Polling goes on without a pause until a connection is refused, so that the
    // two-second window is not missed.
    while (code != CURLE_COULDNT_CONNECT && std::chrono::steady_clock::now() < until) {
        code = send(Call{"GET", "/", "", "", true}).code;
    }
    EXPECT_EQ(code, CURLE_COULDNT_CONNECT);
    // Any failure is retried here, since only a complete answer proves that the server is back.
    while (code != CURLE_OK && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        code = send(Call{"GET", "/", "", "", true}).code;
    }
    EXPECT_EQ(code, CURLE_OK) << "back after the outage";
    EXPECT_EQ(send_text().status, 201);
}

TEST_F(Faults, HugeAnswersThatManyBytesOfJson) {
    add({{"path", "/"}, {"kind", "huge"}, {"sizeBytes", 1000}});
    const Answer small = get("/", "");
    // The size counts the whole body, wrapper included: 9 characters before the filler and 2 after
    // it leave 989 of the 1000 for the filler.
    EXPECT_EQ(small.body.size(), 1000u);
    EXPECT_TRUE(small.json().is_object());

    add({{"path", "/instance/connectionState/tarvo"}, {"kind", "huge"}});
    const Answer big = get("/instance/connectionState/tarvo", kTarvoKey);
    EXPECT_EQ(big.code, CURLE_OK);
    // The size when sizeBytes is left out, 30 * 1024 * 1024. The ASSERT protects the position
    // arithmetic below.
    ASSERT_EQ(big.body.size(), 31457280u);
    // The same shape as the small answer above, which parsed; parsing 30 MiB again would only
    // slow the sanitizer run down.
    EXPECT_TRUE(big.body.starts_with(R"({"data":")") && big.body.ends_with(R"("})"));
    // The filler starts at index 9, just after {"data":" and the first character that is not an x
    // must be the closing quote, two from the end. That proves the middle is filled without a gap.
    EXPECT_EQ(big.body.find_first_not_of('x', 9), big.body.size() - 2);
}

TEST_F(Faults, TimesLimitsHowOftenAFaultFires) {
    add({{"path", "/message/sendText/tarvo"}, {"kind", "status"}, {"status", 503}, {"times", 2}});
    EXPECT_EQ(send_text().status, 503);
    EXPECT_EQ(send_text().status, 503);
    // The third send gets the normal answer because both firings are used up.
    EXPECT_EQ(send_text().status, 201);
}

TEST_F(Faults, FirstMatchingFaultFiresThenTheNext) {
    // Order in the array is order of matching. The wildcard comes first and takes the first send;
    // once its single firing is spent, the exact path below it gets its turn.
    add(json::array({{{"path", "/message/*"}, {"kind", "status"}, {"status", 500}, {"times", 1}},
                     {{"path", "/message/sendText/tarvo"}, {"kind", "notjson"}}}));
    EXPECT_EQ(send_text().status, 500);
    EXPECT_EQ(send_text().body, "<html>not json</html>");
}

TEST_F(Faults, PathAndMethodDecideWhereAFaultApplies) {
    add({{"path", "/instance/*"}, {"method", "DELETE"}, {"kind", "status"}, {"status", 418}});
    add({{"path", "/chat/findContacts/tarvo"}, {"kind", "status"}, {"status", 409}});
    EXPECT_EQ(get("/instance/connectionState/tarvo", kTarvoKey).status, 200);  // GET: not matched
    EXPECT_EQ(send(Call{"DELETE", "/instance/logout/tarvo", kGlobalKey, "", true}).status, 418);
    // Without a star the path must match in full, so tarvoX escapes the 409 fault and gets the
    // server's own answer for an unknown instance.
    EXPECT_EQ(post_json("/chat/findContacts/tarvoX", kTarvoKey, json::object()).status, 404);
    EXPECT_EQ(post_json("/chat/findContacts/tarvo", kTarvoKey, json::object()).status, 409);
}

TEST_F(Faults, ClearingRemovesEveryFault) {
    add({{"path", "/*"}, {"kind", "status"}, {"status", 500}});
    EXPECT_EQ(send_text().status, 500);
    EXPECT_EQ(send(Call{"DELETE", "/_sim/fault", kGlobalKey, "", true}).status, 200);
    EXPECT_EQ(send_text().status, 201);
}

TEST_F(Faults, BadFaultsAreRefused) {
    // Each entry breaks one rule: an unknown kind, no path, a status below the valid range, a
    // delay that is not a number, zero firings, and a line break inside a header value.
    const json bad[] = {
        {{"path", "/x"}, {"kind", "explode"}},
        {{"kind", "status"}},
        {{"path", "/x"}, {"kind", "status"}, {"status", 99}},
        {{"path", "/x"}, {"kind", "delay"}, {"delayMs", "soon"}},
        {{"path", "/x"}, {"kind", "status"}, {"times", 0}},
        {{"path", "/x"}, {"kind", "status"}, {"contentType", "text/plain\r\nX-Evil: 1"}},
    };
    for (const json& fault : bad) {
        SCOPED_TRACE(fault.dump());
        EXPECT_EQ(post_json("/_sim/fault", kGlobalKey, fault).status, 400);
    }
    EXPECT_EQ(send_text().status, 201);  // nothing was added
}

TEST_F(Faults, FaultsGivenAtStartFire) {
    // Drops the server that SetUp started, which had no faults, before a new one is started with
    // its own options.
    sim.reset();
    start(Dialect::v2, [](evolution_sim::Options& o) {
        o.faults = json::array({{{"path", "/"}, {"kind", "status"}, {"status", 401}}});
    });
    const Answer a = get("/", "");
    // The version route needs no key, so this 401 can only come from the fault. With no body
    // given, the answer carries the server's usual error text.
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.json()["response"]["message"], "Unauthorized");
}

}  // namespace
}  // namespace sim_test
