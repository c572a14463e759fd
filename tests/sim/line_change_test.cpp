// The line a running simulator speaks, changed in place as a server upgraded (or rolled
// back) under its clients: what it answers from then on, and what it keeps.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution_sim::Dialect;
using nlohmann::json;

// Starts the simulator on the 1.x line, switches its dialect while it runs, through the control
// route or by a direct call, and checks which text body it then accepts. The two bodies here carry
// the same message in the two shapes, so a refusal comes from the shape alone. Sends use the
// instance's key, the switch the global key.
const json kTextV1 = json::parse(
    R"({"number":"5511987654321","textMessage":{"text":"oi"},"options":{"delay":1200}})");
const json kTextV2 = json::parse(R"({"number":"5511987654321","text":"oi","delay":1200})");

class LineChange : public SimTest {
protected:
    void SetUp() override { start(Dialect::v1); }

    Answer sendText(const json& body) const {
        return post_json("/message/sendText/tarvo", kTarvoKey, body);
    }
    Answer switchTo(const char* line) const {
        return post_json("/_sim/dialect", kGlobalKey, json{{"dialect", line}});
    }
};

TEST_F(LineChange, TheControlRouteChangesTheVersionAndTheShapesItTakesAndKeepsTheWorld) {
    ASSERT_EQ(sendText(kTextV1).status, 201);
    EXPECT_EQ(get("/", "").json()["version"], "1.8.2");

    ASSERT_EQ(switchTo("v2").status, 200);
    EXPECT_EQ(get("/", "").json()["version"], "2.2.3");
    // The body accepted before the switch goes out again unchanged, so the 400 can only come from
    // the new line.
    const Answer refused = sendText(kTextV1);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["response"]["message"],
              json::parse(R"([["instance requires property \"text\""]])"));
    EXPECT_EQ(sendText(kTextV2).status, 201) << "the instance and its key are kept";
    // Two sends succeeded, one on each line; the refused one between them must not be stored, so
    // the total is 2.
    const Answer stored =
        post_json("/chat/findMessages/tarvo", kTarvoKey, json{{"where", json::object()}});
    EXPECT_EQ(stored.json()["messages"]["total"], 2) << "the messages sent before are kept";

    ASSERT_EQ(switchTo("v1").status, 200);
    EXPECT_EQ(sendText(kTextV2).json()["response"]["message"],
              json::parse(R"([["instance requires property \"textMessage\""]])"));
    EXPECT_EQ(sendText(kTextV1).status, 201);
}

TEST_F(LineChange, TheRouteNeedsTheGlobalKeyAndALine) {
    // The instance's own key is not enough for this route; the next two calls have the right key
    // but an unknown line, then no line.
    EXPECT_EQ(post_json("/_sim/dialect", kTarvoKey, json{{"dialect", "v2"}}).status, 401);
    EXPECT_EQ(switchTo("v3").status, 400);
    EXPECT_EQ(post_json("/_sim/dialect", kGlobalKey, json::object()).status, 400);
    EXPECT_EQ(get("/", "").json()["version"], "1.8.2") << "nothing changed";
}

TEST_F(LineChange, TheInProcessCallDoesTheSame) {
    sim->set_dialect(Dialect::v2);
    EXPECT_EQ(get("/", "").json()["version"], "2.2.3");
    EXPECT_EQ(sendText(kTextV2).status, 201);
}

}  // namespace
}  // namespace sim_test
