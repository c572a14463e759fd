// Groups over the wire: the group list on a worker (its reading rules, its
// silent failures, its event on this thread and never after the component is
// gone) and the members of one group.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_on_server.h"
#include "errors.h"
#include "outcomes.h"
#include "worker_events.h"

namespace evolution {
namespace {

using namespace std::chrono_literals;
using testing::ClientOnServer;
using testing::deliverQueued;
using testing::expectErrorText;
using testing::expectWire;
using testing::FakeServer;
using testing::kInstanceKey;
using testing::Reply;
using testing::reportedCall;
using testing::WorkerEvents;

// The first group fills the fields the tests read, while the second has just an id, a subject and
// a flag. Whatever else is read from the second one shows the defaults for absent members.
constexpr const char* kTwoGroups = R"([
  {"id":"120363025246125486@g.us","subject":"Vendas","subjectOwner":"5511987654321@s.whatsapp.net",
   "subjectTime":1700000000,"pictureUrl":null,"size":3,"creation":1690000000,
   "owner":"5511987654321@s.whatsapp.net","desc":"Equipe","descId":"D1","restrict":true,"announce":false},
  {"id":"1203@g.us","subject":"Avisos","announce":true}
])";

// Runs ObterGrupos against `answer`; the events it raised (none on failure).
std::vector<TGrupos> groupsFrom(const Reply& answer) {
    // An empty result means that no event was raised. One event holding an empty list is a
    // different outcome, a vector of size 1, and the tests below rely on this difference to tell a
    // silent failure from an answer without groups.
    ClientOnServer t;
    t.server.reply(answer);
    WorkerEvents<TGrupos> events;
    t.api.OnObterGrupos = events.handler(t.api);
    t.api.ObterGrupos();
    // The result comes back through this thread's event queue, so it must be delivered before
    // `events.values` is read; returning earlier would make a success look like a silent failure.
    deliverQueued();
    return events.values;
}

// The steps run from a held request to a released answer, a finished worker and a processed queue.
// The event list is checked between the last two, so a handler called straight from the worker
// would show up as an early entry.
TEST(ObterGrupos, ReturnsAtOnceAndRaisesTheEventOnThisThread) {
    ClientOnServer t(TVersionOption::V2);
    t.server.reply({200, kTwoGroups, "application/json", /*hold=*/true});
    WorkerEvents<TGrupos> events;
    t.api.OnObterGrupos = events.handler(t.api);

    t.api.ObterGrupos();  // the server holds its answer: a blocking call would hang here
    // The worker sends the request in its own time, so the test waits for its arrival before it
    // looks at the last request. It stops here if none comes.
    ASSERT_TRUE(t.server.waitForRequests(1));
    expectWire(t.server.lastRequest(), {"GET", "/group/fetchAllGroups/loja?getParticipants=false",
                                        kInstanceKey, std::nullopt});
    t.server.release();
    // This waits for the workers to end but delivers nothing, as the next check shows.
    ASSERT_TRUE(waitForWorkers(5s));
    EXPECT_TRUE(events.values.empty());  // queued, not yet delivered
    // One pass over the queue is enough, because the worker has ended and its event is already
    // posted.
    QCoreApplication::processEvents();
    ASSERT_EQ(events.values.size(), 1u);
    // The id was recorded when the handler ran. Equality shows that it ran on the thread that
    // processes the queue and not on the worker.
    EXPECT_EQ(events.threads[0], std::this_thread::get_id());

    const TGrupos& groups = events.values[0];
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].ID, "120363025246125486@g.us");
    EXPECT_EQ(groups[0].Subject, "Vendas");
    EXPECT_EQ(groups[0].SubjectOwner, "5511987654321@s.whatsapp.net");
    EXPECT_EQ(groups[0].SubjectTime, 1700000000);
    EXPECT_EQ(groups[0].Creation, 1690000000);
    EXPECT_EQ(groups[0].Owner, "5511987654321@s.whatsapp.net");
    EXPECT_EQ(groups[0].Desc, "Equipe");
    EXPECT_EQ(groups[0].DescId, "D1");
    EXPECT_TRUE(groups[0].Restrict);
    EXPECT_FALSE(groups[0].Announce);
    EXPECT_EQ(groups[1].ID, "1203@g.us");
    // Absent members raise no error: the number reads as 0, the text as "" and the flag as false.
    EXPECT_EQ(groups[1].SubjectTime, 0);
    EXPECT_EQ(groups[1].Desc, "");
    EXPECT_FALSE(groups[1].Restrict);
    EXPECT_TRUE(groups[1].Announce);
}

