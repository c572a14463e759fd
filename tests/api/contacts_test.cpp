// Contacts and number checks over the wire: the contact list's key
// preferences, the two-attempt profile read, and the number check's
// splitting, partial results and error texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_on_server.h"
#include "errors.h"
#include "outcomes.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::expectErrorText;
using testing::expectOutcome;
using testing::expectWire;
using testing::Failure;
using testing::kInstanceKey;
using testing::Reply;
using testing::reportedCall;

// Starts the error text of ObterDadosContato. A row uses it alone when only the start of the
// message is fixed, or joined with the reply's body when the whole text is known.
constexpr const char* kProfilePrefix = "Erro ao obter dados do contato: ";
constexpr const char* kCheckPrefix = "Erro ao verificar número: ";

// The contact list and the number check must look the same on the wire in every dialect, the
// unknown one included. The profile request is tested separately below, since it carries a
// User-Agent header that expectWire would reject.
TEST(ContactsWire, RequestsOfTheThreeOperations) {
    for (const TVersionOption dialect :
         {TVersionOption::V1, TVersionOption::V2, TVersionOption::Unknown}) {
        SCOPED_TRACE(static_cast<int>(dialect));
        ClientOnServer t(dialect);
        // One reply is enough for both calls, because the last entry of the script repeats and
        // both operations accept an array.
        t.server.reply({200, "[]"});
        std::string erro;
        t.api.ObterContatos();
        expectWire(t.server.lastRequest(),
                   {"POST", "/chat/findContacts/loja", kInstanceKey, R"({"where":{}})"});
        // The first number has its area and only gains the country code; the second has 8 digits,
        // so it gets the default area 99 as well and becomes "559987654321".
        t.api.ExistWhats("(11) 98765-4321,87654321", erro);
        expectWire(t.server.lastRequest(), {"POST", "/chat/whatsappNumbers/loja", kInstanceKey,
                                            R"({"numbers":["5511987654321","559987654321"]})"});
    }
}

// Compares the headers one by one instead of through expectWire, which allows no custom header
// besides apikey and Content-Type. The JID must reach the server with its domain, where the number
// check would send digits only.
TEST(ContactsWire, TheProfileRequestCarriesItsOwnAgentAndTheFullJid) {
    ClientOnServer t;
    t.server.reply({200, R"({"wuid":"x","picture":null,"name":"n"})"});
    std::string erro;
    t.api.ObterDadosContato("5511987654321@s.whatsapp.net", erro);
    const auto request = t.server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/chat/fetchProfile/loja");
    EXPECT_EQ(request.header("apikey"), kInstanceKey);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "insomnia/2023.5.8");
    EXPECT_EQ(request.body, R"({"number":"5511987654321@s.whatsapp.net"})");
    // Only this operation names an agent.
    t.server.reply({200, "[]"});
    // The call goes through the same component on purpose: an agent left over from the profile
    // request would show up here.
    t.api.ObterContatos();
    EXPECT_FALSE(t.server.lastRequest().hasHeader("User-Agent"));
}

