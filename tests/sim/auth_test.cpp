// Who may call what: the global key everywhere, an instance key on its own routes only,
// unknown instances answered 404 before any key is looked at.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// Which credential a row sends, turned into text by key_for. "own" and "other" are relative to the
// instance tarvo, whatever the path names.
enum class Key { global, own, other, none, wrong };

struct AuthCase {
    const char* what;
    const char* method;
    const char* path;
    Key key;
    // Also selects the body check: a 401 row must bring the full "Unauthorized" body, and a 404
    // row the text that names "ghost".
    long status;
};

// Returns a reference, so the two local strings are static and outlive the call. "none" gives an
// empty string, which the HTTPS client turns into a request without an "apikey" header.
const std::string& key_for(Key key) {
    static const std::string none, wrong = "not-a-key";
    switch (key) {
        case Key::global:
            return kGlobalKey;
        case Key::own:
            return kTarvoKey;
        case Key::other:
            return kOtherKey;
        case Key::none:
            return none;
        case Key::wrong:
            return wrong;
    }
    return none;
}

// Read-only routes first; the last rows change the instance.
const AuthCase kCases[] = {
    {"state, global key", "GET", "/instance/connectionState/tarvo", Key::global, 200},
    {"state, own key", "GET", "/instance/connectionState/tarvo", Key::own, 200},
    {"state, other instance's key", "GET", "/instance/connectionState/tarvo", Key::other, 401},
    {"state, no key", "GET", "/instance/connectionState/tarvo", Key::none, 401},
    {"state, wrong key", "GET", "/instance/connectionState/tarvo", Key::wrong, 401},
    {"unknown instance, no key", "GET", "/instance/connectionState/ghost", Key::none, 404},
    {"unknown instance, wrong key", "GET", "/instance/connect/ghost", Key::wrong, 404},
    {"unknown instance, global key", "POST", "/message/sendText/ghost", Key::global, 404},
    {"send, other instance's key", "POST", "/message/sendText/tarvo", Key::other, 401},
    {"send, no key", "POST", "/message/sendMedia/tarvo", Key::none, 401},
    {"contacts, other instance's key", "POST", "/chat/findContacts/tarvo", Key::other, 401},
    {"groups, no key", "GET", "/group/fetchAllGroups/tarvo?getParticipants=false", Key::none, 401},
    {"create, own key", "POST", "/instance/create", Key::own, 401},
    {"create, no key", "POST", "/instance/create", Key::none, 401},
    {"list, no key", "GET", "/instance/fetchInstances", Key::none, 401},
    {"list, wrong key", "GET", "/instance/fetchInstances", Key::wrong, 401},
    {"list, own key", "GET", "/instance/fetchInstances", Key::own, 200},
    {"version, no key", "GET", "/", Key::none, 200},
    {"control, own key", "GET", "/_sim/requests", Key::own, 401},
    {"control, no key", "POST", "/_sim/state/tarvo", Key::none, 401},
    {"control, global key", "GET", "/_sim/requests", Key::global, 200},
    {"picture, no key", "GET", "/_sim/picture/5511987654321.jpg", Key::none, 200},
    {"settings, other instance's key", "POST", "/settings/set/tarvo", Key::other, 401},
    {"settings, own key", "POST", "/settings/set/tarvo", Key::own, 201},
    {"logout, global key", "DELETE", "/instance/logout/outra", Key::global, 200},
    {"logout, own key", "DELETE", "/instance/logout/tarvo", Key::own, 200},
};

// The settings row with tarvo's own key expects 201, so its body has to carry every property under
// the names its line uses: snake_case here, camelCase in the 2.x body below.
const char* const kSettingsBody1x =
    R"({"reject_call":false,"groups_ignore":true,"always_online":false,"read_messages":false,)"
    R"("read_status":false,"sync_full_history":false,"msg_call":""})";
const char* const kSettingsBody2x =
    R"({"rejectCall":false,"groupsIgnore":true,"alwaysOnline":false,"readMessages":false,)"
    R"("readStatus":false,"syncFullHistory":false,"msgCall":""})";

