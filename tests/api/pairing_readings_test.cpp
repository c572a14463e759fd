// The worker readings a host uses while a phone pairs: the QR code's whole answer, the
// state, and who is linked. Each returns at once, runs on a worker and raises its event
// on the component's thread, failures included (a host asking again and again must know
// when each question has ended).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_on_server.h"
#include "worker_events.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::deliverQueued;
using testing::expectWire;
using testing::kInstanceKey;
using testing::Reply;

constexpr const char* kPng = "data:image/png;base64,iVBORw0KGgo=";

struct QrCase {
    const char* what;
    Reply reply;
    bool failed;
    const char* base64;
    int count;
    const char* state;
};

// One worker reading against `reply`: what its event carried, its value and its failure.
template <class Value>
struct Reading {
    Value value;
    std::string error;
};
template <class Value>
std::optional<Reading<Value>> readOnce(
    ClientOnServer& t, const Reply& reply,
    std::function<void(TApiVaVovazo&, const Value&, const std::string&)> TApiVaVovazo::*event,
    void (TApiVaVovazo::*start)()) {
    t.server.reply(reply);
    std::vector<Reading<Value>> got;
    t.api.*event = [&](TApiVaVovazo&, const Value& value, const std::string& error) {
        got.push_back({value, error});
    };
    (t.api.*start)();
    deliverQueued();
    EXPECT_EQ(got.size(), 1u) << "one event per reading";
    if (got.size() != 1) return std::nullopt;
    return got[0];
}

TEST(LerQrCode, EveryAnswerIsReadForWhatItHolds) {
    const QrCase cases[] = {
        {"a code",
         {200,
          R"({"pairingCode":null,"code":"2@x","base64":"data:image/png;base64,iVBORw0KGgo=","count":3})"},
         false,
         kPng,
         3,
         ""},
        {"no code yet", {200, R"({"count":0})"}, false, "", 0, ""},
        {"the count as text",
         {200, R"({"base64":"data:image/png;base64,iVBORw0KGgo=","count":"4"})"},
         false,
         kPng,
         4,
         ""},
        {"no count",
         {200, R"({"base64":"data:image/png;base64,iVBORw0KGgo="})"},
         false,
         kPng,
         -1,
         ""},
        {"an open instance answers its state",
         {200, R"({"instance":{"instanceName":"loja","state":"open"}})"},
         false,
         "",
         -1,
         "open"},
        {"refused",
         {401, R"({"status":401,"response":{"message":"Unauthorized"}})"},
         true,
         "",
         -1,
         ""},
        {"not an object", {200, "[]"}, true, "", -1, ""},
    };
    for (const QrCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClientOnServer t;
        t.server.reply(c.reply);
        testing::WorkerEvents<TQrCodeLeitura> events;
        t.api.OnLerQrCode = events.handler(t.api);
        t.api.LerQrCode();
        deliverQueued();
        ASSERT_EQ(events.values.size(), 1u);
        EXPECT_EQ(events.threads[0], std::this_thread::get_id());
        const TQrCodeLeitura& got = events.values[0];
        EXPECT_EQ(got.Erro.empty(), !c.failed) << got.Erro;
        EXPECT_EQ(got.Base64, c.base64);
        EXPECT_EQ(got.Count, c.count);
        EXPECT_EQ(got.State, c.state);
        expectWire(t.server.lastRequest(),
                   {"GET", "/instance/connect/loja", kInstanceKey, std::nullopt});
    }
}

TEST(LerStatusInstancia, TheStateOrTheFailureArrivesAsTheEvent) {
    const struct {
        const char* what;
        Reply reply;
        const char* state;
        bool failed;
    } cases[] = {
        {"connecting",
         {200, R"({"instance":{"instanceName":"loja","state":"connecting"}})"},
         "connecting",
         false},
        {"no state", {200, R"({"instance":{"instanceName":"loja"}})"}, "", true},
        {"not found", {404, R"({"status":404,"response":{"message":["x"]}})"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientOnServer t;
        const auto got = readOnce(t, c.reply, &TApiVaVovazo::OnLerStatusInstancia,
                                  &TApiVaVovazo::LerStatusInstancia);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->value.State, c.state);
        EXPECT_EQ(got->error.empty(), !c.failed) << got->error;
        expectWire(t.server.lastRequest(),
                   {"GET", "/instance/connectionState/loja", kInstanceKey, std::nullopt});
    }
}

TEST(LerDadosConexao, EitherLinesAnswerNamesWhoIsLinked) {
    const struct {
        const char* what;
        Reply reply;
        const char* number;
        const char* profile;
        bool failed;
    } cases[] = {
        {"1.x: the instance itself",
         {200,
          R"({"instance":{"instanceName":"loja","owner":"5511987654321@s.whatsapp.net","profileName":"Loja Um","status":"open"}})"},
         "5511987654321",
         "Loja Um",
         false},
        {"2.x: a list",
         {200,
          R"([{"name":"outra","ownerJid":"5511900000000@s.whatsapp.net"},{"name":"loja","ownerJid":"5511987654321@s.whatsapp.net","profileName":"Loja Um","connectionStatus":"open"}])"},
         "5511987654321",
         "Loja Um",
         false},
        {"2.x: not linked yet",
         {200, R"([{"name":"loja","ownerJid":null,"profileName":null}])"},
         "",
         "",
         false},
        {"not in the list", {200, R"([{"name":"outra"}])"}, "", "", true},
        {"refused", {401, R"({"status":401,"response":{"message":"Unauthorized"}})"}, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientOnServer t;
        const auto got =
            readOnce(t, c.reply, &TApiVaVovazo::OnLerDadosConexao, &TApiVaVovazo::LerDadosConexao);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->value.PhoneNumber, c.number);
        EXPECT_EQ(got->value.Owner, c.profile);
        EXPECT_EQ(got->error.empty(), !c.failed) << got->error;
        // The instance's own key: the window may hold no global key.
        expectWire(t.server.lastRequest(), {"GET", "/instance/fetchInstances?instanceName=loja",
                                            kInstanceKey, std::nullopt});
    }
}

}  // namespace
}  // namespace evolution
