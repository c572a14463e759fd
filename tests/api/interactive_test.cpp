// Location, buttons, list, group mention, Typebot flow and call offer over the
// wire: bodies per dialect, coordinate writing, and what each answer gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client_on_server.h"
#include "errors.h"
#include "outcomes.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::expectOutcome;
using testing::expectWire;
using testing::Failure;
using testing::kInstanceKey;
using testing::kSucceeds;
using testing::Outcome;
using testing::Reply;
using testing::Wire;

// An answer with both an outer key object and an id inside it, so that an operation reading the
// message identifier finds one. The wire tests discard what the call returns.
constexpr const char* kSent = R"({"key":{"remoteJid":"x@s.whatsapp.net","id":"3EB0"}})";
// Set on the client as the viewer address. It comes back as the "url" member of the typebot
// bodies, where each slash is written as \/.
constexpr const char* kViewer = "https://typebot.example.com";

// The smallest value that still shows both levels of nesting: one section holding one row. The
// texts here must agree with listMembers below, which spells out the same section as JSON.
JsonValue sections() {
    return JsonValue::array({JsonValue::object(
        {{"title", JsonValue::string("S")},
         {"rows", JsonValue::array({JsonValue::object({{"title", JsonValue::string("r")},
                                                       {"rowId", JsonValue::string("1")}})})}})});
}

// One button for each way the type is handled. The fields are type, display text, id, copy code,
// url and phone. Unused fields hold fillers such as "i" or "u", so a member sent for the wrong
// type would show up in the body. "Reply" and "COPY" show that letter case does not matter for the
// choice and is sent as given; "poll" and the empty type send just type and displayText.
const std::vector<TButtonTipo> kButtons = {
    {"Reply", "Sim", "b1", "c", "u", "p"},
    {"COPY", "Copiar", "i", "PIX123", "u", "p"},
    {"url", "Site", "i", "c", "https://loja.example/a", "p"},
    {"call", "Ligar", "i", "c", "u", "+55 (11) 9999-0000"},
    {"poll", "Outro", "i", "c", "u", "p"},
    {"", "", "", "", "", ""},
};

// One call with the answer it gets and the request it must produce. The call is a std::function
// because some rows capture a local variable and others capture nothing.
struct WireCase {
    const char* name;
    TVersionOption dialect;
    std::function<void(TApiVaVovazo&)> call;
    Reply reply;
    std::string target;
    std::string body;
};

