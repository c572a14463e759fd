// The dispatch part on its own, without any window, against the simulator: its real threads
// (the worker, the client's workers, the receipts' status polls) through a whole dispatch
// with faults, a quit in the middle of a row, the not-connected end, and a test send beside
// the QR page's readings. Run under ThreadSanitizer by `make test-tsan`.
#include "app/dispatch/dispatch_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <set>

#include "app/dispatch/refusal_words.h"
#include "app/setup/data_module.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using nlohmann::json;

// The sanitizer builds run the program's own work many times slower.
constexpr int kStepMs = 30000 * e2e::kComputeSlowdown;

bool waitFor(const std::function<bool()>& done, int timeoutMs = kStepMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// What the service said, and on which thread.
struct Heard {
    std::vector<quint32> taken;
    std::vector<quint32> handled;
    std::set<QString> conditionsStarted;
    std::set<QString> conditionsEnded;
    int busyChanges = 0;
    int ticks = 0;
    std::vector<QString> ends;
    int finished = 0;
    bool offThread = false;  // a signal arrived off the GUI thread
};

class DispatchServiceTest : public ::testing::Test {
protected:
    // The service for `arguments` (after the program's path) over the queue `rows`.
    std::shared_ptr<app::DispatchService> make(const e2e::Simulator& simulator,
                                               const QStringList& arguments,
                                               const std::vector<json>& rows) {
        settings.evolutionApiUrl = simulator.url(e2e::Build::Linux).toStdString();
        settings.caFile = QDir(e2e::certsFolder()).filePath("ca.pem").toStdString();
        settings.globalApi = e2e::kGlobalKey;
        fixture::createDocenv(docenv(), rows);
        QDir().mkpath(dir.filePath("Firma12"));
        auto service = std::make_shared<app::DispatchService>(
            settings, QStringList{dir.filePath("vexto-whatsapp")} + arguments);
        dataModule.DataModuleCreate(dir.path(), dir.filePath("Firma12"), "CP850");
        service->attachDataModule(&dataModule);
        watch(*service);
        return service;
    }

    void watch(app::DispatchService& service) {
        const auto onThread = [this] {
            if (QThread::currentThread() != qApp->thread()) heard.offThread = true;
        };
        using S = app::DispatchService;
        QObject::connect(&service, &S::rowTaken, [this, onThread](quint32 record) {
            onThread();
            heard.taken.push_back(record);
        });
        QObject::connect(&service, &S::rowHandled, [this, onThread](quint32 record) {
            onThread();
            heard.handled.push_back(record);
        });
        QObject::connect(&service, &S::conditionStarted, [this, onThread](const QString& kind) {
            onThread();
            heard.conditionsStarted.insert(kind);
        });
        QObject::connect(&service, &S::conditionEnded, [this, onThread](const QString& kind) {
            onThread();
            heard.conditionsEnded.insert(kind);
        });
        QObject::connect(&service, &S::busyChanged, [this, onThread](bool) {
            onThread();
            ++heard.busyChanges;
        });
        QObject::connect(&service, &S::tickEnded, [this, onThread](const std::exception_ptr&) {
            onThread();
            ++heard.ticks;
        });
        QObject::connect(&service, &S::ended, [this, onThread](const QString& text) {
            onThread();
            heard.ends.push_back(text);
        });
        QObject::connect(&service, &S::finished, [this, onThread] {
            onThread();
            ++heard.finished;
        });
    }

    QString docenv() const { return dir.filePath("DOCENV.dbf"); }
    std::vector<std::string> statuses() const { return e2e::rowStatuses(fixture::dump(docenv())); }

    static QStringList shop(const char* how = "Envio") {
        return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), how};
    }

    QTemporaryDir dir;
    app::Settings settings = [] {
        app::Settings s;
        s.intervalMs = 50;
        s.waitMs = 0;
        s.waitCTeMs = 0;
        s.retryPauseS = 1;
        s.firstLookAfterS = 1;
        return s;
    }();
    app::TSdm1 dataModule;
    Heard heard;
};