// A key that is present wins even when its value is null: with "remoteJid" null and "jid" filled,
// the phone stays empty. The rows fix the order remoteJid, jid, number, id for the phone, pushName
// before name, and profilePicUrl before profilePictureUrl. Numbers and booleans become text, as in
// true giving "true", while objects and arrays give an empty field.
TEST(ObterContatos, TheFirstPresentKeyDecidesEachField) {
    const struct {
        const char* element;
        // The values stand in the order phone, name, picture.
        TContato expected;
    } cases[] = {
        {R"({"remoteJid":"5511987654321@s.whatsapp.net","pushName":"Ana","profilePicUrl":"u1"})",
         {"5511987654321", "Ana", "u1"}},
        {R"({"remoteJid":null,"jid":"5511@s.whatsapp.net"})", {"", "", ""}},
        {R"({"jid":"5511@s.whatsapp.net","number":"9"})", {"5511", "", ""}},
        {R"({"number":"5511","id":"x"})", {"5511", "", ""}},
        {R"({"id":5511987654321})", {"5511987654321", "", ""}},
        {R"({"id":true,"name":"B"})", {"true", "B", ""}},
        {R"({"pushName":"A","name":"B"})", {"", "A", ""}},
        {R"({"pushName":null,"name":"B"})", {"", "", ""}},
        {R"({"name":null})", {"", "", ""}},
        {R"({"profilePicUrl":null,"profilePictureUrl":"u2"})", {"", "", ""}},
        {R"({"profilePictureUrl":"u2"})", {"", "", "u2"}},
        {R"({"pushName":{"a":1},"profilePicUrl":[1]})", {"", "", ""}},
        // Only a person's JID loses its domain, and only in this exact spelling.
        {R"({"remoteJid":"5511987654321@S.WHATSAPP.NET"})",
         {"5511987654321@S.WHATSAPP.NET", "", ""}},
        {R"({"remoteJid":"120363025246125486@g.us"})", {"120363025246125486@g.us", "", ""}},
        {R"({"remoteJid":"a@s.whatsapp.netb@s.whatsapp.net"})", {"ab", "", ""}},
        {R"({"remoteJid":"a@s.whatsapp.net.br"})", {"a@s.whatsapp.net.br", "", ""}},
        {R"({})", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        ClientOnServer t;
        t.server.reply({200, std::string("[") + c.element + "]"});
        // Keeps a copy of each list raised, so the number of events and the number of contacts in
        // an event can be checked apart from each other.
        std::vector<TContatos> raised;
        t.api.OnObterContatos = [&](TApiVaVovazo&, const TContatos& list) {
            raised.push_back(list);
        };
        t.api.ObterContatos();
        // These two checks must stop the test when they fail, because the lines after them index
        // into both lists.
        ASSERT_EQ(raised.size(), 1u);
        ASSERT_EQ(raised[0].size(), 1u);
        EXPECT_EQ(raised[0][0].fone, c.expected.fone);
        EXPECT_EQ(raised[0][0].Nome, c.expected.Nome);
        EXPECT_EQ(raised[0][0].foto, c.expected.foto);
    }
}

// The names b, a, c come back in that order, so any sorting would show. An empty array still
// raises the event once, with an empty list, which lets a caller tell "no contacts" from "no
// answer".
TEST(ObterContatos, TheListKeepsTheServersOrderAndMayBeEmpty) {
    for (const auto& [answer, names] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"[]", {}},
             {R"([{"pushName":"b"},{"pushName":"a"},{"pushName":"c"}])", {"b", "a", "c"}}}) {
        ClientOnServer t;
        t.server.reply({200, answer});
        std::vector<std::string> got;
        int events = 0;
        t.api.OnObterContatos = [&](TApiVaVovazo& sender, const TContatos& list) {
            // The callback must receive the very component that made the call, not a copy.
            EXPECT_EQ(&sender, &t.api);
            ++events;
            for (const TContato& c : list) got.push_back(c.Nome);
        };
        t.api.ObterContatos();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(got, names);
    }
}