// Rows run in table order and nothing restarts the simulator between them, so a row that logs an
// instance out affects the rows after it.
TEST_P(BothDialects, KeysAreCheckedLikeTheServer) {
    for (const AuthCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const char* const settings = v1() ? kSettingsBody1x : kSettingsBody2x;
        // Settings paths get the full body of the running line, other POST rows get "{}", and GET
        // and DELETE rows get nothing. A bare "{}" is enough where a row expects 401 or 404: POST
        // /instance/create with tarvo's key must be refused for the key, not for the fields the
        // body lacks.
        const std::string body = std::string(c.path).starts_with("/settings") ? settings
                                 : std::string(c.method) == "POST"            ? "{}"
                                                                              : "";
        const Answer a = send(Call{c.method, c.path, key_for(c.key), body, true});
        // Stops the whole test when the transfer itself failed, since there may then be no status
        // or body to compare.
        ASSERT_EQ(a.code, CURLE_OK);
        EXPECT_EQ(a.status, c.status) << a.body;
        if (c.status == 401) {
            EXPECT_EQ(a.json(), nlohmann::json::parse(R"({"status":401,"error":"Unauthorized",)"
                                                      R"("response":{"message":"Unauthorized"}})"));
        }
        if (c.status == 404) {
            // The instance name is fixed in this text, so a new 404 row has to use "ghost" in its
            // path too.
            EXPECT_EQ(a.json()["response"]["message"][0], "The \"ghost\" instance does not exist");
        }
    }
}

TEST_P(BothDialects, AnInstanceKeyListsOnlyItsInstance) {
    // Reduces either line's answer to a list of names. An entry has its name under
    // instance.instanceName or directly under name, and a lone object counts as a list of one.
    const auto names = [this](const std::string& key, const std::string& query) {
        std::vector<std::string> out;
        const nlohmann::json list = get("/instance/fetchInstances" + query, key).json();
        // The conditional yields a temporary copy in both cases, and the range-for keeps it alive
        // until the loop ends.
        for (const auto& item : list.is_array() ? list : nlohmann::json::array({list})) {
            out.push_back(item.contains("instance") ? item["instance"]["instanceName"]
                                                    : item["name"]);
        }
        return out;
    };
    // Vectors compare in order, so this also pins tarvo before outra in the listing.
    EXPECT_EQ(names(kGlobalKey, ""), (std::vector<std::string>{"tarvo", "outra"}));
    EXPECT_EQ(names(kTarvoKey, ""), (std::vector<std::string>{"tarvo"}));
    EXPECT_EQ(names(kGlobalKey, "?instanceName=outra"), (std::vector<std::string>{"outra"}));
    // Naming an instance in the query brings the per-instance rules back: tarvo's key is refused
    // for outra, and an unknown name gives 404 even without a key.
    EXPECT_EQ(get("/instance/fetchInstances?instanceName=outra", kTarvoKey).status, 401);
    EXPECT_EQ(get("/instance/fetchInstances?instanceName=ghost", "").status, 404);
}

TEST_P(BothDialects, ANewInstanceKeyWorksOnlyForItsInstance) {
    nlohmann::json body{{"instanceName", "nova"},
                        {"token", "NOVA-KEY"},
                        {"integration", "WHATSAPP-BAILEYS"},
                        {"qrcode", false}};
    // The token sent here becomes the new instance's key. The checks below mean nothing unless the
    // instance exists, hence the ASSERT.
    ASSERT_EQ(post_json("/instance/create", kGlobalKey, body).status, 201);
    EXPECT_EQ(get("/instance/connectionState/nova", "NOVA-KEY").status, 200);
    EXPECT_EQ(get("/instance/connectionState/tarvo", "NOVA-KEY").status, 401);
    // The opposite direction: the older instance's key must not open the new one.
    EXPECT_EQ(get("/instance/connectionState/nova", kTarvoKey).status, 401);
}

}  // namespace
}  // namespace sim_test
