// Instance lifecycle over the wire: requests per operation and dialect, and
// what each operation makes of the server's answers and failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client_on_server.h"
#include "errors.h"
#include "failures.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::expectFailure;
using testing::expectWire;
using testing::Failure;
using testing::kGlobalKey;
using testing::kInstanceKey;
using testing::Reply;
using testing::Wire;

// Creation sends this one body in both dialects, with "reject_call" in snake case beside names in
// camel case. The slip is easy to "correct" by mistake, but the expected text depends on it.
constexpr const char* kCreationBody =
    R"({"instanceName":"loja","token":"abcdefghij0123456789kl","integration":"WHATSAPP-BAILEYS",)"
    R"("qrcode":true,"reject_call":false,"groupsIgnore":true,"alwaysOnline":false,)"
    R"("readMessages":false,"readStatus":false,"syncFullHistory":false})";

// The good answer used where a test needs a successful creation. Its key sits in an object; the
// answer table below also has the form where "hash" is the key text itself.
constexpr const char* kCreated =
    R"({"instance":{"instanceName":"loja","instanceId":"i-1","status":"created"},"hash":{"apikey":"NEWKEY"}})";

// The settings names for V1 and Unknown, in snake case throughout. The slash in the message is
// escaped as \/ while the accented letters go out as they are.
constexpr const char* kSettingsBody1x =
    R"({"reject_call":true,"groups_ignore":false,"always_online":true,"read_messages":false,)"
    R"("read_status":true,"sync_full_history":false,"msg_call":"Ligue depois\/ação"})";

