// Instance lifecycle in both dialects: creation answers, pairing code, logout, delete,
// restart, the instance list, and state changes through the control route.
#include <gtest/gtest.h>

#include <regex>

#include "png_check.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution_sim::Dialect;
using nlohmann::json;

// A full creation body that both dialects accept. Tests that need a missing member erase it from
// the result.
json create_body(const std::string& name, const std::string& token) {
    return json{{"instanceName", name}, {"token", token},       {"integration", "WHATSAPP-BAILEYS"},
                {"qrcode", true},       {"reject_call", false}, {"groupsIgnore", true}};
}

// The token sent at creation becomes the instance's own key. The answer reports it, and the last
// request signs in with it.
TEST_P(BothDialects, CreateAnswersInTheDialectsShape) {
    const Answer a = post_json("/instance/create", kGlobalKey, create_body("nova", "NOVA-KEY"));
    ASSERT_EQ(a.status, 201) << a.body;
    const json body = a.json();
    EXPECT_EQ(body["instance"]["instanceName"], "nova");
    EXPECT_FALSE(body["instance"]["instanceId"].get<std::string>().empty());
    if (v1()) {
        EXPECT_EQ(body["instance"]["status"], "created");
        // 1.x wraps the key in an object, while 2.x answers the bare string, so a client has to
        // read "hash" by dialect.
        EXPECT_EQ(body["hash"], json({{"apikey", "NOVA-KEY"}}));
    } else {
        EXPECT_EQ(body["hash"], "NOVA-KEY");
    }
    EXPECT_TRUE(body["qrcode"]["base64"].get<std::string>().starts_with("data:image/png;base64,"));
    // A new instance is already waiting to be paired, so its state is "connecting" before anyone
    // asks for a code.
    EXPECT_EQ(get("/instance/connectionState/nova", "NOVA-KEY").json()["instance"]["state"],
              "connecting");
}

TEST_P(BothDialects, CreateWithoutTokenMakesAnUpperCaseUuid) {
    // The first round sends an empty token. In the second, "-" only marks that the member is taken
    // out altogether. It also ends up in the name, so the rounds create "sem-token" and
    // "sem-token-" and the second is not refused as a name in use.
    for (const std::string token : {"", "-"}) {
        SCOPED_TRACE("token \"" + token + "\"");
        json body = create_body("sem-token" + token, token);
        if (token == "-") body.erase("token");
        const json answer = post_json("/instance/create", kGlobalKey, body).json();
        const std::string key = v1() ? answer["hash"]["apikey"] : answer["hash"];
        // Upper-case hex in the layout of a random UUID: the third group starts with the version
        // digit 4, the fourth with a variant digit from 8 to B. Lower-case letters fail the match.
        EXPECT_TRUE(std::regex_match(
            key, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << key;
    }
}

TEST_P(BothDialects, CreateRefusesANameInUse) {
    // The test creates nothing itself: "tarvo" is there once the simulator has started. The whole
    // body is compared, so an extra or missing member fails too.
    const Answer a = post_json("/instance/create", kGlobalKey, create_body("tarvo", ""));
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.json(), json::parse(R"({"status":403,"error":"Forbidden","response":)"
                                    R"({"message":["This name \"tarvo\" is already in use."]}})"));
}

TEST_P(BothDialects, CreateChecksTheMembersEachLineRequires) {
    // The name is present, so "integration" is the only member that can be missed: 1.x does
    // without it, 2.x does not.
    json no_integration = create_body("sem-integracao", "");
    no_integration.erase("integration");
    const Answer a = post_json("/instance/create", kGlobalKey, no_integration);
    if (v1()) {
        EXPECT_EQ(a.status, 201);
    } else {
        EXPECT_EQ(a.status, 400);
        // Validator messages come as a list inside a list, hence the double brackets here and the
        // [0][0] below.
        EXPECT_EQ(a.json()["response"]["message"],
                  json::parse(R"([["instance requires property \"integration\""]])"));
    }
    // This body lacks the integration as well. Both dialects must still name "instanceName" first.
    const Answer no_name = post_json("/instance/create", kGlobalKey, json{{"token", "x"}});
    EXPECT_EQ(no_name.status, 400);
    EXPECT_EQ(no_name.json()["response"]["message"][0][0],
              "instance requires property \"instanceName\"");
}

// One dialect and HTTP method, with the status that the pair must give.
struct RestartCase {
    Dialect dialect;
    const char* method;
    long status;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << (c.dialect == Dialect::v1 ? "v1 " : "v2 ") << c.method;
}

