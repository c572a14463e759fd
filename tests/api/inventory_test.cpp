// Instance inventory over the wire: the list in both answer shapes, the
// per-member reading rules, and the details of the configured instance.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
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
using testing::kGlobalKey;
using testing::kSucceeds;
using testing::Outcome;
using testing::Reply;

// Every event raised during a test, in order.
struct InventoryEvents {
    // One entry per event, not per instance: an answer with two instances gives one entry of size
    // two.
    std::vector<TInstances> raised;
    // The handler keeps a pointer to this object and a reference to the client. Both must stay in
    // place for as long as the client can raise events, so this object must not be copied or moved
    // after attaching.
    void attach(TApiVaVovazo& api) {
        api.OnObterInstancias = [this, &api](TApiVaVovazo& sender, const TInstances& list) {
            // The sender has to be the very client the handler was attached to, hence the
            // comparison of addresses.
            EXPECT_EQ(&sender, &api);
            // Stores a copy, because the list arrives as a reference and is read after the call
            // has returned.
            raised.push_back(list);
        };
    }
};

// The list as the client read it from `answer`; fails the test when no event came.
TInstances listFrom(const std::string& answer) {
    ClientOnServer t;
    t.server.reply({200, answer});
    InventoryEvents events;
    events.attach(t.api);
    t.api.obterInstancias();
    // Guards the index below. ADD_FAILURE is used because the ASSERT macros return without a value
    // and so cannot be used in a function that returns one.
    if (events.raised.size() != 1) {
        ADD_FAILURE() << "expected one event, got " << events.raised.size();
        return {};
    }
    return events.raised[0];
}

// Both queries send the same request in all three dialects. They differ in the instanceName
// parameter, which the list query leaves out even though the client has a name set.
TEST(InventoryWire, BothQueriesUseTheGlobalKeyAndNoBody) {
    // In the last row the name contains & and =, which would otherwise cut the parameter short or
    // look like another one. The é becomes the two bytes of its UTF-8 form, %C3%A9.
    const struct {
        const char* name;
        std::string instance;
        std::function<void(TApiVaVovazo&)> call;
        std::string target;
    } cases[] = {
        {"list", "loja", [](TApiVaVovazo& a) { a.obterInstancias(); }, "/instance/fetchInstances"},
        {"details", "loja", [](TApiVaVovazo& a) { a.obterDadosInstancia(); },
         "/instance/fetchInstances?instanceName=loja"},
        {"details of a name that needs encoding", "a b&c=d/é",
         [](TApiVaVovazo& a) { a.obterDadosInstancia(); },
         "/instance/fetchInstances?instanceName=a%20b%26c%3Dd%2F%C3%A9"},
    };
    for (const TVersionOption dialect :
         {TVersionOption::V1, TVersionOption::V2, TVersionOption::Unknown}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ClientOnServer t(dialect);
            t.api.setNomeInstancia(c.instance);
            // An empty array is a valid answer for the list query but a type error for the details
            // query, which is why the call is wrapped in a try.
            t.server.reply({200, "[]"});
            try {
                c.call(t.api);
            } catch (const ApiError&) {
                // The details query refuses an array; only the request matters here.
            }
            // The global key is expected here, and nullopt stands for a request without a body.
            expectWire(t.server.lastRequest(), {"GET", c.target, kGlobalKey, std::nullopt});
        }
    }
}