TEST(InstanceWire, EachOperationSendsItsRequest) {
    std::string ignored;
    // The flags alternate, so two neighbours in the wrong order would change the body. The full
    // history setting is not a parameter of the call and is expected as false. `ignored` is
    // captured by reference because the error text plays no part here.
    const auto changeSettings = [&](TApiVaVovazo& a) {
        a.AlterarPropriedadesInstancia(true, false, true, false, true, "Ligue depois/ação",
                                       ignored);
    };
    // Creating, changing, restarting, logging out and deleting carry the global key; reading the
    // state or the server version carries the instance key. The Unknown dialect is not simply one
    // of the other two: its settings use the V1 names, while its restart is a POST as in V2 and
    // not the PUT of V1. Deleting names the instance passed in, "outra", and not the configured
    // "loja".
    const struct {
        const char* name;
        TVersionOption dialect;
        std::function<void(TApiVaVovazo&)> call;
        Reply reply;
        Wire wire;
    } cases[] = {
        {"create",
         TVersionOption::V1,
         [&](TApiVaVovazo& a) { a.CriarInstancia(ignored); },
         {201, kCreated},
         {"POST", "/instance/create", kGlobalKey, kCreationBody}},
        {"create V2 same body",
         TVersionOption::V2,
         [&](TApiVaVovazo& a) { a.CriarInstancia(ignored); },
         {201, kCreated},
         {"POST", "/instance/create", kGlobalKey, kCreationBody}},
        {"create with Typebot",
         TVersionOption::V1,
         [&](TApiVaVovazo& a) {
             // The expected body is the plain one with its closing brace cut off and the Typebot
             // members added. This case sets the address, the flow name and the text for unknown
             // messages; the expiry of 60, the finishing word, the delay of 1000 and the last flag
             // appear without being set here.
             a.setUrlTypeBot("https://typebot.example/");
             a.setNomeTypeBot("fluxo");
             a.setMensagemNaoReconhecida("Não entendi");
             a.CriarInstancia(ignored);
         },
         {201, kCreated},
         {"POST", "/instance/create", kGlobalKey,
          std::string(kCreationBody).substr(0, std::string(kCreationBody).size() - 1) +
              R"(,"typebot_url":"https:\/\/typebot.example\/","typebot":"fluxo",)"
              R"("typebot_expire":60,"typebot_keyword_finish":"#SAIR","typebot_delay_message":1000,)"
              R"("typebot_unknown_message":"Não entendi","typebot_listening_from_me":false})"}},
        {"create with a Typebot URL but no flow name",
         TVersionOption::V1,
         [&](TApiVaVovazo& a) {
             // Without a flow name the address has no effect, and the body is the same as with no
             // Typebot at all.
             a.setUrlTypeBot("https://typebot.example/");
             a.CriarInstancia(ignored);
         },
         {201, kCreated},
         {"POST", "/instance/create", kGlobalKey, kCreationBody}},
        {"settings V1",
         TVersionOption::V1,
         changeSettings,
         {201, "{}"},
         {"POST", "/settings/set/loja", kGlobalKey, kSettingsBody1x}},
        {"settings V2 in the 2.x names",
         TVersionOption::V2,
         changeSettings,
         {201, "{}"},
         {"POST", "/settings/set/loja", kGlobalKey,
          R"({"rejectCall":true,"groupsIgnore":false,"alwaysOnline":true,"readMessages":false,)"
          R"("readStatus":true,"syncFullHistory":false,"msgCall":"Ligue depois\/ação"})"}},
        {"settings Unknown as in V1",
         TVersionOption::Unknown,
         changeSettings,
         {201, "{}"},
         {"POST", "/settings/set/loja", kGlobalKey, kSettingsBody1x}},
        {"state",
         TVersionOption::V1,
         [](TApiVaVovazo& a) { a.StatusInstancia(); },
         {200, R"({"instance":{"instanceName":"loja","state":"open"}})"},
         {"GET", "/instance/connectionState/loja", kInstanceKey, std::nullopt}},
        {"delete names its parameter",
         TVersionOption::V1,
         [](TApiVaVovazo& a) { a.DeletarInstancia("outra"); },
         {},
         {"DELETE", "/instance/delete/outra", kGlobalKey, std::nullopt}},
        {"logout",
         TVersionOption::V2,
         [](TApiVaVovazo& a) { a.DeslogarInstancia(); },
         {},
         {"DELETE", "/instance/logout/loja", kGlobalKey, std::nullopt}},
        {"restart V1",
         TVersionOption::V1,
         [](TApiVaVovazo& a) { a.ReiniciarInstancia(); },
         {},
         {"PUT", "/instance/restart/loja", kGlobalKey, std::nullopt}},
        {"restart V2",
         TVersionOption::V2,
         [](TApiVaVovazo& a) { a.ReiniciarInstancia(); },
         {},
         {"POST", "/instance/restart/loja", kGlobalKey, std::nullopt}},
        {"restart Unknown",
         TVersionOption::Unknown,
         [](TApiVaVovazo& a) { a.ReiniciarInstancia(); },
         {},
         {"POST", "/instance/restart/loja", kGlobalKey, std::nullopt}},
        {"server version",
         TVersionOption::V1,
         [](TApiVaVovazo& a) { a.ObterVersaoServidor(); },
         {200, R"({"version":"1.8.2"})"},
         {"GET", "/", kInstanceKey, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row keeps settings such as the Typebot address from reaching the
        // next one.
        ClientOnServer t(c.dialect);
        t.server.reply(c.reply);
        c.call(t.api);
        // One call makes exactly one request, so an operation may not ask for the server's version
        // or state on the side.
        ASSERT_EQ(t.server.requestCount(), 1u);
        expectWire(t.server.lastRequest(), c.wire);
    }
}

TEST(InstanceWire, InstanceNamesAreEncodedIntoOnePathSegment) {
    ClientOnServer t;
    // Unescaped, the slashes would add path segments and ".." could lead to another resource. With
    // each slash as %2F the dots are ordinary characters of the name.
    t.api.setNomeInstancia("minha loja/../x");
    t.api.DeslogarInstancia();
    // A bare "?" would end the path and start a query, so the instance addressed would be "a".
    t.api.DeletarInstancia("a?b");
    const auto requests = t.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/instance/logout/minha%20loja%2F..%2Fx");
    EXPECT_EQ(requests[1].target, "/instance/delete/a%3Fb");
}

// --- CriarInstancia ---------------------------------------------------------------

TEST(CriarInstancia, WithoutANameSendsNothing) {
    ClientOnServer t;
    t.api.setNomeInstancia("");
    // The text starts out filled to show that the call clears it even when it gives up before
    // sending.
    std::string error = "previous";
    EXPECT_FALSE(t.api.CriarInstancia(error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(t.server.requestCount(), 0u);
}

TEST(CriarInstancia, AnswersAndFailures) {
    // Success needs an instance object with its status present and a hash that is a text or an
    // object with "apikey". A missing instanceId is tolerated and reads as "". The kinds are
    // strict for the hash but loose inside: a hash of 5 fails, while an apikey of 12 is taken as
    // "12". Numbers keep the text they were sent with, so 1.50 stays "1.50", and a null status
    // still counts as present.
    const struct {
        const char* name;
        Reply reply;
        bool created;
        const char* apiKey;  // also the new ChaveApi when created
        const char* instanceId;
    } cases[] = {
        {"1.x key object", {201, kCreated}, true, "NEWKEY", "i-1"},
        {"2.x key text",
         {201,
          R"({"instance":{"instanceName":"loja","instanceId":"i-2","status":"created"},"hash":"NEWKEY"})"},
         true,
         "NEWKEY",
         "i-2"},
        {"no instanceId",
         {201, R"({"instance":{"instanceName":"loja","status":"created"},"hash":"K"})"},
         true,
         "K",
         ""},
        {"numbers as value text",
         {201,
          R"({"instance":{"instanceName":7,"status":null,"instanceId":1.50},"hash":{"apikey":12}})"},
         true,
         "12",
         "1.50"},
        {"no hash",
         {201, R"({"instance":{"instanceName":"loja","status":"created"}})"},
         false,
         "",
         ""},
        {"hash of another kind",
         {201, R"({"instance":{"instanceName":"loja","status":"created"},"hash":5})"},
         false,
         "",
         ""},
        {"hash object without apikey",
         {201, R"({"instance":{"instanceName":"loja","status":"created"},"hash":{}})"},
         false,
         "",
         ""},
        {"no instance", {201, R"({"hash":"K"})"}, false, "", ""},
        {"instance not an object", {201, R"({"instance":"loja","hash":"K"})"}, false, "", ""},
        {"instance without status",
         {201, R"({"instance":{"instanceName":"loja"},"hash":"K"})"},
         false,
         "",
         ""},
        {"not JSON", {201, "created", "text/plain"}, false, "", ""},
        {"an array", {201, "[]"}, false, "", ""},
        {"name in use",
         {403,
          R"({"status":403,"error":"Forbidden","response":{"message":["This name \"loja\" is already in use."]}})"},
         false,
         "",
         ""},
        {"plain-text error", {500, "Internal Server Error", "text/plain"}, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        int events = 0;
        TInstanceResponse seen;
        // Reading the key inside the handler shows the order of the steps: a handler that makes
        // further calls must already find the new key.
        std::string keyDuringEvent;
        t.api.OnCriarInstancia = [&](TApiVaVovazo& sender, const TInstanceResponse& r) {
            EXPECT_EQ(&sender, &t.api);
            ++events;
            seen = r;
            keyDuringEvent = sender.ChaveApi();
        };
        // Failures leave the error text empty as well, whatever the server said. The caller learns
        // of them from the result alone.
        std::string error = "previous";
        EXPECT_EQ(t.api.CriarInstancia(error), c.created);
        EXPECT_EQ(error, "");
        if (c.created) {
            // The event has been raised by the time the call returns, with no queue to process,
            // unlike the operations that run on a worker.
            EXPECT_EQ(events, 1);
            EXPECT_EQ(seen.ApiKey, c.apiKey);
            EXPECT_EQ(seen.InstanceId, c.instanceId);
            EXPECT_EQ(t.api.ChaveApi(), c.apiKey);
            EXPECT_EQ(keyDuringEvent, c.apiKey);  // replaced before the event
        } else {
            EXPECT_EQ(events, 0);
            // A failed creation must leave the previous key in place, even where the answer did
            // carry a hash, as in the row without an instance.
            EXPECT_EQ(t.api.ChaveApi(), kInstanceKey);
        }
    }
}

// Covers the two texts of the record that the table above leaves out, and the case without a
// handler.
TEST(CriarInstancia, RecordCarriesTheServersTexts) {
    ClientOnServer t;
    t.server.reply({201, kCreated});
    TInstanceResponse seen;
    t.api.OnCriarInstancia = [&](TApiVaVovazo&, const TInstanceResponse& r) { seen = r; };
    std::string error;
    ASSERT_TRUE(t.api.CriarInstancia(error));
    EXPECT_EQ(seen.InstanceName, "loja");
    EXPECT_EQ(seen.Status, "created");
    // Without a handler the creation still succeeds.
    ClientOnServer quiet;
    quiet.server.reply({201, kCreated});
    EXPECT_TRUE(quiet.api.CriarInstancia(error));
}

TEST(CriarInstancia, BadCertificateIsJustFalse) {
    ClientOnServer t(TVersionOption::V1, "expired");
    std::string error;
    // The refused connection is caught inside the call and turned into false with an empty text,
    // just like a bad answer. Changing the settings, in contrast, reports its cause.
    EXPECT_FALSE(t.api.CriarInstancia(error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// --- AlterarPropriedadesInstancia ----------------------------------------------------

TEST(AlterarPropriedadesInstancia, ResultAndErrorText) {
    // A JSON object is accepted whatever it holds. For an error status the text comes from
    // response.message if that is a list: a first entry that is text is taken alone, so
    // ["one","two"] gives "one", while a first entry that is itself a list has its texts joined
    // with "; ". If the list is empty, at either level, or the message is no list, the body is
    // returned unchanged. Plain text is returned as it is too.
    const struct {
        const char* name;
        Reply reply;
        bool accepted;
        std::string error;  // a trailing "*" means "starts with"
    } cases[] = {
        {"object", {201, R"({"settings":{}})"}, true, ""},
        {"empty object", {200, "{}"}, true, ""},
        {"not JSON", {201, "ok", "text/plain"}, false, "Resposta JSON inválida recebida."},
        {"empty body", {201, ""}, false, "Resposta JSON inválida recebida."},
        {"an array", {201, "[]"}, false, "Erro ao criar a instância: *"},
        {"server message",
         {400, R"({"status":400,"response":{"message":["Bad request"]}})"},
         false,
         "Bad request"},
        {"first of several messages",
         {400, R"({"response":{"message":["one","two"]}})"},
         false,
         "one"},
        {"nested validation message", {400, R"({"response":{"message":[["x"]]}})"}, false, "x"},
        {"2.x validation messages",
         {400, R"({"status":400,"error":"Bad Request","response":{"message":[["instance requires )"
               R"(property \"rejectCall\"","instance requires property \"msgCall\""]]}})"},
         false,
         R"(instance requires property "rejectCall"; instance requires property "msgCall")"},
        {"nested empty validation message",
         {400, R"({"response":{"message":[[]]}})"},
         false,
         R"({"response":{"message":[[]]}})"},
        {"empty message array",
         {400, R"({"response":{"message":[]}})"},
         false,
         R"({"response":{"message":[]}})"},
        {"message text, not array",
         {401, R"({"status":401,"response":{"message":"Unauthorized"}})"},
         false,
         R"({"status":401,"response":{"message":"Unauthorized"}})"},
        {"plain text", {500, "Connection Closed", "text/plain"}, false, "Connection Closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        std::string error = "previous";
        EXPECT_EQ(t.api.AlterarPropriedadesInstancia(false, false, false, false, false, "", error),
                  c.accepted);
        // The star is a mark of this table and not part of the text, so it is cut off before the
        // comparison. Searching backwards from position 0 can match only at the start, which makes
        // this a test for the prefix.
        if (!c.error.empty() && c.error.back() == '*') {
            EXPECT_EQ(error.rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << error;
            // The prefix alone is not enough: at least one character of the cause must follow it.
            EXPECT_GT(error.size(), c.error.size() - 1);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(AlterarPropriedadesInstancia, TransportFailureIsPrefixed) {
    ClientOnServer t(TVersionOption::V1, "unknown");
    std::string error;
    EXPECT_FALSE(t.api.AlterarPropriedadesInstancia(true, true, true, true, true, "x", error));
    // The exception of the refused connection does not leave the call. Its message becomes the
    // error text, behind the same prefix as for an answer that is an array.
    EXPECT_EQ(error.rfind("Erro ao criar a instância: ", 0), 0u) << error;
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// --- StatusInstancia ---------------------------------------------------------------

TEST(StatusInstancia, ReadsTheState) {
    ClientOnServer t;
    // The members come in another order than elsewhere and with an extra one, neither of which may
    // matter.
    t.server.reply({200, R"({"instance":{"state":"connecting","instanceName":"loja","x":1}})"});
    bool raised = false;
    t.api.OnStatusInstancia = [&](TApiVaVovazo&, const TInstanceStatus&) { raised = true; };
    const TInstanceStatus status = t.api.StatusInstancia();
    EXPECT_EQ(status.InstanceName, "loja");
    EXPECT_EQ(status.State, "connecting");
    // The state is handed over by the return value alone; a handler that is set stays uncalled.
    EXPECT_FALSE(raised);
}

TEST(StatusInstancia, EveryFailureReachesTheCaller) {
    // An error status is a protocol error whether or not its body is JSON. With status 200, a
    // missing member is a lookup error that names it, and a value of the wrong kind is a type
    // error. A body that is no JSON at all fails like an object without "instance", while an array
    // is a type error.
    const struct {
        const char* name;
        Reply reply;
        Failure failure;
        const char* member;  // for lookup errors
    } cases[] = {
        {"not found",
         {404, R"({"status":404,"response":{"message":["not there"]}})"},
         Failure::Protocol,
         ""},
        {"plain-text error", {500, "oops", "text/plain"}, Failure::Protocol, ""},
        {"not JSON", {200, "<html>", "text/html"}, Failure::Lookup, "instance"},
        {"an array", {200, "[]"}, Failure::Type, ""},
        {"no instance", {200, R"({"state":"open"})"}, Failure::Lookup, "instance"},
        {"instance is text", {200, R"({"instance":"loja"})"}, Failure::Type, ""},
        {"no state", {200, R"({"instance":{"instanceName":"loja"}})"}, Failure::Lookup, "state"},
        {"no name", {200, R"({"instance":{"state":"open"}})"}, Failure::Lookup, "instanceName"},
        {"state is an object",
         {200, R"({"instance":{"instanceName":"loja","state":{}}})"},
         Failure::Type,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        expectFailure(
            c.failure, [&] { t.api.StatusInstancia(); }, c.reply, c.member);
    }
}

TEST(StatusInstancia, NullStateReadsAsEmpty) {
    ClientOnServer t;
    t.server.reply({200, R"({"instance":{"instanceName":"loja","state":null}})"});
    // A null state counts as present, so there is no lookup error. It reads as "", unlike a null
    // description in the group list, which reads as the text "null".
    EXPECT_EQ(t.api.StatusInstancia().State, "");
}

TEST(StatusInstancia, TransportFailureReachesTheCaller) {
    ClientOnServer t(TVersionOption::V1, "wronghost");
    // This call has no error text to fill, so a refused connection arrives as its own exception
    // type and can be told apart from a bad answer.
    EXPECT_THROW(t.api.StatusInstancia(), TransportError);
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// --- logout, restart, delete ---------------------------------------------------------

TEST(InstanceCommands, TrueOnlyFor200) {
    // The status decides and the body is not looked at: 200 with plain text is a success, while
    // 201 and 204 are failures although HTTP counts them as successes.
    const struct {
        Reply reply;
        bool result;
    } cases[] = {
        {{200, R"({"status":"SUCCESS","error":false})"}, true},
        {{200, "not json", "text/plain"}, true},
        {{201, "{}"}, false},
        {{204, ""}, false},
        {{400, R"({"response":{"message":["state does not allow"]}})"}, false},
        {{404, "Not Found", "text/plain"}, false},
    };
    // The three commands share one signature here, so that each can be run against each answer.
    // The index in the trace follows this order: delete, log out, restart.
    const std::function<bool(TApiVaVovazo&)> commands[] = {
        [](TApiVaVovazo& a) { return a.DeletarInstancia("loja"); },
        [](TApiVaVovazo& a) { return a.DeslogarInstancia(); },
        [](TApiVaVovazo& a) { return a.ReiniciarInstancia(); },
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < std::size(commands); ++i) {
            SCOPED_TRACE("status " + std::to_string(c.reply.status) + ", command " +
                         std::to_string(i));
            // Six answers times three commands give 18 runs, each with its own server and a single
            // answer.
            ClientOnServer t;
            t.server.reply(c.reply);
            EXPECT_EQ(commands[i](t.api), c.result);
        }
    }
    // One client can serve the three commands here, since each must fail at the handshake. The
    // result is false and no exception leaves the call.
    ClientOnServer t(TVersionOption::V1, "unknown");
    for (const auto& command : commands) EXPECT_FALSE(command(t.api));
}

// --- ObterVersaoServidor ------------------------------------------------------------

TEST(ObterVersaoServidor, SwitchesTheDialect) {
    // The first character of the version picks the dialect: "1.8.2" and "10.0" give V1, "2.1.1"
    // and the number 2 give V2. Others, such as "3.0.0", "v2" and the empty text, give Unknown and
    // a message that repeats the version. JSON without a readable version gives an error text and
    // Unknown. A body that is no JSON gives an empty text and leaves the dialect alone.
    const struct {
        Reply reply;
        // Chosen to differ from `after` in all rows but the plain-text "Welcome", where keeping
        // the dialect is the point. A switch that did not happen would therefore be noticed.
        TVersionOption before;
        std::string result;  // a trailing "*" means "starts with"
        // After the 500 answer this is Unknown too, and the text then quotes the status line and
        // not the body "down".
        TVersionOption after;
    } cases[] = {
        {{200, R"({"status":200,"version":"2.1.1"})"},
         TVersionOption::V1,
         "2.1.1",
         TVersionOption::V2},
        {{200, R"({"version":"1.8.2"})"}, TVersionOption::V2, "1.8.2", TVersionOption::V1},
        {{200, R"({"version":"3.0.0"})"},
         TVersionOption::V1,
         "Versão desconhecida: 3.0.0",
         TVersionOption::Unknown},
        {{200, R"({"version":"10.0"})"}, TVersionOption::V2, "10.0", TVersionOption::V1},
        {{200, R"({"version":""})"},
         TVersionOption::V1,
         "Versão desconhecida: ",
         TVersionOption::Unknown},
        {{200, R"({"version":"v2"})"},
         TVersionOption::V1,
         "Versão desconhecida: v2",
         TVersionOption::Unknown},
        {{200, R"({"version":2})"}, TVersionOption::V1, "2", TVersionOption::V2},
        {{200, "Welcome", "text/plain"}, TVersionOption::V2, "", TVersionOption::V2},
        {{200, R"({"message":"Welcome"})"}, TVersionOption::V2, "Erro: *", TVersionOption::Unknown},
        {{200, "[]"}, TVersionOption::V1, "Erro: *", TVersionOption::Unknown},
        {{200, R"({"version":{}})"}, TVersionOption::V1, "Erro: *", TVersionOption::Unknown},
        {{500, "down", "text/plain"},
         TVersionOption::V1,
         "Erro: HTTP/1.1 500 Internal Server Error",
         TVersionOption::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        ClientOnServer t(c.before);
        t.server.reply(c.reply);
        const std::string result = t.api.ObterVersaoServidor();
        // As in the settings test, a closing star asks for the start of the text and for something
        // after it, since the rest of the message is not fixed here.
        if (!c.result.empty() && c.result.back() == '*') {
            EXPECT_EQ(result.rfind(c.result.substr(0, c.result.size() - 1), 0), 0u) << result;
            EXPECT_GT(result.size(), c.result.size() - 1);
        } else {
            EXPECT_EQ(result, c.result);
        }
        // The dialect is a lasting change to the client and shapes later requests, so it is
        // checked beside the returned text.
        EXPECT_EQ(t.api.VersionAPI(), c.after);
    }
}

TEST(ObterVersaoServidor, TransportFailureGivesErrorText) {
    ClientOnServer t(TVersionOption::V2, "expired");
    EXPECT_EQ(t.api.ObterVersaoServidor().rfind("Erro: ", 0), 0u);
    // The client started as V2, so a failed question does not keep the earlier dialect. Going by
    // the request table above, a settings change would then use the V1 names, while a restart
    // would still be a POST.
    EXPECT_EQ(t.api.VersionAPI(), TVersionOption::Unknown);
}

}  // namespace
}  // namespace evolution
