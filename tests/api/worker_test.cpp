// ObterQrCode runs on a worker and raises its event on the component's thread
// through the Qt event loop (the test's QCoreApplication).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_on_server.h"

namespace evolution {
namespace {

using namespace std::chrono_literals;
using testing::ClientOnServer;
using testing::expectWire;
using testing::FakeServer;
using testing::kInstanceKey;
using testing::Reply;

constexpr const char* kQrAnswer =
    R"({"pairingCode":null,"code":"2@abc","base64":"data:image/png;base64,iVBORw0KGgo=","count":1})";

// Lets every worker finish, then runs what they queued to this thread.
void settle() {
    ASSERT_TRUE(waitForWorkers(5s));
    QCoreApplication::processEvents();
}

bool processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct QrEvents {
    std::vector<std::string> codes;
    std::vector<std::thread::id> threads;
    void attach(TApiVaVovazo& api) {
        api.OnObterQrCode = [this, &api](TApiVaVovazo& sender, const std::string& code) {
            EXPECT_EQ(&sender, &api);
            codes.push_back(code);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

TEST(ObterQrCode, ReturnsAtOnceAndRaisesTheEventOnTheComponentsThread) {
    ClientOnServer t;
    t.server.reply({200, kQrAnswer, "application/json", /*hold=*/true});
    QrEvents events;
    events.attach(t.api);

    t.api.ObterQrCode();  // the server is holding its answer: a blocking call would hang here
    EXPECT_TRUE(events.codes.empty());
    ASSERT_TRUE(t.server.waitForRequests(1));
    expectWire(t.server.lastRequest(),
               {"GET", "/instance/connect/loja", kInstanceKey, std::nullopt});

    t.server.release();
    ASSERT_TRUE(waitForWorkers(5s));
    // The worker is done, but the event waits for this thread's event loop.
    EXPECT_TRUE(events.codes.empty());
    ASSERT_TRUE(processEventsUntil([&] { return !events.codes.empty(); }));
    ASSERT_EQ(events.codes.size(), 1u);
    EXPECT_EQ(events.codes[0], "data:image/png;base64,iVBORw0KGgo=");
    EXPECT_EQ(events.threads[0], std::this_thread::get_id());
}

TEST(ObterQrCode, EachCallHasItsOwnWorkerAndEvent) {
    ClientOnServer t;
    t.server.reply({200, kQrAnswer});
    QrEvents events;
    events.attach(t.api);
    t.api.ObterQrCode();
    t.api.ObterQrCode();
    ASSERT_TRUE(processEventsUntil([&] { return events.codes.size() == 2; }));
    EXPECT_EQ(t.server.requestCount(), 2u);
}

TEST(ObterQrCode, WorkerUsesTheSettingsOfTheMomentOfTheCall) {
    // The host changes the component right after the call; whether the worker
    // has started by then is up to the scheduler, so try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClientOnServer t;
        t.api.ObterQrCode();
        t.api.setNomeInstancia("outra");
        t.api.setChaveApi("changed-afterwards");
        t.api.setEvolutionApiURL("https://127.0.0.1:1");
        settle();
        ASSERT_EQ(t.server.requestCount(), 1u);
        expectWire(t.server.lastRequest(),
                   {"GET", "/instance/connect/loja", kInstanceKey, std::nullopt});
    }
}

TEST(ObterQrCode, FailuresRaiseNoEvent) {
    const struct {
        const char* name;
        const char* certificate;
        Reply reply;
    } cases[] = {
        {"no base64 yet", "server", {200, R"({"count":0})"}},
        {"not JSON", "server", {200, "<html>", "text/html"}},
        {"an array", "server", {200, "[]"}},
        {"base64 is an object", "server", {200, R"({"base64":{}})"}},
        {"not found", "server", {404, R"({"response":{"message":["no instance"]}})"}},
        {"unknown certificate", "unknown", {200, kQrAnswer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t(TVersionOption::V1, c.certificate);
        t.server.reply(c.reply);
        QrEvents events;
        events.attach(t.api);
        t.api.ObterQrCode();
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(events.codes.empty());
    }
}

TEST(ObterQrCode, NoEventAfterTheComponentIsDestroyed) {
    // Destroyed while the worker waits for the server, and destroyed with the
    // result already queued: neither may reach the gone component.
    for (const bool queuedFirst : {false, true}) {
        SCOPED_TRACE(queuedFirst ? "result already queued" : "worker still running");
        FakeServer server;
        server.reply({200, kQrAnswer, "application/json", /*hold=*/!queuedFirst});
        int raised = 0;
        auto api = std::make_unique<TApiVaVovazo>();
        api->setEvolutionApiURL(server.baseUrl());
        api->setCAFile(FakeServer::caFile());
        api->setNomeInstancia("loja");
        api->OnObterQrCode = [&](TApiVaVovazo&, const std::string&) { ++raised; };
        api->ObterQrCode();
        ASSERT_TRUE(server.waitForRequests(1));
        if (queuedFirst) {
            ASSERT_TRUE(waitForWorkers(5s));
        }
        api.reset();
        server.release();
        settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(raised, 0);
    }
}

}  // namespace
}  // namespace evolution