// The shape is decided for each element: if it has an object "instance", the members are read from
// that object, otherwise from the element itself. One answer may therefore mix both.
TEST(ObterInstancias, ReadsWrappedAndFlatElementsOfOneAnswer) {
    const TInstances list = listFrom(R"([
      {"instance":{"instanceName":"loja","instanceId":"id-1","owner":"5511987654321@s.whatsapp.net",
        "profileName":"Loja","profileStatus":"aberto","profilePictureUrl":"https://pps/1",
        "profilePicUrl":"https://pps/a","status":"open","serverUrl":"https://srv","apikey":"K1",
        "integration":{"integration":"WHATSAPP-BAILEYS","webhook_wa_business":"https://wh"}}},
      {"id":"id-2","name":"filial","connectionStatus":"close","ownerJid":"5521912345678@s.whatsapp.net",
       "profileName":"Filial","profilePicUrl":null,"integration":"WHATSAPP-BAILEYS","token":"K2",
       "clientName":"evolution_v2","disconnectionReasonCode":401,"disconnectionObject":"{\"error\":1}",
       "Setting":{"rejectCall":true,"msgCall":"ocupado","groupsIgnore":"TRUE","alwaysOnline":0,
         "readMessages":"1","readStatus":false,"syncFullHistory":"false",
         "createdAt":"2024-01-02T03:04:05.000Z","updatedAt":null},
       "_count":{"Message":12,"Contact":"7","Chat":"x"}}
    ])");
    // Stops the test here if an element is missing, since both are accessed by index below.
    ASSERT_EQ(list.size(), 2u);

    // Several members present in the answer stay empty in this query, among them profileStatus,
    // serverUrl and the webhook inside "integration". The details query does read those.
    const TInstanceDetail& wrapped = list[0];
    EXPECT_EQ(wrapped.InstanceName, "loja");
    EXPECT_EQ(wrapped.InstanceId, "id-1");
    EXPECT_EQ(wrapped.Integration, "");  // an object has no value text
    EXPECT_EQ(wrapped.Owner, "Loja");    // the profile name, in this query
    EXPECT_EQ(wrapped.ProfileName, "");
    // Taken from "owner", up to the "@".
    EXPECT_EQ(wrapped.PhoneNumber, "5511987654321");
    // The answer has both spellings with different addresses; this query takes profilePicUrl.
    EXPECT_EQ(wrapped.ProfilePictureUrl, "https://pps/a");
    EXPECT_EQ(wrapped.ProfileStatus, "");
    EXPECT_EQ(wrapped.Status, "");
    // The wrapped shape calls it "status", yet it is stored as the connection status, and Status
    // itself stays empty.
    EXPECT_EQ(wrapped.ConnectionStatus, "open");
    EXPECT_EQ(wrapped.ServerUrl, "");
    EXPECT_EQ(wrapped.ApiKey, "K1");
    EXPECT_EQ(wrapped.WebhookWaBusiness, "");
    // Without a settings object or counters, the fields keep their initial false and 0.
    EXPECT_FALSE(wrapped.Settings.RejectCall);
    EXPECT_EQ(wrapped.Count.MessageCount, 0);

    const TInstanceDetail& flat = list[1];
    EXPECT_EQ(flat.InstanceName, "filial");
    EXPECT_EQ(flat.InstanceId, "id-2");
    EXPECT_EQ(flat.Integration, "WHATSAPP-BAILEYS");
    EXPECT_EQ(flat.Owner, "Filial");
    EXPECT_EQ(flat.PhoneNumber, "5521912345678");
    EXPECT_EQ(flat.ProfilePictureUrl, "");
    // The flat shape has no "apikey", so "token" supplies the key.
    EXPECT_EQ(flat.ApiKey, "K2");
    EXPECT_EQ(flat.ClientName, "evolution_v2");
    EXPECT_EQ(flat.ConnectionStatus, "close");
    EXPECT_EQ(flat.Status, "");
    // A number in the answer, stored as its text.
    EXPECT_EQ(flat.DisconnectionReasonCode, "401");
    // The answer holds this as a string that contains JSON. Its escapes are resolved, but the
    // content is kept as text and not parsed further.
    EXPECT_EQ(flat.DisconnectionObject, R"({"error":1})");
    EXPECT_TRUE(flat.Settings.RejectCall);
    EXPECT_EQ(flat.Settings.MsgCall, "ocupado");
    // Flags may also come as text or number: "TRUE" and "1" read as true, "false" and 0 as false.
    EXPECT_TRUE(flat.Settings.GroupsIgnore);
    EXPECT_FALSE(flat.Settings.AlwaysOnline);
    EXPECT_TRUE(flat.Settings.ReadMessages);
    EXPECT_FALSE(flat.Settings.ReadStatus);
    EXPECT_FALSE(flat.Settings.SyncFullHistory);
    EXPECT_EQ(flat.Settings.CreatedAt, "2024-01-02T03:04:05.000Z");
    EXPECT_EQ(flat.Settings.UpdatedAt, "");
    EXPECT_EQ(flat.Count.MessageCount, 12);
    // A counter sent as text is converted, so "7" gives 7. Text that is no number, like the "x"
    // for chats, gives 0.
    EXPECT_EQ(flat.Count.ContactCount, 7);
    EXPECT_EQ(flat.Count.ChatCount, 0);
}

