// The client against a server of each line: what the 2.x line validates (settings names,
// the group mention's flat body) is accepted, and what each line took reads back.
#include <gtest/gtest.h>

#include "client.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution::TApiVaVovazo;
using evolution::TVersionOption;

// Adds a configured client to the two-dialect fixture. The server's line comes from the test
// parameter and the client's from the argument of aim, so a test can make them agree or differ on
// purpose.
class ClientOnLine : public BothDialects {
protected:
    // Points `api` at the instance "tarvo", speaking `dialect`.
    void aim(TApiVaVovazo& api, TVersionOption dialect) const {
        api.setEvolutionApiURL("https://127.0.0.1:" + std::to_string(port));
        // The simulator's certificate is issued by the test CA, so the client needs this file to
        // verify the HTTPS connection.
        api.setCAFile(certs_dir() + "/ca.pem");
        api.setGlobalAPI(kGlobalKey);
        api.setChaveApi(kTarvoKey);
        api.setNomeInstancia("tarvo");
        api.setVersionAPI(dialect);
    }
    TVersionOption ownDialect() const { return v1() ? TVersionOption::V1 : TVersionOption::V2; }
    // Reads the newest logged request, so call it right after the client call under test and
    // before sending anything else. At least one request must be in the log. The body is logged as
    // text and is parsed here a second time.
    nlohmann::json lastBody() const {
        const auto requests = sim->requests();
        return nlohmann::json::parse(requests.back()["body"].get<std::string>());
    }
};

TEST_P(ClientOnLine, SettingsAreTakenAndReadBack) {
    TApiVaVovazo api;
    aim(api, ownDialect());
    // Starts non-empty so that the check below proves a successful call clears it.
    std::string error = "previous";
    // The flags alternate, so exchanging two neighbours would change what is read back. There is
    // no argument for the full history sync, which is expected as false.
    ASSERT_TRUE(
        api.AlterarPropriedadesInstancia(true, false, true, false, true, "Ligo depois", error));
    EXPECT_EQ(error, "");

    // Reads back through the test's own HTTPS client, so a naming mistake in the client under test
    // cannot cancel itself out.
    const nlohmann::json found = get("/settings/find/tarvo", kTarvoKey).json();
    const nlohmann::json expected =
        v1() ? nlohmann::json{{"reject_call", true},      {"groups_ignore", false},
                              {"always_online", true},    {"read_messages", false},
                              {"read_status", true},      {"sync_full_history", false},
                              {"msg_call", "Ligo depois"}}
             : nlohmann::json{{"rejectCall", true},      {"groupsIgnore", false},
                              {"alwaysOnline", true},    {"readMessages", false},
                              {"readStatus", true},      {"syncFullHistory", false},
                              {"msgCall", "Ligo depois"}};
    EXPECT_EQ(found, expected);
}

// The other line's names are refused, and the caller reads why.
TEST_P(ClientOnLine, SettingsInTheOtherLinesNamesAreRefusedWithTheServersTexts) {
    TApiVaVovazo api;
    aim(api, v1() ? TVersionOption::V2 : TVersionOption::V1);
    std::string error;
    EXPECT_FALSE(api.AlterarPropriedadesInstancia(true, true, true, true, true, "x", error));
    const std::string first = v1() ? "reject_call" : "rejectCall";
    // rfind with position 0 is a prefix test. On the 1.x server the text must begin with the
    // missing "reject_call", then "; " and the start of a second complaint, which shows that
    // several messages are joined into one.
    EXPECT_EQ(error.rfind("instance requires property \"" + first + "\"; instance requires", 0), 0u)
        << error;
}

TEST_P(ClientOnLine, GroupMentionIsTaken) {
    TApiVaVovazo api;
    aim(api, ownDialect());
    std::string error = "previous";
    EXPECT_TRUE(
        api.SendMessageGhostMentionToGroup("120363025246125486@g.us", "Reunião às 10h", error));
    EXPECT_EQ(error, "");
    // Checks what was sent, not only that it was accepted: 1.x nests the mention and the text in
    // objects of their own, 2.x has both at the top level.
    const nlohmann::json body = lastBody();
    EXPECT_EQ(body["number"], "120363025246125486@g.us");
    if (v1()) {
        EXPECT_EQ(body["options"]["mentions"]["everyOne"], true);
        EXPECT_EQ(body["textMessage"]["text"], "Reunião às 10h");
    } else {
        EXPECT_EQ(body["mentionsEveryOne"], true);
        EXPECT_EQ(body["text"], "Reunião às 10h");
    }
}

// A parameterised suite belongs to its fixture class, so the values given to BothDialects do not
// carry over. Without this the tests above would not run.
INSTANTIATE_TEST_SUITE_P(Sim, ClientOnLine,
                         ::testing::Values(evolution_sim::Dialect::v1, evolution_sim::Dialect::v2),
                         dialect_name);

}  // namespace
}  // namespace sim_test