// The dialect is part of each case here, so the test body starts the simulator itself instead of
// running under BothDialects.
class Restart : public SimTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(Restart, UsesTheDialectsMethod) {
    start(GetParam().dialect);
    const Answer a = send(Call{GetParam().method, "/instance/restart/tarvo", kGlobalKey, "", true});
    EXPECT_EQ(a.status, GetParam().status) << a.body;
    if (a.status == 200) {
        EXPECT_EQ(a.json()["status"], "SUCCESS");
    } else {
        // The refusal must be the one for an unrouted method, such as "Cannot POST". A 404 that
        // only said the instance is unknown would not pass.
        EXPECT_NE(a.body.find("Cannot " + std::string(GetParam().method)), std::string::npos);
    }
}

// Each method is tried on both dialects: PUT works on 1.x and POST on 2.x, and swapping them gives
// 404.
INSTANTIATE_TEST_SUITE_P(
    Sim, Restart,
    ::testing::Values(RestartCase{Dialect::v1, "PUT", 200}, RestartCase{Dialect::v1, "POST", 404},
                      RestartCase{Dialect::v2, "POST", 200}, RestartCase{Dialect::v2, "PUT", 404}),
    [](const auto& info) {
        // Gives names such as "v1_PUT". GoogleTest wants them unique and made of letters, digits
        // and underscores, so PrintTo's text with its space would not do.
        return std::string(info.param.dialect == Dialect::v1 ? "v1_" : "v2_") + info.param.method;
    });

TEST_P(BothDialects, ConnectGivesARealPngUntilPaired) {
    // The instance starts out open, and an open one gets no code, so it is closed first.
    ASSERT_EQ(post_json("/_sim/state/tarvo", kGlobalKey, json{{"state", "close"}}).status, 200);
    // The count goes up with each code handed out: the first request answers 1, the second 2.
    for (int count = 1; count <= 2; ++count) {
        const json qr = get("/instance/connect/tarvo", kTarvoKey).json();
        const std::string url = qr.value("base64", "");
        // This has to stop the test on failure, because substr(22) below throws when the text is
        // shorter than 22 characters.
        ASSERT_TRUE(url.starts_with("data:image/png;base64,")) << qr.dump();
        // The prefix "data:image/png;base64," is 22 characters long, so the base64 text starts at
        // index 22.
        const PngInfo png = inspect_png(base64_decode(url.substr(22)));
        EXPECT_TRUE(png.valid) << png.problem;
        EXPECT_GE(png.width, 100u);
        EXPECT_EQ(qr["count"], count);
    }
    // Asking for a code has moved the instance from "close" to "connecting".
    EXPECT_EQ(get("/instance/connectionState/tarvo", kTarvoKey).json()["instance"]["state"],
              "connecting");
    ASSERT_EQ(post_json("/_sim/state/tarvo", kGlobalKey, json{{"state", "open"}}).status, 200);
    // Once paired, the same route answers the instance's state in place of a picture.
    const json paired = get("/instance/connect/tarvo", kTarvoKey).json();
    EXPECT_FALSE(paired.contains("base64"));
    EXPECT_EQ(paired["instance"]["state"], "open");
}

// The order of the steps is the point: deletion is refused while the instance is connected,
// logging out works once, and only then does the deletion succeed.
TEST_P(BothDialects, LogoutAndDeleteFollowTheState) {
    const auto del = [this](const std::string& path) {
        return send(Call{"DELETE", path, kGlobalKey, "", true});
    };
    const Answer refused = del("/instance/delete/tarvo");
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("needs to be disconnected"), std::string::npos);

    const Answer out = del("/instance/logout/tarvo");
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.json()["response"]["message"], "Instance logged out");
    // A second logout finds nothing connected and is refused.
    EXPECT_EQ(del("/instance/logout/tarvo").status, 400);

    const Answer gone = del("/instance/delete/tarvo");
    EXPECT_EQ(gone.status, 200);
    EXPECT_EQ(gone.json()["response"]["message"], "Instance deleted");
    // Asked with the global key, so the lookup does not lean on the deleted instance's own key.
    EXPECT_EQ(get("/instance/connectionState/tarvo", kGlobalKey).status, 404);
}

TEST_P(BothDialects, VersionNamesTheServerLine) {
    const json root = get("/", "").json();
    // The exact version is pinned for each line, so changing what the simulator reports means
    // changing this test.
    EXPECT_EQ(root["version"], v1() ? "1.8.2" : "2.2.3");
    EXPECT_EQ(root["message"], "Welcome to the Evolution API, it is working!");
}