// Each row names the field to check through a pointer to member, so one loop covers different
// fields. Some members turn null into the text "null", others skip it; which rule applies depends
// on the member.
TEST(ObterInstancias, TextMembersFollowTheirOwnNullAndNameRules) {
    using Field = std::string TInstanceDetail::*;
    // In the phone rows, "222@x@y" gives 222 because the cut is at the first "@". A value without
    // any "@" gives an empty text, not the whole value.
    const struct {
        const char* element;
        Field field;
        const char* expected;
    } cases[] = {
        // The first name present wins, even when it is null.
        {R"({"instanceName":"a","name":"b"})", &TInstanceDetail::InstanceName, "a"},
        {R"({"name":"b"})", &TInstanceDetail::InstanceName, "b"},
        {R"({"instanceName":null,"name":"b"})", &TInstanceDetail::InstanceName, "null"},
        {R"({"instanceId":7,"id":"x"})", &TInstanceDetail::InstanceId, "7"},
        {R"({"id":"x"})", &TInstanceDetail::InstanceId, "x"},
        {R"({"token":null})", &TInstanceDetail::ApiKey, "null"},
        {R"({"apikey":"k","token":"t"})", &TInstanceDetail::ApiKey, "k"},
        {R"({"status":"open","connectionStatus":"close"})", &TInstanceDetail::ConnectionStatus,
         "open"},
        {R"({"connectionStatus":"open"})", &TInstanceDetail::ConnectionStatus, "open"},
        {R"({"connectionStatus":"open"})", &TInstanceDetail::Status, ""},
        // Skip-null members keep their initial value.
        {R"({"disconnectionReasonCode":null})", &TInstanceDetail::DisconnectionReasonCode, ""},
        {R"({"disconnectionReasonCode":401})", &TInstanceDetail::DisconnectionReasonCode, "401"},
        {R"({"clientName":null})", &TInstanceDetail::ClientName, ""},
        {R"({"integration":null})", &TInstanceDetail::Integration, ""},
        {R"({"profileName":null})", &TInstanceDetail::Owner, ""},
        {R"({"profileName":true})", &TInstanceDetail::Owner, "true"},
        {R"({"profileName":"P"})", &TInstanceDetail::ProfileName, ""},
        // The phone number: "owner" unless null, then "ownerJid"; text before "@".
        {R"({"ownerJid":"5511987654321@s.whatsapp.net"})", &TInstanceDetail::PhoneNumber,
         "5511987654321"},
        {R"({"ownerJid":"5511987654321"})", &TInstanceDetail::PhoneNumber, ""},
        {R"({"owner":"111@x","ownerJid":"222@x"})", &TInstanceDetail::PhoneNumber, "111"},
        {R"({"owner":null,"ownerJid":"222@x@y"})", &TInstanceDetail::PhoneNumber, "222"},
        {R"({"owner":null,"ownerJid":null})", &TInstanceDetail::PhoneNumber, ""},
        {R"({"owner":"@x"})", &TInstanceDetail::PhoneNumber, ""},
        // A member "instance" that is no object: the element itself is read.
        {R"({"instance":"x","name":"flat"})", &TInstanceDetail::InstanceName, "flat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Each row holds a single element, so the brackets make it the array that the list query
        // expects.
        const TInstances list = listFrom(std::string("[") + c.element + "]");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].*c.field, c.expected);
    }
}