TEST_F(DispatchServiceTest, DispatchesAWholeQueueThroughFaultsAndSaysEachStepOnItsThread) {
    // The first send answered 503 (a passing failure, tried again), the state request once
    // held back: every row still goes out once.
    e2e::Simulator simulator{{e2e::kShopOpen},
                             json::array({{{"path", "/message/sendText/loja"},
                                           {"kind", "status"},
                                           {"status", 503},
                                           {"times", 1}},
                                          {{"path", "/instance/connectionState/loja"},
                                           {"kind", "delay"},
                                           {"delayMs", 300},
                                           {"times", 1}}})};
    ASSERT_TRUE(simulator.started());
    auto service = make(
        simulator, shop(),
        {fixture::queueRow("", "11987654321", "um"), fixture::queueRow("", "11987654322", "dois"),
         fixture::queueRow("", "11987654323", "tres")});
    service->readCommandLine();
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return e2e::pendingRows(fixture::dump(docenv())) == 0; }));
    ASSERT_TRUE(waitFor([&] { return heard.handled.size() == 3 && !service->busy(); }));
    service->finish();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", "E", "E"}));
    // Row 1 waits for its retry after the 503 while the rows behind it go on.
    EXPECT_EQ(heard.handled, (std::vector<quint32>{2, 3, 1}));
    EXPECT_EQ(std::set<quint32>(heard.taken.begin(), heard.taken.end()),
              (std::set<quint32>{1, 2, 3}));
    EXPECT_GE(heard.taken.size(), 4u);
    EXPECT_GE(heard.ticks, 4);
    EXPECT_EQ(heard.busyChanges % 2, 0) << "every exchange's start has its end";
    EXPECT_TRUE(heard.conditionsStarted.count("waiting 1")) << "the retry is a condition";
    EXPECT_TRUE(heard.conditionsEnded.count("waiting 1"));
    EXPECT_FALSE(heard.offThread);
    EXPECT_TRUE(heard.ends.empty());
    EXPECT_EQ(simulator.requestsTo("/message/sendText/loja").size(), 4u);
}

TEST_F(DispatchServiceTest, AnEndAskedMidRowWaitsForTheRowAndComesAfterIt) {
    e2e::Simulator simulator{
        {e2e::kShopOpen},
        json::array({{{"path", "/message/sendText/loja"}, {"kind", "delay"}, {"delayMs", 1500}}})};
    ASSERT_TRUE(simulator.started());
    auto service = make(
        simulator, shop(),
        {fixture::queueRow("", "11987654321", "um"), fixture::queueRow("", "11987654322", "dois")});
    service->readCommandLine();
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return !heard.taken.empty(); }));
    EXPECT_FALSE(service->endWhenIdle()) << "the row in hand goes first";
    EXPECT_TRUE(service->closing());
    EXPECT_EQ(heard.finished, 0);
    ASSERT_TRUE(waitFor([&] { return heard.finished == 1; }));
    service->finish();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", ""})) << "no second row began";
    EXPECT_EQ(heard.handled, (std::vector<quint32>{1}));
    EXPECT_FALSE(heard.offThread);
}

TEST_F(DispatchServiceTest, AnInstanceThatStaysClosedEndsWithTheNotConnectedMessage) {
    e2e::Simulator simulator{{std::string(e2e::kShop) + ":" + e2e::kShopKey + ":close"}};
    ASSERT_TRUE(simulator.started());
    settings.notConnectedForS = 0;
    auto service = make(simulator, shop(), {fixture::queueRow("", "11987654321", "um")});
    service->readCommandLine();
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return heard.finished == 1; }));
    service->finish();

    ASSERT_EQ(heard.ends.size(), 1u);
    EXPECT_TRUE(heard.ends.front().isEmpty()) << "the not-connected message itself";
    EXPECT_TRUE(service->ending());
    EXPECT_EQ(statuses(), (std::vector<std::string>{""}));
    EXPECT_TRUE(heard.conditionsStarted.count("not connected"));
}

TEST_F(DispatchServiceTest, ATestSendGoesOutBesideTheQrPagesReadings) {
    e2e::Simulator simulator{{e2e::kShopOpen}};
    ASSERT_TRUE(simulator.started());
    auto service = make(simulator, {"1", "12", e2e::kShop, e2e::kShopKey, "Configuracao"}, {});
    service->readCommandLine();
    ASSERT_TRUE(service->configurationMode());
    service->setInstance(e2e::kShop, e2e::kShopKey);
    int readings = 0;
    QObject::connect(service.get(), &app::DispatchService::stateRead,
                     [&](const evolution::TInstanceStatus&, const std::string&) { ++readings; });
    QObject::connect(service.get(), &app::DispatchService::codeRead,
                     [&](const evolution::TQrCodeLeitura&) { ++readings; });
    std::vector<app::TestSendResult> results;
    const auto ended = [&](const app::TestSendResult& result) { results.push_back(result); };

    ASSERT_TRUE(service->sendTest("11987654321", "", "teste", ended));
    EXPECT_FALSE(service->sendTest("11987654321", "", "outro", ended)) << "one at a time";
    // The QR page asks meanwhile, through the client's workers.
    for (int i = 0; i < 3; ++i) {
        service->readQrCode();
        service->readState();
    }
    ASSERT_TRUE(waitFor([&] { return results.size() == 1 && readings == 6; }));
    EXPECT_FALSE(results.front().messageId.empty());
    EXPECT_FALSE(results.front().failure);
    EXPECT_THROW(service->sendTest("sem numero", "", "x", ended), app::RefusalInWords);
    ASSERT_TRUE(evolution::waitForWorkers(std::chrono::milliseconds(kStepMs)));
    service->finish();
    EXPECT_FALSE(heard.offThread);
}

}  // namespace