// The result of each call is ignored here; what the answers give is tested further down. A row
// passes when method, path, key and body of the request agree.
TEST(InteractiveWire, EachOperationSendsItsBody) {
    // Captured by reference in the group mention rows, so it has to be declared before them and
    // outlive the loop. Its content is not checked in this test.
    std::string erro;
    // The number is given with punctuation and without a country code. It is expected as
    // 5511987654321: the digits 11987654321 with 55 put in front. The slash in the name shows the
    // \/ escaping in the body.
    const auto location = [](TApiVaVovazo& a) {
        a.EnviarLocalizacao("(11) 98765-4321", "Loja/Centro", "Rua A, 1", -23.5505199, -46.6333094);
    };
    const auto list = [](TApiVaVovazo& a) {
        a.EnviarLista("11987654321", "Título", "Escolha", "Abrir", "Rodapé", sections());
    };
    // The members common to both list layouts, without a closing brace. V1 puts them inside
    // "listMessage" and closes with two braces; the flat layout puts them next to "number" and
    // closes with one.
    const std::string listMembers =
        R"("title":"Título","description":"Escolha","buttonText":"Abrir","footerText":"Rodapé",)"
        R"("sections":[{"title":"S","rows":[{"title":"r","rowId":"1"}]}])";
    const auto buttons = [](TApiVaVovazo& a) {
        a.EnviarBotao("11987654321", "T", "D", "https://img/x.jpg", "F", kButtons);
    };
    // Shared by the V1 and Unknown rows, as the button body does not depend on the dialect there.
    // The phone number of the "call" button goes out exactly as written, whereas the recipient's
    // number is normalised.
    const std::string buttonsBody =
        R"({"number":"5511987654321","title":"T","description":"D","thumbnailUrl":"https:\/\/img\/x.jpg",)"
        R"("footer":"F","buttons":[{"type":"Reply","displayText":"Sim","id":"b1"},)"
        R"({"type":"COPY","displayText":"Copiar","copyCode":"PIX123"},)"
        R"({"type":"url","displayText":"Site","url":"https:\/\/loja.example\/a"},)"
        R"({"type":"call","displayText":"Ligar","phoneNumber":"+55 (11) 9999-0000"},)"
        R"({"type":"poll","displayText":"Outro"},{"type":"","displayText":""}],"options":{"delay":1200}})";
    // The recipient already carries its domain and must arrive unchanged. Each pair becomes an
    // object with "name" and "value", in the order given.
    const auto typebot = [](TApiVaVovazo& a) {
        a.ChamarFluxoTypebot("5511987654321@s.whatsapp.net", "vendas",
                             {{"nome", "Ana"}, {"pedido", "42"}}, true);
    };

    // V1 wraps the content and adds "options"; V2 mostly sends flat members. Location has no
    // Unknown row because that dialect sends nothing for it. The recipients also cover the number
    // rules: "1187654321" has ten digits, so it gets 55 in front and a 9 after the area code 11,
    // giving 5511987654321, while "+55 11 98765-4321" keeps its own 55 and does not get a second
    // one.
    const WireCase cases[] = {
        {"location V1",
         TVersionOption::V1,
         location,
         {201, kSent},
         "/message/sendLocation/loja",
         R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
         R"("locationMessage":{"name":"Loja\/Centro","address":"Rua A, 1",)"
         R"("latitude":-23.5505199,"longitude":-46.6333094}})"},
        {"location V2",
         TVersionOption::V2,
         location,
         {201, kSent},
         "/message/sendLocation/loja",
         R"({"number":"5511987654321","name":"Loja\/Centro","address":"Rua A, 1",)"
         R"("latitude":-23.5505199,"longitude":-46.6333094})"},
        {"buttons V1",
         TVersionOption::V1,
         buttons,
         {201, "{}"},
         "/message/sendButtons/loja",
         buttonsBody},
        {"buttons Unknown",
         TVersionOption::Unknown,
         buttons,
         {201, "{}"},
         "/message/sendButtons/loja",
         buttonsBody},
        {"no buttons",
         TVersionOption::V2,
         [](TApiVaVovazo& a) { a.EnviarBotao("11987654321", "T", "", "", "", {}); },
         {201, "{}"},
         "/message/sendButtons/loja",
         R"({"number":"5511987654321","title":"T","description":"","thumbnailUrl":"",)"
         R"("footer":"","buttons":[],"options":{"delay":1200}})"},
        {"list V1",
         TVersionOption::V1,
         list,
         {201, kSent},
         "/message/sendList/loja",
         R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
         R"("listMessage":{)" +
             listMembers + "}}"},
        {"list V2",
         TVersionOption::V2,
         list,
         {201, kSent},
         "/message/sendList/loja",
         R"({"number":"5511987654321",)" + listMembers + "}"},
        {"list Unknown is flat too",
         TVersionOption::Unknown,
         list,
         {201, kSent},
         "/message/sendList/loja",
         R"({"number":"5511987654321",)" + listMembers + "}"},
        {"group mention",
         TVersionOption::V1,
         [&](TApiVaVovazo& a) {
             // A group identifier is passed through as the number, without the digit rules that
             // apply to a phone.
             a.SendMessageGhostMentionToGroup("120363025246125486@g.us", "Atenção a todos", erro);
         },
         {201, kSent},
         "/message/sendText/loja",
         R"({"number":"120363025246125486@g.us","options":{"delay":1200,"presence":"composing",)"
         R"("mentions":{"everyOne":true}},"textMessage":{"text":"Atenção a todos"}})"},
        {"group mention V2, flat with the 2.x member",
         TVersionOption::V2,
         [&](TApiVaVovazo& a) {
             // The same call as in V1, but the flag moves from options.mentions.everyOne to a
             // top-level mentionsEveryOne.
             a.SendMessageGhostMentionToGroup("120363025246125486@g.us", "Atenção a todos", erro);
         },
         {201, kSent},
         "/message/sendText/loja",
         R"({"number":"120363025246125486@g.us","text":"Atenção a todos","delay":1200,)"
         R"("presence":"composing","mentionsEveryOne":true})"},
        {"group mention Unknown as in V1",
         TVersionOption::Unknown,
         [&](TApiVaVovazo& a) { a.SendMessageGhostMentionToGroup("g@g.us", "oi", erro); },
         {201, kSent},
         "/message/sendText/loja",
         R"({"number":"g@g.us","options":{"delay":1200,"presence":"composing",)"
         R"("mentions":{"everyOne":true}},"textMessage":{"text":"oi"}})"},
        {"typebot",
         TVersionOption::V2,
         typebot,
         {200, ""},
         "/typebot/start/loja",
         R"({"url":"https:\/\/typebot.example.com","typebot":"vendas",)"
         R"("remoteJid":"5511987654321@s.whatsapp.net","startSession":true,"variables":[)"
         R"({"name":"nome","value":"Ana"},{"name":"pedido","value":"42"}]})"},
        {"typebot without variables",
         TVersionOption::Unknown,
         [](TApiVaVovazo& a) { a.ChamarFluxoTypebot("1187654321", "f", {}, false); },
         {200, ""},
         "/typebot/start/loja",
         R"({"url":"https:\/\/typebot.example.com","typebot":"f",)"
         R"("remoteJid":"5511987654321@s.whatsapp.net","startSession":false,"variables":[]})"},
        {"call offer V2",
         TVersionOption::V2,
         [](TApiVaVovazo& a) { a.FazerLigacao("+55 11 98765-4321", 15); },
         {201, R"({"id":"CALL"})"},
         "/call/offer/loja",
         R"({"number":"5511987654321","callDuration":15})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and client for each row, so the last request cannot be one left by an
        // earlier row.
        ClientOnServer t(c.dialect);
        // Set for all rows, though it reaches the body in the typebot rows alone. It has to be set
        // before the call that uses it.
        t.api.setTypebotViewerURL(kViewer);
        t.server.reply(c.reply);
        c.call(t.api);
        // These operations carry the instance key, unlike the inventory queries, which use the
        // global one.
        expectWire(t.server.lastRequest(), {"POST", c.target, kInstanceKey, c.body});
    }
}

// The space becomes %20 and the slash %2F. Left as it is, the slash would split the name into two
// path segments.
TEST(InteractiveWire, TheInstanceNameIsEncodedInThePath) {
    ClientOnServer t(TVersionOption::V2);
    // Replaces the name "loja" that the other tests see in their paths.
    t.api.setNomeInstancia("minha loja/1");
    t.server.reply({201, kSent});
    t.api.EnviarLocalizacao("11987654321", "", "", 1, 2);
    EXPECT_EQ(t.server.lastRequest().target, "/message/sendLocation/minha%20loja%2F1");
}

// Location is not sent in the Unknown dialect, and a call offer is sent in V2 alone. The refusal
// is quiet: an empty text comes back and nothing is raised.
TEST(InteractiveWire, DialectsWithoutTheOperationSendNothing) {
    const struct {
        const char* name;
        TVersionOption dialect;
        std::function<std::string(TApiVaVovazo&)> call;
    } cases[] = {
        {"location Unknown", TVersionOption::Unknown,
         [](TApiVaVovazo& a) { return a.EnviarLocalizacao("11987654321", "n", "e", 1, 2); }},
        {"call V1", TVersionOption::V1,
         [](TApiVaVovazo& a) { return a.FazerLigacao("11987654321", 10); }},
        {"call Unknown", TVersionOption::Unknown,
         [](TApiVaVovazo& a) { return a.FazerLigacao("11987654321", 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t(c.dialect);
        // Holds an identifier both at the top level and under "key". If a request did go out,
        // either operation would return "X" and the next check would fail.
        t.server.reply({201, R"({"key":{"id":"X"},"id":"X"})"});
        EXPECT_EQ(c.call(t.api), "");
        EXPECT_EQ(t.server.requestCount(), 0u);
    }
}

// The value is rounded to 15 significant digits and trailing zeros are dropped, so
// 123.456789012345678 becomes 123.456789012346. From 0.0001 upwards it is written plainly, even at
// 9.87654321e20; smaller values use an exponent without padding, as 1.2E-5. The choice is made
// after rounding, and negative zero loses its sign.
TEST(EnviarLocalizacao, CoordinatesAreWrittenAsPeopleWriteThem) {
    const struct {
        double value;
        const char* literal;
    } cases[] = {
        {-23.5505199, "-23.5505199"},
        {45, "45"},
        {180, "180"},
        {100, "100"},
        {0.1, "0.1"},
        {0.000012, "1.2E-5"},
        {0.000001, "1E-6"},
        {-0.00001, "-1E-5"},
        {2.0 / 3.0 * 1e-7, "6.66666666666667E-8"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00009999999999999999, "0.0001"},  // rounds up to the plain range
        {1.0 / 3.0, "0.333333333333333"},
        {123.456789012345678, "123.456789012346"},
        {-179.99999999999999, "-180"},
        {123456789012345, "123456789012345"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {9.87654321e20, "987654321000000000000"},
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        ClientOnServer t(TVersionOption::V2);
        t.server.reply({201, kSent});
        // The same value serves as latitude and longitude, so both are checked in one request.
        // Values far beyond 180 are sent as well: the call does not check the geographic range.
        t.api.EnviarLocalizacao("11987654321", "", "", c.value, c.value);
        // The raw text is compared because the spelling is what is tested. Once parsed, 1.2E-5 and
        // 0.000012 would be the same number.
        EXPECT_EQ(t.server.lastRequest().body,
                  std::string(R"({"number":"5511987654321","name":"","address":"","latitude":)") +
                      c.literal + R"(,"longitude":)" + c.literal + "}");
    }
}

// JSON has no number form for NaN or infinity, so the call has to raise before a request is made.
TEST(EnviarLocalizacao, ANonFiniteCoordinateIsRefusedBeforeSending) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ClientOnServer t(TVersionOption::V1);
        EXPECT_THROW(t.api.EnviarLocalizacao("11987654321", "", "", bad, 0), TypeError);
        EXPECT_EQ(t.server.requestCount(), 0u);
    }
}

// A call's text result, when it raises nothing.
// The only member an identifier read can miss is "id".
void expectResult(const std::function<std::string()>& call, const std::string& result,
                  const Outcome& outcome, const Reply& reply) {
    // Stays empty when the call raises, since the assignment is then never reached.
    std::string got;
    expectOutcome(
        outcome, [&] { got = call(); }, reply, "id");
    // An outcome without a value means success. On a failure there is no result to compare, so the
    // text column of such a row is not looked at.
    if (!outcome) {
        EXPECT_EQ(got, result);
    }
}

// The identifier is read from key.id. A number is turned into text, and null gives an empty text.
// An answer that is no JSON, or an object whose "key" is absent or no object, also gives an empty
// text. Once "key" is an object its "id" must exist, otherwise the lookup fails, and it must not
// be an object itself.
TEST(EnviarLocalizacao, TheAnswerGivesTheMessageIdentifier) {
    const struct {
        Reply reply;
        const char* id;
        Outcome outcome;
    } cases[] = {
        {{201, R"({"key":{"id":"3EB0ABC"}})"}, "3EB0ABC", kSucceeds},
        {{201, R"({"key":{"id":12}})"}, "12", kSucceeds},
        {{201, R"({"key":{"id":null}})"}, "", kSucceeds},
        {{201, "accepted", "text/plain"}, "", kSucceeds},
        {{201, ""}, "", kSucceeds},
        {{201, R"({"key":"3EB0"})"}, "", kSucceeds},
        {{201, "{}"}, "", kSucceeds},
        {{201, R"({"key":{}})"}, "", Failure::Lookup},
        {{201, R"({"key":{"id":{}}})"}, "", Failure::Type},
        {{201, R"([{"key":{"id":"x"}}])"}, "", Failure::Type},
        {{400, R"({"status":400})"}, "", Failure::Protocol},
    };
    for (const auto& c : cases) {
        // The rows have no name, so the answer body identifies the one that failed.
        SCOPED_TRACE(c.reply.body);
        ClientOnServer t(TVersionOption::V1);
        t.server.reply(c.reply);
        // The reply is passed on as well, so that a failure can be checked against the answer that
        // caused it.
        expectResult([&] { return t.api.EnviarLocalizacao("11987654321", "", "", 1, 1); }, c.id,
                     c.outcome, c.reply);
    }
}

// The identifier is at the top level here and is read more leniently than key.id: a missing "id",
// or one that is an object or array, gives an empty text instead of an error. An answer that is an
// array as a whole still raises.
TEST(FazerLigacao, TheAnswerGivesTheCallIdentifier) {
    const struct {
        Reply reply;
        const char* id;
        Outcome outcome;
    } cases[] = {
        {{201, R"({"id":"CALL1"})"}, "CALL1", kSucceeds},
        {{201, R"({"id":5})"}, "5", kSucceeds},
        {{201, R"({"id":null})"}, "", kSucceeds},
        {{201, R"({"id":{"a":1}})"}, "", kSucceeds},
        {{201, R"({"id":[1]})"}, "", kSucceeds},
        {{201, "{}"}, "", kSucceeds},
        {{201, "<html>", "text/html"}, "", kSucceeds},
        {{201, R"(["CALL1"])"}, "", Failure::Type},
        {{404, R"({"status":404})"}, "", Failure::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        // V2 is needed, as the other dialects return before sending and would never see the
        // answer.
        ClientOnServer t(TVersionOption::V2);
        t.server.reply(c.reply);
        expectResult([&] { return t.api.FazerLigacao("11987654321", 5); }, c.id, c.outcome,
                     c.reply);
    }
}

// The call returns nothing, so the answer matters just for whether it raises. Plain text passes,
// but valid JSON of another shape, such as an array or a bare string, is a type error.
TEST(EnviarBotao, OnlyAnObjectOrNoJsonIsAnAcceptableAnswer) {
    const struct {
        Reply reply;
        Outcome outcome;
    } cases[] = {
        {{201, R"({"key":{"id":"x"}})"}, kSucceeds},
        {{201, "ok", "text/plain"}, kSucceeds},
        {{201, "[]"}, Failure::Type},
        {{201, R"("sent")"}, Failure::Type},
        {{400, R"({"response":{"message":["Method not available on WhatsApp Baileys"]}})"},
         Failure::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        ClientOnServer t(TVersionOption::V1);
        t.server.reply(c.reply);
        expectOutcome(
            c.outcome, [&] { t.api.EnviarBotao("11987654321", "T", "D", "", "F", kButtons); },
            c.reply);
    }
}

// The status alone decides: 201 gives true whatever the body, even empty or plain text. Other
// successes such as 200 and 202 give false without raising, and a 400 raises.
TEST(EnviarLista, OnlyACreatedAnswerCountsAsSent) {
    const struct {
        TVersionOption dialect;
        Reply reply;
        bool sent;
        Outcome outcome;
    } cases[] = {
        {TVersionOption::V1, {201, kSent}, true, kSucceeds},
        {TVersionOption::V2, {201, "not even JSON", "text/plain"}, true, kSucceeds},
        {TVersionOption::Unknown, {201, ""}, true, kSucceeds},
        {TVersionOption::V1, {200, kSent}, false, kSucceeds},
        {TVersionOption::V2, {202, kSent}, false, kSucceeds},
        {TVersionOption::V1, {400, R"({"status":400})"}, false, Failure::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        ClientOnServer t(c.dialect);
        t.server.reply(c.reply);
        // Starts as the opposite of the expected value, so the comparison cannot pass unless the
        // call has assigned its result.
        bool sent = !c.sent;
        expectOutcome(
            c.outcome,
            [&] { sent = t.api.EnviarLista("11987654321", "T", "D", "B", "F", sections()); },
            c.reply);
        if (!c.outcome) {
            EXPECT_EQ(sent, c.sent);
        }
    }
}

// The body of the first answer is not JSON and the call still gives true, so the body does not
// decide the result.
TEST(SendMessageGhostMentionToGroup, ReturnsTrueOrRaisesButNeverReportsThroughErroMsg) {
    ClientOnServer t;
    t.server.reply({201, "whatever"});
    // Filled beforehand so that the check shows the call emptying it.
    std::string erro = "left from before";
    EXPECT_TRUE(t.api.SendMessageGhostMentionToGroup("g@g.us", "oi", erro));
    EXPECT_EQ(erro, "");

    t.server.reply({500, R"({"status":500,"response":{"message":"Connection Closed"}})"});
    // Filled again, because the first call has emptied it. The text must be cleared even when the
    // call leaves by an exception.
    erro = "left from before";
    EXPECT_THROW(t.api.SendMessageGhostMentionToGroup("g@g.us", "oi", erro), ProtocolError);
    EXPECT_EQ(erro, "");
}

// The body comes back unchanged, including an empty one and the broken JSON "[1,", so it cannot
// have been parsed on the way. Both 200 and 201 count as success.
TEST(ChamarFluxoTypebot, ReturnsTheAnswerTextUnread) {
    for (const Reply& reply : std::vector<Reply>{{200, ""},
                                                 {200, R"({"typebot":{"id":"x"}})"},
                                                 {201, "iniciado às 10h", "text/plain"},
                                                 {200, "[1,"}}) {
        SCOPED_TRACE(reply.body);
        ClientOnServer t(TVersionOption::V2);
        t.server.reply(reply);
        EXPECT_EQ(t.api.ChamarFluxoTypebot("11987654321", "f", {}, true), reply.body);
    }
    ClientOnServer t(TVersionOption::V2);
    t.server.reply({404, "{}"});
    // An error status raises; its body is not handed back as if it were a result.
    EXPECT_THROW(t.api.ChamarFluxoTypebot("11987654321", "f", {}, true), ProtocolError);
}

// V2 is chosen because location and call offer send nothing in some other dialects, and would then
// return quietly instead of reaching the connection.
TEST(InteractiveTransport, AnUntrustedServerIsAnErrorForEveryOperation) {
    ClientOnServer t(TVersionOption::V2, "unknown");
    // An answer is ready, so the errors below cannot come from the server having none to give.
    t.server.reply({201, kSent});
    std::string erro;
    EXPECT_THROW(t.api.EnviarLocalizacao("11987654321", "", "", 1, 1), TransportError);
    EXPECT_THROW(t.api.EnviarBotao("11987654321", "", "", "", "", {}), TransportError);
    EXPECT_THROW(t.api.EnviarLista("11987654321", "", "", "", "", sections()), TransportError);
    // Empty texts and a bare "g" are not refused on their own account: the error is still the one
    // from the connection.
    EXPECT_THROW(t.api.SendMessageGhostMentionToGroup("g", "", erro), TransportError);
    EXPECT_THROW(t.api.ChamarFluxoTypebot("11987654321", "", {}, true), TransportError);
    EXPECT_THROW(t.api.FazerLigacao("11987654321", 1), TransportError);
    // The connection fails before the server has counted a single request.
    EXPECT_EQ(t.server.requestCount(), 0u);
}

}  // namespace
}  // namespace evolution
