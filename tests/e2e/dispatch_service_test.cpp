// The dispatch part on its own, without any window, against the simulator: its real threads
// (the worker, the client's workers, the receipts' status polls) through a whole dispatch
// with faults, a quit in the middle of a row, the not-connected end, a test send beside
// the QR page's readings, and the record's links of "Reenviar" in every run mode. Run under
// ThreadSanitizer by `make test-tsan`.
#include "app/dispatch/dispatch_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <set>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_record.h"
#include "app/deliveries/delivery_status.h"
#include "app/deliveries/record_reader.h"
#include "app/deliveries/resend.h"
#include "app/dispatch/refusal_words.h"
#include "app/setup/data_module.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using nlohmann::json;

// The sanitizer builds run the program's own work many times slower.
constexpr int kStepMs = 30000 * e2e::kComputeSlowdown;

// The programs this test starts are started with posix_spawn: ThreadSanitizer cannot follow
// the clone() that QProcess starts a program with.
pid_t spawn(const std::vector<std::string>& words, int out = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs `command` through the shell and waits for it; true when it exited with 0.
bool runShell(const std::string& command) {
    const pid_t pid = spawn({"/bin/sh", "-c", command});
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

const QString kTablesTool = QStringLiteral(VEXTO_FIXTURES_TOOLS "/dbf_tables.py");

void createQueue(const QTemporaryDir& dir, const std::vector<json>& rows) {
    const QString input = dir.filePath("rows.json");
    fixture::writeFile(input, QByteArray::fromStdString(json(rows).dump()));
    ASSERT_TRUE(runShell("/usr/bin/python3 " + quoted(kTablesTool) + " docenv " +
                         quoted(dir.filePath("DOCENV.dbf")) + " --format fp --rows - < " +
                         quoted(input)));
}

json dumpQueue(const QTemporaryDir& dir) {
    const QString output = dir.filePath("dump.json");
    if (!runShell("/usr/bin/python3 " + quoted(kTablesTool) + " dump " +
                  quoted(dir.filePath("DOCENV.dbf")) + " > " + quoted(output))) {
        return json::array();
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) return json::array();
    return json::parse(file.readAll().toStdString(), nullptr, false);
}

// The simulator with the shop's instance in `state` and `faults` in force.
class SpawnedSimulator {
public:
    explicit SpawnedSimulator(const char* state, const json& faults = json::array()) {
        const QDir certs(e2e::certsFolder());
        std::vector<std::string> words = {
            VEXTO_SIM,
            "--port",
            "0",
            "--cert",
            certs.filePath("server.pem").toStdString(),
            "--key",
            certs.filePath("server.key").toStdString(),
            "--dialect",
            "v1",
            "--global-key",
            e2e::kGlobalKey,
            "--record",
            dir_.filePath("record.jsonl").toStdString(),
            "--instance",
            std::string(e2e::kShop) + ":" + e2e::kShopKey + ":" + state};
        if (!faults.empty()) {
            fixture::writeFile(dir_.filePath("faults.json"),
                               QByteArray::fromStdString(faults.dump()));
            words.insert(words.end(), {"--fault-file", dir_.filePath("faults.json").toStdString()});
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn(words, fds[1]);
        close(fds[1]);
        std::string line;
        char c;
        while (line.size() < 64 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        output_ = fds[0];  // kept open: the simulator must never write into a closed pipe
        std::sscanf(line.c_str(), "LISTENING %d", &port_);
    }
    ~SpawnedSimulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    SpawnedSimulator(const SpawnedSimulator&) = delete;
    SpawnedSimulator& operator=(const SpawnedSimulator&) = delete;

    bool started() const { return port_ > 0; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The requests received whose path starts with `prefix`.
    int requestsTo(const std::string& prefix) const {
        QFile file(dir_.filePath("record.jsonl"));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const json request = json::parse(line.toStdString(), nullptr, false);
            if (request.is_object() && request.value("path", "").rfind(prefix, 0) == 0) ++count;
        }
        return count;
    }

private:
    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

bool waitFor(const std::function<bool()>& done) { return e2e::waitFor(done, kStepMs); }

// What the service said, and on which thread.
struct Heard {
    std::vector<quint32> taken;
    std::vector<quint32> handled;
    std::set<QString> conditionsStarted;
    std::set<QString> conditionsEnded;
    int busyChanges = 0;
    int ticks = 0;
    std::vector<QString> ends;
    std::vector<bool> connection;  // connectionChanged, in order
    int finished = 0;
    bool offThread = false;  // a signal arrived off the GUI thread
};

class DispatchServiceTest : public ::testing::Test {
protected:
    // The client's workers (the QR code's) end before the test does, as before the
    // program leaves main().
    void TearDown() override {
        EXPECT_TRUE(evolution::waitForWorkers(std::chrono::milliseconds(kStepMs)));
    }

    // The service for `arguments` (after the program's path) over the queue `rows`.
    std::shared_ptr<app::DispatchService> make(const SpawnedSimulator& simulator,
                                               const QStringList& arguments,
                                               const std::vector<json>& rows) {
        settings.evolutionApiUrl = simulator.url();
        settings.caFile = QDir(e2e::certsFolder()).filePath("ca.pem").toStdString();
        settings.globalApi = e2e::kGlobalKey;
        createQueue(dir, rows);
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
        QObject::connect(&service, &S::connectionChanged, [this, onThread](bool open) {
            onThread();
            heard.connection.push_back(open);
        });
        QObject::connect(&service, &S::finished, [this, onThread] {
            onThread();
            ++heard.finished;
        });
    }

    std::vector<std::string> statuses() const { return e2e::rowStatuses(dumpQueue(dir)); }

    // A line an earlier run left in the record for queue row `docenv`: sent as `id` and not
    // delivered in time, or refused when `id` is empty.
    app::DeliveryRow remembered(std::uint32_t docenv, const std::string& number,
                                const std::string& text, const std::string& id) {
        app::DeliveryRow row;
        row.docenvRecord = docenv;
        row.given = number;
        row.sent = "55" + number;
        row.content = text;
        row.textSha = app::sha256Hex(text);
        row.handledAt = app::recordTime(QDateTime::currentSecsSinceEpoch() - 5 * 3600);
        row.changedAt = row.handledAt;
        row.messageId = id;
        row.instance = e2e::kShop;
        if (id.empty()) {
            row.words = app::kRefusedWords;
            row.reason = "o servidor recusou a mensagem";
        } else {
            row.status = "SERVER_ACK";
            row.words = app::kNotDeliveredWords;
            row.sentAt = row.handledAt;
        }
        app::DeliveryRecord record(dataModule.ApolloEnv1, app::kAliasSistema);
        row.recNo = record.append(row);
        return row;
    }

    // A resend of a handled row while queue row 2 is in hand, in run `mode` (argument 5),
    // the end asked for meanwhile when `endAsked`.
    void resendMidRow(const char* mode, bool endAsked);

    // The record's line of queue row `docenv` (an empty one when there is none).
    app::DeliveryRow recordLineOf(std::uint32_t docenv) const {
        const auto rows =
            app::RecordReader(dataModule.ApolloEnv1.folderOf(app::kAliasSistema),
                              dataModule.ApolloEnv1.oemCodePage())
                .rows([docenv](const app::DeliveryRow& r) { return r.docenvRecord == docenv; });
        return rows.empty() ? app::DeliveryRow{} : rows.back();
    }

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
    SpawnedSimulator simulator{"open", json::array({{{"path", "/message/sendText/loja"},
                                                     {"kind", "status"},
                                                     {"status", 503},
                                                     {"times", 1}},
                                                    {{"path", "/instance/connectionState/loja"},
                                                     {"kind", "delay"},
                                                     {"delayMs", 300},
                                                     {"times", 1}}})};
    ASSERT_TRUE(simulator.started());
    // Retries are due on whole seconds: a pause of 2 s leaves at least one second, in which
    // the rows behind the first go out before it is tried again.
    settings.retryPauseS = 2;
    auto service = make(
        simulator, shop(),
        {fixture::queueRow("", "11987654321", "um"), fixture::queueRow("", "11987654322", "dois"),
         fixture::queueRow("", "11987654323", "tres")});
    service->readCommandLine();
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return e2e::pendingRows(dumpQueue(dir)) == 0; }));
    ASSERT_TRUE(waitFor([&] { return heard.handled.size() == 3; }));
    // The receipts are followed between rows: a status poll once the first look is due.
    ASSERT_TRUE(waitFor([&] { return simulator.requestsTo("/chat/findStatusMessage/loja") > 0; }));
    ASSERT_TRUE(waitFor([&] { return !service->busy(); }));
    service->finish();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", "E", "E"}));
    // Row 1 waits at least its pause after the 503 while the row behind it goes on; row 3
    // may come before or after its retry.
    ASSERT_EQ(std::set<quint32>(heard.handled.begin(), heard.handled.end()),
              (std::set<quint32>{1, 2, 3}));
    EXPECT_EQ(heard.handled.front(), 2u);
    EXPECT_EQ(std::set<quint32>(heard.taken.begin(), heard.taken.end()),
              (std::set<quint32>{1, 2, 3}));
    EXPECT_GE(heard.taken.size(), 4u);
    EXPECT_GE(heard.ticks, 4);
    EXPECT_EQ(heard.busyChanges % 2, 0) << "every exchange's start has its end";
    EXPECT_TRUE(heard.conditionsStarted.count("waiting 1")) << "the retry is a condition";
    EXPECT_TRUE(heard.conditionsEnded.count("waiting 1"));
    EXPECT_FALSE(heard.offThread);
    EXPECT_TRUE(heard.ends.empty());
    EXPECT_EQ(simulator.requestsTo("/message/sendText/loja"), 4);
}

TEST_F(DispatchServiceTest, AnEndAskedMidRowWaitsForTheRowAndComesAfterIt) {
    SpawnedSimulator simulator{
        "open",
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
    SpawnedSimulator simulator{"close"};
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
    EXPECT_EQ(heard.connection, (std::vector<bool>{false}));
}

TEST_F(DispatchServiceTest, ATestSendGoesOutBesideTheQrPagesReadings) {
    SpawnedSimulator simulator{
        "open",
        json::array({{{"path", "/message/sendText/loja"}, {"kind", "delay"}, {"delayMs", 500}}})};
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
    // The QR page keeps asking while the send is in hand (its answer held back), through the
    // client's workers, as its refresh does on its timers.
    int asked = 0;
    ASSERT_TRUE(waitFor([&] {
        if (results.empty()) {
            service->readQrCode();
            service->readState();
            asked += 2;
        }
        return !results.empty();
    }));
    ASSERT_TRUE(waitFor([&] { return readings == asked; }));
    EXPECT_GE(asked, 4);
    EXPECT_FALSE(results.front().messageId.empty());
    EXPECT_FALSE(results.front().failure);
    EXPECT_THROW(service->sendTest("sem numero", "", "x", ended), app::RefusalInWords);
    service->finish();
    EXPECT_FALSE(heard.offThread);
}

// Every copy "Reenviar" queues names its original in its own record line, whatever the
// server makes of it: the copy of a refused original, refused in its turn (a validation
// refusal), names the original's line; the copy of a message not delivered, sent, the
// original's message id. Each original says "reenviada" with its copy's queue row.
TEST_F(DispatchServiceTest, EveryCopyNamesItsOriginalInTheRecordSentOrRefused) {
    SpawnedSimulator simulator{
        "open",
        json::array(
            {{{"path", "/message/sendText/loja"},
              {"kind", "status"},
              {"status", 400},
              {"body",
               R"({"status":400,"error":"Bad Request","response":{"message":["no whatsapp"]}})"},
              {"times", 1}}})};
    ASSERT_TRUE(simulator.started());
    auto service = make(simulator, shop(),
                        {fixture::queueRow("E", "11987654321", "Pedido 4601 pronto"),
                         fixture::queueRow("E", "11987654322", "Pedido 4602 pronto")});
    const app::DeliveryRow refused = remembered(2, "11987654322", "Pedido 4602 pronto", "");
    const app::DeliveryRow notDelivered =
        remembered(1, "11987654321", "Pedido 4601 pronto", "3EB0A4601");
    // The refused original first: its copy meets the refusal, the other's goes out.
    ASSERT_EQ(service->resend(refused).record, 3u);
    ASSERT_EQ(service->resend(notDelivered).record, 4u);
    service->readCommandLine();
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return heard.handled.size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !service->busy(); }));
    service->finish();

    struct Case {
        const char* what;
        std::uint32_t copy;
        std::uint32_t original;
        bool sent;
        std::string origin;
    };
    const std::vector<Case> cases = {
        {"a refused copy of a refused original", 3, 2, false,
         "reg:" + std::to_string(refused.recNo)},
        {"a sent copy of a message not delivered", 4, 1, true, notDelivered.messageId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const app::DeliveryRow copy = recordLineOf(c.copy);
        ASSERT_EQ(copy.docenvRecord, c.copy) << "the copy has its line";
        EXPECT_EQ(copy.refused(), !c.sent);
        EXPECT_EQ(copy.origin, c.origin);
        const app::DeliveryRow original = recordLineOf(c.original);
        EXPECT_EQ(original.resentAs, c.copy);
        EXPECT_EQ(original.words, app::kResentWords);
    }
    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", "E", "E", "E"}));
}

// A resend made while a row is in hand links its original even when no moment between rows
// follows: a single-message run ends after its row, and an end asked for mid-row ends there.
void DispatchServiceTest::resendMidRow(const char* mode, bool endAsked) {
    SpawnedSimulator simulator{
        "open",
        json::array({{{"path", "/message/sendText/loja"}, {"kind", "delay"}, {"delayMs", 1500}}})};
    ASSERT_TRUE(simulator.started());
    auto service = make(simulator, shop(mode),
                        {fixture::queueRow("E", "11987654321", "Pedido 4601 pronto"),
                         fixture::queueRow("", "11987654322", "Pedido 4602 pronto")});
    const app::DeliveryRow original =
        remembered(1, "11987654321", "Pedido 4601 pronto", "3EB0A4601");
    service->readCommandLine();
    ASSERT_EQ(service->launch().singleMessage(), !endAsked);
    service->startDispatch(e2e::kShop, e2e::kShopKey);
    ASSERT_TRUE(waitFor([&] { return !heard.taken.empty(); }));
    ASSERT_EQ(service->resend(original).record, 3u);
    if (endAsked) EXPECT_FALSE(service->endWhenIdle()) << "the row in hand goes first";
    ASSERT_TRUE(waitFor([&] { return heard.finished == 1; }));
    service->finish();

    EXPECT_EQ(heard.handled, (std::vector<quint32>{2}));
    const app::DeliveryRow line = recordLineOf(1);
    EXPECT_EQ(line.resentAs, 3u);
    EXPECT_EQ(line.words, app::kResentWords);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", "E", ""}))
        << "the copy waits for the next run";
    EXPECT_EQ(service->resendLinks()->waiting(), 0u);
}

TEST_F(DispatchServiceTest, AResendDuringASingleMessageRunIsLinkedAtItsEnd) {
    resendMidRow("Local", false);
}

TEST_F(DispatchServiceTest, AResendBeforeAnEndAskedMidRowIsLinkedAtTheEnd) {
    resendMidRow("Envio", true);
}

// Configuration mode sends no row, so it has no moment between rows at all: its resends
// ("Ver entregas" on the set-up page) are linked at the end.
TEST_F(DispatchServiceTest, AResendInConfigurationModeIsLinkedAtTheEnd) {
    SpawnedSimulator simulator{"open"};
    ASSERT_TRUE(simulator.started());
    auto service = make(simulator, shop("Configuracao"),
                        {fixture::queueRow("E", "11987654321", "Pedido 4601 pronto")});
    const app::DeliveryRow original = remembered(1, "11987654321", "Pedido 4601 pronto", "");
    service->readCommandLine();
    ASSERT_TRUE(service->configurationMode());
    ASSERT_EQ(service->resend(original).record, 2u);
    service->finish();

    const app::DeliveryRow line = recordLineOf(1);
    EXPECT_EQ(line.resentAs, 2u);
    EXPECT_EQ(line.words, app::kResentWords);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"E", ""}));
}

}  // namespace