// "settings" is preferred to "Setting" when it is an object; when it is a text, as in the second
// row, "Setting" is read instead. Counters given as text fall back to 0 if they are not a whole
// number within 32 bits: "2147483648" is one too many, while "-5" is accepted.
TEST(ObterInstancias, SettingsAndCountersFromTheirObjects) {
    const struct {
        const char* element;
        bool rejectCall;
        std::string msgCall;
        std::int32_t messages;
        std::int32_t contacts;
    } cases[] = {
        {R"({"settings":{"rejectCall":true},"Setting":{"rejectCall":false}})", true, "", 0, 0},
        {R"({"settings":"x","Setting":{"rejectCall":"True","msgCall":"m"}})", true, "m", 0, 0},
        {R"({"Setting":{"msgCall":null}})", false, "", 0, 0},
        {R"({"Setting":{"msgCall":5}})", false, "5", 0, 0},
        {R"({"_count":{"Message":2147483647,"Contact":-2147483648}})", false, "", 2147483647,
         -2147483648},
        {R"({"_count":{"Message":"2147483648","Contact":null}})", false, "", 0, 0},
        {R"({"_count":{"Message":"-5","Contact":true}})", false, "", -5, 0},
        {R"({"_count":{"Message":"5x","Contact":"5.0"}})", false, "", 0, 0},
        {R"({"_count":"3"})", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const TInstances list = listFrom(std::string("[") + c.element + "]");
        ASSERT_EQ(list.size(), 1u);
        // All four fields are checked in each row, so a row also shows that members absent from it
        // keep their defaults.
        EXPECT_EQ(list[0].Settings.RejectCall, c.rejectCall);
        EXPECT_EQ(list[0].Settings.MsgCall, c.msgCall);
        EXPECT_EQ(list[0].Count.MessageCount, c.messages);
        EXPECT_EQ(list[0].Count.ContactCount, c.contacts);
    }
}

// The event count is checked inside listFrom, which fails the test unless exactly one event came.
// The empty list it returns in that case cannot hide the failure.
TEST(ObterInstancias, AnEmptyListIsStillAnEvent) {
    const TInstances list = listFrom("[]");
    EXPECT_TRUE(list.empty());
}

// An unset handler must be skipped, not called. The answer has a valid element, so reading it
// gives no reason to raise either.
TEST(ObterInstancias, WithoutAHandlerTheRequestIsStillMade) {
    ClientOnServer t;
    t.server.reply({200, R"([{"name":"a"}])"});
    EXPECT_NO_THROW(t.api.obterInstancias());
    EXPECT_EQ(t.server.requestCount(), 1u);
}

// Values that are lenient as text are strict as numbers: the number 2147483648 raises, while the
// same digits in quotes read as 0. A null flag raises too, although a null text member does not.
// The number 1e3 is refused for its form, even though its value is whole.
TEST(ObterInstancias, FailuresPropagateAndRaiseNoEvent) {
    const struct {
        const char* name;
        Reply reply;
        Failure kind;
    } cases[] = {
        {"an object", {200, R"({"instance":{}})"}, Failure::Type},
        {"no JSON", {200, "<html>", "text/html"}, Failure::Type},
        {"an empty body", {200, ""}, Failure::Type},
        {"an element that is no object", {200, R"([{"name":"a"},"b"])"}, Failure::Type},
        {"a null flag", {200, R"([{"Setting":{"rejectCall":null}}])"}, Failure::Type},
        {"a flag of another text", {200, R"([{"settings":{"readStatus":"yes"}}])"}, Failure::Type},
        {"a fractional counter", {200, R"([{"_count":{"Chat":1.5}}])"}, Failure::Type},
        {"a counter beyond 32 bits", {200, R"([{"_count":{"Chat":2147483648}}])"}, Failure::Type},
        {"a counter in exponent form", {200, R"([{"_count":{"Chat":1e3}}])"}, Failure::Type},
        {"unauthorised", {401, R"({"status":401,"error":"Unauthorized"})"}, Failure::Protocol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        InventoryEvents events;
        events.attach(t.api);
        expectOutcome(
            c.kind, [&] { t.api.obterInstancias(); }, c.reply);
        // The list is read completely before the event. In the row with "a" followed by a bare
        // "b", the good first element is not reported on its own.
        EXPECT_TRUE(events.raised.empty());
    }
}

// This query fills the fields differently from the list: Owner keeps the whole "owner" text
// instead of the profile name, ProfileName is filled, and "status" goes to Status. The phone
// number and the connection status stay empty.
TEST(ObterDadosInstancia, ReadsTheWrappedInstanceAsText) {
    ClientOnServer t;
    t.server.reply({200, R"({"instance":{"instanceName":"loja","instanceId":"id-1",
        "owner":"5511987654321@s.whatsapp.net","profileName":"Loja","profilePictureUrl":null,
        "profileStatus":{"x":1},"status":"open","serverUrl":"https://srv","apikey":123,
        "name":"ignored","integration":{"webhook_wa_business":"https://wh"}}})"});
    InventoryEvents events;
    events.attach(t.api);
    t.api.obterDadosInstancia();
    // Both sizes are asserted before indexing. The details arrive through the same event as the
    // list, as a list of one.
    ASSERT_EQ(events.raised.size(), 1u);
    ASSERT_EQ(events.raised[0].size(), 1u);
    const TInstanceDetail& d = events.raised[0][0];
    EXPECT_EQ(d.InstanceName, "loja");
    EXPECT_EQ(d.InstanceId, "id-1");
    // Kept with its domain; this query does not cut it at the "@" to get a phone number.
    EXPECT_EQ(d.Owner, "5511987654321@s.whatsapp.net");
    EXPECT_EQ(d.ProfileName, "Loja");
    EXPECT_EQ(d.ProfilePictureUrl, "");  // null reads as an empty text
    EXPECT_EQ(d.ProfileStatus, "");      // an object cannot be read as text
    EXPECT_EQ(d.Status, "open");
    EXPECT_EQ(d.ServerUrl, "https://srv");
    // The answer has a number here, which is read as its text.
    EXPECT_EQ(d.ApiKey, "123");
    // Comes from the object inside "integration", one level deeper than the other members.
    EXPECT_EQ(d.WebhookWaBusiness, "https://wh");
    EXPECT_EQ(d.PhoneNumber, "");
    EXPECT_EQ(d.ConnectionStatus, "");
}

// An object without a usable "instance", and an answer that is no JSON or is empty, end quietly
// with no event. Valid JSON that is no object raises. The list query is stricter, as it raises for
// an empty body or one that is no JSON. An "integration" that is a text does not stop the event.
TEST(ObterDadosInstancia, WhatTheAnswerLeadsTo) {
    const struct {
        const char* name;
        Reply reply;
        Outcome outcome;
        std::size_t events;
    } cases[] = {
        {"no member instance", {200, R"({"status":"ok"})"}, kSucceeds, 0},
        {"instance is no object", {200, R"({"instance":[1]})"}, kSucceeds, 0},
        {"no JSON", {200, "not json", "text/plain"}, kSucceeds, 0},
        {"an empty body", {200, ""}, kSucceeds, 0},
        {"the flat array of 2.x", {200, R"([{"name":"loja"}])"}, Failure::Type, 0},
        {"a bare string", {200, R"("loja")"}, Failure::Type, 0},
        {"integration is a text", {200, R"({"instance":{"integration":"X"}})"}, kSucceeds, 1},
        {"unauthorised", {401, R"({"status":401})"}, Failure::Protocol, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        InventoryEvents events;
        events.attach(t.api);
        expectOutcome(
            c.outcome, [&] { t.api.obterDadosInstancia(); }, c.reply);
        // Checked in the successful rows as well, because returning without an error does not by
        // itself mean that an event was raised.
        EXPECT_EQ(events.raised.size(), c.events);
    }
}

}  // namespace
}  // namespace evolution