// ObterContatos has no error parameter, so failures leave it as exceptions. One bad element spoils
// the whole list: with a valid contact followed by null, the event must not be raised even for the
// first one.
TEST(ObterContatos, FailuresPropagateAndRaiseNoEvent) {
    const struct {
        const char* name;
        Reply reply;
        Failure kind;
    } cases[] = {
        {"an object", {200, R"({"contacts":[]})"}, Failure::Type},
        {"no JSON", {200, "oops", "text/plain"}, Failure::Type},
        {"an element that is no object", {200, R"([{"id":"1"},null])"}, Failure::Type},
        {"a server error", {500, R"({"status":500})"}, Failure::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        // Counted rather than checked inside the callback, since a callback that never runs could
        // not report anything.
        int events = 0;
        t.api.OnObterContatos = [&](TApiVaVovazo&, const TContatos&) { ++events; };
        expectOutcome(
            c.kind, [&] { t.api.ObterContatos(); }, c.reply);
        EXPECT_EQ(events, 0);
    }
}

TEST(ObterDadosContato, TwoAttemptsAndPrefixedErrors) {
    // Serves both as the reply and as the tail of the expected error, so the body must be passed
    // on unchanged after the prefix.
    const char* const kBody404 = R"({"status":404,"response":{"message":["not found"]}})";
    const struct {
        const char* name;
        Reply reply;
        TContato expected;
        std::string erro;      // exact, unless `mentions` is set: then a prefix
        const char* mentions;  // a text the error must contain
    } cases[] = {
        {"full profile",
         {200, R"({"wuid":"5511@s.whatsapp.net","name":"Ana","picture":"https://p"})"},
         {"5511@s.whatsapp.net", "Ana", "https://p"},
         "",
         nullptr},
        {"no name is still a profile",
         {200, R"({"wuid":"5511","picture":"https://p"})"},
         {"5511", "", "https://p"},
         "",
         nullptr},
        {"a name that is an object",
         {200, R"({"wuid":"5511","picture":"p","name":{}})"},
         {"5511", "", "p"},
         "",
         nullptr},
        {"null picture and number wuid",
         {200, R"({"wuid":5511,"picture":null,"name":null})"},
         {"5511", "", ""},
         "",
         nullptr},
        {"empty object", {200, "{}"}, {"", "", ""}, "", nullptr},
        {"no JSON", {200, "<html>", "text/html"}, {"", "", ""}, "", nullptr},
        {"no picture",
         {200, R"({"wuid":"5511","name":"Ana"})"},
         {"5511", "", ""},
         kProfilePrefix,
         "\"picture\""},
        {"no wuid",
         {200, R"({"picture":"p","name":"Ana"})"},
         {"", "", ""},
         kProfilePrefix,
         "\"wuid\""},
        {"an array", {200, R"([{"wuid":"1"}])"}, {"", "", ""}, kProfilePrefix, ""},
        {"protocol error carries the body",
         {404, kBody404},
         {"", "", ""},
         std::string(kProfilePrefix) + kBody404,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = reportedCall<TContato>(c.reply, [](TApiVaVovazo& a, std::string& e) {
            return a.ObterDadosContato("11987654321", e);
        });
        EXPECT_EQ(got.result.fone, c.expected.fone);
        EXPECT_EQ(got.result.Nome, c.expected.Nome);
        EXPECT_EQ(got.result.foto, c.expected.foto);
        expectErrorText(got.erro, c.erro, c.mentions);
    }
}

TEST(ObterDadosContato, AnUntrustedServerIsReportedNotRaised) {
    ClientOnServer t(TVersionOption::V1, "expired");
    // This reply would make a complete profile, so an error below can only come from the
    // connection and not from the answer.
    t.server.reply({200, R"({"wuid":"1","picture":"p","name":"n"})"});
    std::string erro;
    EXPECT_NO_THROW(t.api.ObterDadosContato("11987654321", erro));
    expectErrorText(erro, kProfilePrefix, "");
    // The connection fails during the TLS handshake, before any HTTP request is sent, so the
    // server has nothing to record.
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// Each comma separates two pieces and empty pieces are kept, so the entries line up with what the
// caller wrote: "11987654321,,4187654321," has three commas and gives four entries, the second and
// fourth empty. Only the empty input gives no entry at all. A piece without digits, such as " x",
// becomes an empty entry, and numbers that are too short or too long pass through as their digits.
TEST(ExistWhats, CommasSplitIntoNormalisedNumbers) {
    const struct {
        const char* numeros;
        const char* numbers;
    } cases[] = {
        {"", "[]"},
        {",", R"(["",""])"},
        {"11987654321", R"(["5511987654321"])"},
        {"11987654321,,4187654321,", R"(["5511987654321","","554187654321",""])"},
        {"11987654321, 87654321", R"(["5511987654321","559987654321"])"},
        {" , x", R"(["",""])"},
        {"1234567,12345678901234", R"(["1234567","12345678901234"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numeros);
        // A new server for each row, so that lastRequest() cannot return the request of an earlier
        // row.
        ClientOnServer t;
        t.server.reply({200, "[]"});
        std::string erro;
        t.api.ExistWhats(c.numeros, erro);
        EXPECT_EQ(t.server.lastRequest().body, std::string(R"({"numbers":)") + c.numbers + "}");
    }
}

// Elements are copied until the first one that is not an object. With an object, a string and
// another object, the result holds the first element only, together with an error; the third is
// never reached. So a result and an error can come together, and callers must look at both.
TEST(ExistWhats, ResultsErrorsAndPartialResults) {
    const char* const kBody401 =
        R"({"status":401,"error":"Unauthorized","response":{"message":"Unauthorized"}})";
    const struct {
        const char* name;
        Reply reply;
        // No value means that no array was received; "[]" means that one was, but nothing was
        // copied from it. The row with [null] expects the latter, along with an error.
        std::optional<std::string> result;  // the result written as JSON
        std::string erro;                   // exact, unless `mentions` is set: then a prefix
        const char* mentions;               // a text the error must contain
    } cases[] = {
        {"every element copied",
         {200, R"([{"exists":true,"jid":"5511@s.whatsapp.net","number":"5511"},{"exists":false}])"},
         R"([{"exists":true,"jid":"5511@s.whatsapp.net","number":"5511"},{"exists":false}])",
         "",
         nullptr},
        {"an empty array", {200, "[]"}, "[]", "", nullptr},
        {"no JSON",
         {200, "Bad gateway", "text/plain"},
         std::nullopt,
         "Resposta inválida do servidor.",
         nullptr},
        {"an empty body", {200, ""}, std::nullopt, "Resposta inválida do servidor.", nullptr},
        {"an object", {200, R"({"exists":true})"}, std::nullopt, kCheckPrefix, ""},
        {"the second element is a string",
         {200, R"([{"exists":true},"x",{"exists":false}])"},
         R"([{"exists":true}])",
         kCheckPrefix,
         ""},
        {"the first element is null", {200, R"([null])"}, "[]", kCheckPrefix, ""},
        {"protocol error carries the body",
         {401, kBody401},
         std::nullopt,
         std::string(kCheckPrefix) + kBody401,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = reportedCall<std::optional<JsonValue>>(
            c.reply,
            [](TApiVaVovazo& a, std::string& e) { return a.ExistWhats("11987654321", e); });
        // Must stop the test on a mismatch: the comparison below dereferences both values after
        // testing only one of them.
        ASSERT_EQ(got.result.has_value(), c.result.has_value());
        if (got.result) {
            // Compared as written JSON, so the rows also fix the order of members within each
            // element.
            EXPECT_EQ(writeJson(*got.result), *c.result);
        }
        expectErrorText(got.erro, c.erro, c.mentions);
    }
}

TEST(ExistWhats, AnUnreachableServerIsReportedNotRaised) {
    ClientOnServer t;
    // Replaces the address of the fake server, which stays unused here. Port 1 on the local
    // machine is expected to have no listener, so the connection fails at once instead of running
    // into a time-out.
    t.api.setEvolutionApiURL("https://127.0.0.1:1");
    std::string erro;
    // Declared outside the macro, because a variable declared inside EXPECT_NO_THROW would be gone
    // before the checks that follow.
    std::optional<JsonValue> got;
    EXPECT_NO_THROW(got = t.api.ExistWhats("11987654321", erro));
    EXPECT_FALSE(got.has_value());
    expectErrorText(erro, kCheckPrefix, "");
}

}  // namespace
}  // namespace evolution