TEST(ObterGrupos, EachMemberIsTakenByItsKind) {
    // Each element is put in brackets to make a list of one group, and its check looks at the
    // members that row is about. No row makes the list fail: a value of an unexpected kind gives a
    // default or its own text. Note the first two rows: a null desc reads as the text "null",
    // while an absent one reads as "".
    const struct {
        const char* element;
        std::function<void(const TGrupo&)> check;
    } cases[] = {
        {R"({"desc":null})", [](const TGrupo& g) { EXPECT_EQ(g.Desc, "null"); }},
        {R"({"subject":"x"})", [](const TGrupo& g) { EXPECT_EQ(g.Desc, ""); }},
        {R"({"id":120363,"subject":{"a":1},"owner":false})",
         [](const TGrupo& g) {
             // Text members take the text of a plain value, so the number 120363 becomes "120363"
             // and false becomes "false". An object has no such text here and gives "".
             EXPECT_EQ(g.ID, "120363");
             EXPECT_EQ(g.Subject, "");
             EXPECT_EQ(g.Owner, "false");
         }},
        {R"({"subjectTime":"1700000000","creation":null})",
         [](const TGrupo& g) {
             // The leniency does not run the other way: digits in quotes are not turned into a
             // number, so "1700000000" gives 0, just like null.
             EXPECT_EQ(g.SubjectTime, 0);
             EXPECT_EQ(g.Creation, 0);
         }},
        {R"({"subjectTime":9223372036854775807,"creation":-5})",
         [](const TGrupo& g) {
             // This is 2^63 - 1, the largest value a signed 64-bit field holds. One more makes the
             // list fail, as the failure table below shows. Negative times pass unchanged.
             EXPECT_EQ(g.SubjectTime, INT64_MAX);
             EXPECT_EQ(g.Creation, -5);
         }},
        {R"({"restrict":"true","announce":1})",
         [](const TGrupo& g) {
             // The flag needs a JSON true: neither the text "true" nor the number 1 sets it.
             EXPECT_FALSE(g.Restrict);
             EXPECT_FALSE(g.Announce);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const auto raised = groupsFrom({200, std::string("[") + c.element + "]"});
        // Both sizes are asserted before the indexing below: one event, then one group in it.
        ASSERT_EQ(raised.size(), 1u);
        ASSERT_EQ(raised[0].size(), 1u);
        c.check(raised[0][0]);
    }
}

TEST(ObterGrupos, AnEmptyListIsStillAnEvent) {
    const auto raised = groupsFrom({200, "[]"});
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(raised[0].empty());
}

TEST(ObterGrupos, AnyFailureEndsTheWorkerSilently) {
    // A failure drops the entire list: in the first row group "a" is readable, yet no event
    // carries it. Time members that are numbers but no 64-bit integers belong here, unlike texts
    // and nulls, which read as 0. The form counts too, since 1.69e9 equals 1690000000 but is
    // refused, and 9223372036854775808 is one past the largest value.
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"fractional creation in the second group",
         {200, R"([{"id":"a","creation":1},{"id":"b","creation":1690000000.5}])"}},
        {"creation in exponent form", {200, R"([{"creation":1.69e9}])"}},
        {"subjectTime beyond 64 bits", {200, R"([{"subjectTime":9223372036854775808}])"}},
        {"an object instead of a list", {200, R"({"groups":[]})"}},
        {"an element that is no object", {200, R"([{"id":"a"},"b"])"}},
        {"no JSON", {200, "<html>", "text/html"}},
        {"unauthorised", {401, R"({"status":401})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector of events is what must be empty; an event with an empty list would fail this
        // check.
        EXPECT_TRUE(groupsFrom(c.reply).empty());
    }
}

TEST(ObterGrupos, TheHandlerOfTheMomentOfDeliveryIsRaised) {
    ClientOnServer t;
    t.server.reply({200, "[]"});
    t.api.ObterGrupos();  // no handler yet: the request is made all the same
    WorkerEvents<TGrupos> events;
    // Setting the handler after the call does not race with the worker, because nothing is
    // delivered until this thread processes its queue in the next step.
    t.api.OnObterGrupos = events.handler(t.api);
    deliverQueued();
    EXPECT_EQ(t.server.requestCount(), 1u);
    EXPECT_EQ(events.values.size(), 1u);

    t.api.ObterGrupos();
    // The second request goes out as before, but its result finds no handler at delivery and is
    // dropped. The request count therefore rises to 2 while the event count stays at 1.
    t.api.OnObterGrupos = nullptr;
    deliverQueued();
    EXPECT_EQ(t.server.requestCount(), 2u);
    EXPECT_EQ(events.values.size(), 1u);
}

TEST(ObterGrupos, TheWorkerUsesTheSettingsOfTheMomentOfTheCall) {
    ClientOnServer t;
    t.server.reply({200, "[]", "application/json", /*hold=*/true});
    t.api.ObterGrupos();
    // These changes may well come before the worker has sent anything. The request can show the
    // old name and key for certain only if both were taken at the moment of the call.
    t.api.setNomeInstancia("outra");
    t.api.setChaveApi("changed");
    // The new address is not that of the fake server, so a worker that read it late would send its
    // request elsewhere and the wait below would fail.
    t.api.setEvolutionApiURL("https://127.0.0.1:1");
    ASSERT_TRUE(t.server.waitForRequests(1));
    t.server.release();
    deliverQueued();
    expectWire(t.server.lastRequest(), {"GET", "/group/fetchAllGroups/loja?getParticipants=false",
                                        kInstanceKey, std::nullopt});
}

TEST(WorkerOperations, NoEventReachesADestroyedComponent) {
    // Both worker operations run through two timings of the destruction: while the worker still
    // waits for its answer, and after it has ended with its result in the queue.
    const struct {
        const char* name;
        const char* answer;
        std::function<void(TApiVaVovazo&, int&)> start;
    } operations[] = {
        {"groups", "[]",
         [](TApiVaVovazo& api, int& raised) {
             api.OnObterGrupos = [&raised](TApiVaVovazo&, const TGrupos&) { ++raised; };
             api.ObterGrupos();
         }},
        {"profile picture", R"({"wuid":"w","profilePictureUrl":"u"})",
         [](TApiVaVovazo& api, int& raised) {
             api.OnObterFotoPerfil = [&raised](TApiVaVovazo&, const TFotoPerfilResponse&) {
                 ++raised;
             };
             api.ObterFotoPerfil("11987654321", false);
         }},
    };
    for (const auto& op : operations) {
        for (const bool queuedFirst : {false, true}) {
            SCOPED_TRACE(std::string(op.name) +
                         (queuedFirst ? ", result already queued" : ", worker still running"));
            FakeServer server;
            // Holding the answer keeps the worker busy until after the destruction. With
            // `queuedFirst` the answer goes out at once, so that the worker can finish beforehand.
            server.reply({200, op.answer, "application/json", /*hold=*/!queuedFirst});
            // The handlers keep a reference to this counter, so it is declared before the
            // component and outlives it.
            int raised = 0;
            // Owning the component through a pointer lets the test destroy it at a chosen moment
            // while the server lives on.
            auto api = std::make_unique<TApiVaVovazo>();
            api->setEvolutionApiURL(server.baseUrl());
            api->setCAFile(FakeServer::caFile());
            api->setNomeInstancia("loja");
            op.start(*api, raised);
            ASSERT_TRUE(server.waitForRequests(1));
            if (queuedFirst) {
                // Without this wait the second timing would be left to chance, since the worker
                // might still be running at the destruction.
                ASSERT_TRUE(waitForWorkers(5s));
            }
            // In the held case this happens before the release, so a destructor that waited for
            // the server's answer would be stuck here.
            api.reset();
            server.release();
            // The count below means something only after late events have had their chance to be
            // delivered.
            deliverQueued();
            EXPECT_EQ(raised, 0);
        }
    }
}

TEST(ObterMembrosGrupo, RequestEncodesTheGroupJid) {
    // Reserved characters must be escaped inside the parameter value: "@" becomes %40, "&" %26,
    // "=" %3D and a space %20. Left as it is, "a&b=c d" would end the value at "a" and start a
    // second parameter. An empty JID is not refused but sent as an empty value.
    const struct {
        const char* jid;
        const char* target;
    } cases[] = {
        {"120363025246125486@g.us", "/group/participants/loja?groupJid=120363025246125486%40g.us"},
        {"a&b=c d", "/group/participants/loja?groupJid=a%26b%3Dc%20d"},
        {"", "/group/participants/loja?groupJid="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        ClientOnServer t(TVersionOption::V2);
        t.server.reply({200, R"({"participants":[]})"});
        std::string erro;
        t.api.ObterMembrosGrupo(c.jid, erro);
        expectWire(t.server.lastRequest(), {"GET", c.target, kInstanceKey, std::nullopt});
    }
}

TEST(ObterMembrosGrupo, AdminFlagsPartialResultsAndPrefixedErrors) {
    const std::string prefix = "Erro ao obter membros do grupo: ";
    // The same text serves as the answer and as the tail of the expected error, which repeats the
    // body unchanged.
    const char* const kBody404 = R"({"status":404,"response":{"message":["Group not found"]}})";
    // The result has its full length before the participants are read. With three participants and
    // no "admin" in the second, the first is filled, reading stops, and two blank entries remain;
    // even the id "b" is not kept. In the roles row, null and "" mean no admin, while other values
    // count as admin, false included. A body that is no JSON gives an empty list without an error,
    // but JSON without a list of participants is reported.
    const struct {
        const char* name;
        Reply reply;
        std::vector<TGrupoMembro> members;
        std::string erro;      // exact, unless `mentions` is set: then a prefix
        // A null pointer asks for the exact text of `erro`. An empty string asks for the prefix
        // alone and names no further text.
        const char* mentions;  // a text the error must contain
    } cases[] = {
        {"roles",
         {200, R"({"participants":[{"id":"a","admin":null},{"id":"b","admin":"admin"},)"
               R"({"id":"c","admin":"superadmin"},{"id":"d","admin":false},{"id":"e","admin":""},)"
               R"({"id":5,"admin":true}]})"},
         {{"a", false}, {"b", true}, {"c", true}, {"d", true}, {"e", false}, {"5", true}},
         "",
         nullptr},
        {"empty", {200, R"({"participants":[]})"}, {}, "", nullptr},
        {"no JSON", {200, "<html>", "text/html"}, {}, "", nullptr},
        {"a participant without admin",
         {200,
          R"({"participants":[{"id":"a","admin":"admin"},{"id":"b"},{"id":"c","admin":null}]})"},
         {{"a", true}, {"", false}, {"", false}},
         prefix,
         "\"admin\""},
        {"a participant without id",
         {200, R"({"participants":[{"admin":"admin"}]})"},
         {{"", false}},
         prefix,
         "\"id\""},
        {"an id that is an object",
         {200, R"({"participants":[{"id":{},"admin":null}]})"},
         {{"", false}},
         prefix,
         "id"},
        {"a participant that is no object",
         {200, R"({"participants":["a"]})"},
         {{"", false}},
         prefix,
         ""},
        {"no participants", {200, R"({"id":"g"})"}, {}, prefix, "\"participants\""},
        {"participants not a list", {200, R"({"participants":{}})"}, {}, prefix, "participants"},
        {"an array answer", {200, R"([{"participants":[]}])"}, {}, prefix, ""},
        {"protocol error carries the body", {404, kBody404}, {}, prefix + kBody404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = reportedCall<TGrupoMembros>(c.reply, [](TApiVaVovazo& a, std::string& e) {
            return a.ObterMembrosGrupo("g@g.us", e);
        });
        // Blank entries left by a partial read count here too, and the loop below depends on equal
        // sizes.
        ASSERT_EQ(got.result.size(), c.members.size());
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(got.result[i].ID, c.members[i].ID) << i;
            EXPECT_EQ(got.result[i].Admin, c.members[i].Admin) << i;
        }
        expectErrorText(got.erro, c.erro, c.mentions);
    }
}

TEST(ObterMembrosGrupo, AnUntrustedServerIsReportedNotRaised) {
    ClientOnServer t(TVersionOption::V1, "wronghost");
    // The answer is a good one, so a client that accepted the certificate would return a member
    // and fail the checks below.
    t.server.reply({200, R"({"participants":[{"id":"a","admin":null}]})"});
    std::string erro;
    TGrupoMembros got;
    EXPECT_NO_THROW(got = t.api.ObterMembrosGrupo("g@g.us", erro));
    EXPECT_TRUE(got.empty());
    expectErrorText(erro, "Erro ao obter membros do grupo: ", "");
    // The connection is refused during the TLS handshake, before a request is sent.
    EXPECT_EQ(t.server.requestCount(), 0u);
}

}  // namespace
}  // namespace evolution