TEST_P(BothDialects, InstanceListHasTheDialectsShape) {
    const json all = get("/instance/fetchInstances", kGlobalKey).json();
    ASSERT_TRUE(all.is_array());
    // The simulator starts with two instances, "tarvo" first. The checks on all[0] below rely on
    // that order.
    ASSERT_EQ(all.size(), 2u);
    // Filtering by name changes the shape on 1.x only: it answers a single object, while 2.x still
    // answers an array, here with one element.
    const json one = get("/instance/fetchInstances?instanceName=tarvo", kGlobalKey).json();
    if (v1()) {
        EXPECT_EQ(all[0]["instance"]["apikey"], kTarvoKey);
        EXPECT_EQ(all[0]["instance"]["status"], "open");
        ASSERT_TRUE(one.is_object());
        EXPECT_EQ(one["instance"]["instanceName"], "tarvo");
    } else {
        // Only the presence of these members is checked, so a null value passes.
        for (const char* member : {"id", "name", "connectionStatus", "ownerJid", "token", "Setting",
                                   "_count", "disconnectionReasonCode"}) {
            EXPECT_TRUE(all[0].contains(member)) << member;
        }
        EXPECT_EQ(all[0]["token"], kTarvoKey);
        ASSERT_TRUE(one.is_array());
        EXPECT_EQ(one.at(0)["name"], "tarvo");
    }
}

// The name holds a space and a slash. The slash must stay part of the name and not split the path,
// so the route has to be matched before %2F is decoded.
TEST_P(BothDialects, EscapedNamesAreDecoded) {
    ASSERT_EQ(post_json("/_sim/instance", kGlobalKey,
                        json{{"name", "loja centro/1"}, {"key", "LOJA"}, {"state", "open"}})
                  .status,
              201);
    const Answer a = get("/instance/connectionState/loja%20centro%2F1", "LOJA");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json()["instance"]["instanceName"], "loja centro/1");
    // The part before the slash is not a name of its own. This would fail if the server cut the
    // name at the slash.
    EXPECT_EQ(get("/instance/connectionState/loja%20centro", "LOJA").status, 404);
}

// Each server line takes only its own names, and reads back what it took.
TEST_P(BothDialects, SettingsTakeTheLinesOwnNamesAndReadBack) {
    // Both bodies hold the same values under different names. True and false alternate, so a
    // setting stored under its neighbour's name shows up on reading back.
    const json snake = json::parse(
        R"({"reject_call":true,"groups_ignore":false,"always_online":true,"read_messages":false,)"
        R"("read_status":true,"sync_full_history":false,"msg_call":"ocupado"})");
    const json camel = json::parse(
        R"({"rejectCall":true,"groupsIgnore":false,"alwaysOnline":true,"readMessages":false,)"
        R"("readStatus":true,"syncFullHistory":false,"msgCall":"ocupado"})");
    const json& own = v1() ? snake : camel;
    const json& other = v1() ? camel : snake;

    const Answer refused = post_json("/settings/set/tarvo", kGlobalKey, other);
    EXPECT_EQ(refused.status, 400) << refused.body;
    const json messages = refused.json()["response"]["message"];
    // Checked before indexing: there must be exactly one inner list of messages.
    ASSERT_TRUE(messages.is_array() && messages.size() == 1 && messages[0].is_array())
        << refused.body;
    EXPECT_EQ(messages[0][0], v1() ? "instance requires property \"reject_call\""
                                   : "instance requires property \"rejectCall\"");
    // The refused body asked for true, so reading false shows that nothing of it was stored.
    EXPECT_EQ(get("/settings/find/tarvo", kTarvoKey).json()[v1() ? "reject_call" : "rejectCall"],
              false)
        << "a refused body changes nothing";

    const Answer taken = post_json("/settings/set/tarvo", kGlobalKey, own);
    EXPECT_EQ(taken.status, 201) << taken.body;
    EXPECT_EQ(taken.json()["settings"]["instanceName"], "tarvo");
    // The answer nests the settings one level below the instance name, while the find route
    // returns them bare.
    EXPECT_EQ(taken.json()["settings"]["settings"], own);
    const Answer found = get("/settings/find/tarvo", kTarvoKey);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.json(), own);
}

TEST_P(BothDialects, ControlRouteSetsTheState) {
    // Starts with "connecting" and ends with "open", so each step is a real change from the state
    // before it.
    for (const char* state : {"connecting", "close", "open"}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(post_json("/_sim/state/tarvo", kGlobalKey, json{{"state", state}}).status, 200);
        EXPECT_EQ(get("/instance/connectionState/tarvo", kTarvoKey).json()["instance"]["state"],
                  state);
    }
    // A word outside the known states is refused.
    EXPECT_EQ(post_json("/_sim/state/tarvo", kGlobalKey, json{{"state", "paired"}}).status, 400);

    // No instance "nova" exists at this point. Setting its state creates it, and the answer
    // carries the key that the next request uses.
    const Answer made = post_json("/_sim/state/nova", kGlobalKey, json{{"state", "open"}});
    ASSERT_EQ(made.status, 200);
    const std::string key = made.json()["instance"]["apikey"];
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(get("/instance/connectionState/nova", key).status, 200);
}

}  // namespace
}  // namespace sim_test
