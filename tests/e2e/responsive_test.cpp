// The window in-process while the server answers late and while the program waits after
// a row: an event posted to the window is handled at once, in dispatch and in set-up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/log/log.h"
#include "app/texts/messages.h"
#include "app/window/main_window.h"
#include "harness.h"
#include "tables_fixture.h"
#include "ui/te_bit_btn2.h"
#include "window_bench.h"

namespace {

using nlohmann::json;

constexpr int kSendLateMs = 1500;
constexpr int kCTeWaitMs = 2000;
// How long an event may wait for the window while the server or a wait takes its time.
constexpr int kAnswerWithinMs = 200 * e2e::kComputeSlowdown;

json lateSends(int times) {
    return json::array({{{"path", "/message/send*"},
                         {"kind", "delay"},
                         {"delayMs", kSendLateMs},
                         {"times", times}}});
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

// Posts an event to the window and runs the loop until it is handled: how long it waited,
// and whether the exchange was still under way when it ran.
struct Answer {
    qint64 ms = -1;
    bool duringExchange = false;
};

Answer postAndTime(app::TfrmEvolution& window) {
    Answer answer;
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(
        window.pageControl(),
        [&] {
            answer.ms = clock.elapsed();
            answer.duringExchange = window.exchangeUnderWay();
        },
        Qt::QueuedConnection);
    e2e::waitFor([&] { return answer.ms >= 0; }, 60000);
    return answer;
}

// A server out of reach: the system takes the connection into the listening socket's backlog
// and nothing ever answers, so each request waits for the whole connect time-out.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fd_, 64) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }
    bool listening() const { return port_ > 0; }

private:
    int fd_;
    int port_ = 0;
};

class Responsive : public ::testing::Test {
protected:
    Responsive() : simulator(e2e::Line::V2, {e2e::kShopOpen}) {}
    void SetUp() override { ASSERT_TRUE(simulator.started()); }

    e2e::Simulator simulator;
    e2e::LogCapture log;
};

TEST_F(Responsive, DispatchAnswersDuringASlowSendAndDuringTheCTeWait) {
    e2e::WindowBench bench(simulator.url());
    bench.settings.intervalMs = 50;
    bench.settings.waitCTeMs = kCTeWaitMs;
    const QString cte = bench.dir.filePath("CTe-0001.pdf");
    fixture::writeFile(cte, "%PDF");
    fixture::createDocenv(bench.dir.filePath("DOCENV.dbf"),
                          {fixture::queueRow("", "11987654321", "texto"),
                           fixture::queueRow("", "11987654322", "frete", cte.toStdString())});
    simulator.setFaults(lateSends(1));
    e2e::WindowPtr window = bench.makeWindow({"1", "12", e2e::kShop, e2e::kShopKey});
    window->exchangeStarted = nullptr;  // the clicks return at once, as on a desk
    window->FormShow();

    // The first row: its send is held back by the server.
    ASSERT_TRUE(e2e::waitFor(
        [&] { return window->rowStatus()->text().contains(QLatin1String("registro 1")); }, 30000));
    const Answer duringSend = postAndTime(*window);
    EXPECT_TRUE(duringSend.duringExchange);
    EXPECT_LE(duringSend.ms, kAnswerWithinMs);
    EXPECT_TRUE(log.lines("row").isEmpty()) << "the send was already answered";
    // "3" clicked meanwhile asks the state once the row is done, never in its middle.
    window->actionButton(2)->click();
    EXPECT_TRUE(bench.messages.isEmpty());

    // The second row is a CTe: once it is logged, the program waits after it.
    ASSERT_TRUE(e2e::waitFor([&] { return log.lines("row").size() == 2; }, 30000));
    QElapsedTimer waited;
    waited.start();
    const Answer duringWait = postAndTime(*window);
    EXPECT_TRUE(duringWait.duringExchange);
    EXPECT_LE(duringWait.ms, kAnswerWithinMs);

    // The wait itself stays as long as the settings say.
    ASSERT_TRUE(e2e::waitFor([&] { return !window->exchangeUnderWay(); }, 30000));
    EXPECT_GE(waited.elapsed(), kCTeWaitMs * 3 / 4);
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(bench.dir.filePath("DOCENV.dbf"))),
              (std::vector<std::string>{"E", "E"}));
    EXPECT_EQ(simulator.requestsTo("/message/send").size(), 2u);
    ASSERT_EQ(bench.messages.size(), 1) << bench.messages.join('\n').toStdString();
    EXPECT_TRUE(bench.messages.front().startsWith(QLatin1String("open")));
}

// The window shown again from the tray during a row: its instance check (the create and the
// state) waits for the row's end instead of running on the window beside the worker.
TEST_F(Responsive, ShownAgainDuringARowChecksTheInstanceOnceTheRowIsDone) {
    e2e::WindowBench bench(simulator.url());
    bench.settings.intervalMs = 50;
    fixture::createDocenv(bench.dir.filePath("DOCENV.dbf"),
                          {fixture::queueRow("", "11987654321", "texto")});
    simulator.setFaults(lateSends(1));
    e2e::WindowPtr window = bench.makeWindow({"1", "12", e2e::kShop, e2e::kShopKey});
    window->exchangeStarted = nullptr;
    window->FormShow();
    ASSERT_TRUE(e2e::waitFor(
        [&] { return window->rowStatus()->text().contains(QLatin1String("registro 1")); }, 30000));
    const std::size_t creates = simulator.requestsTo("/instance/create").size();

    window->FormShow();  // what a restore from the tray runs
    const Answer meanwhile = postAndTime(*window);
    EXPECT_TRUE(meanwhile.duringExchange);
    EXPECT_LE(meanwhile.ms, kAnswerWithinMs);
    EXPECT_EQ(simulator.requestsTo("/instance/create").size(), creates)
        << "the instance was checked in the middle of the row";
    ASSERT_TRUE(e2e::waitFor(
        [&] { return simulator.requestsTo("/instance/create").size() == creates + 1; }, 30000));
    EXPECT_EQ(log.lines("row").size(), 1) << "the row was done first";
}

// The start and a restore from the tray with the server out of reach: the create and the
// state checks run on the dispatch worker, so the window answers at once however long each
// request waits, and the row waits for the connection.
TEST_F(Responsive, TheStartAndARestoreFromTheTrayAnswerAtOnceWithTheServerOutOfReach) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    e2e::WindowBench bench(silent.url());
    bench.settings.httpTimeouts.connectMs = 1500;
    fixture::createDocenv(bench.dir.filePath("DOCENV.dbf"),
                          {fixture::queueRow("", "11987654321", "texto")});
    e2e::WindowPtr window = bench.makeWindow({"1", "12", e2e::kShop, e2e::kShopKey});
    window->exchangeStarted = nullptr;
    for (const char* when : {"the start", "a restore from the tray"}) {
        SCOPED_TRACE(when);
        QElapsedTimer clock;
        clock.start();
        window->FormShow();
        EXPECT_LE(clock.elapsed(), kAnswerWithinMs);
        const Answer meanwhile = postAndTime(*window);
        EXPECT_TRUE(meanwhile.duringExchange);
        EXPECT_LE(meanwhile.ms, kAnswerWithinMs);
    }
    ASSERT_TRUE(e2e::waitFor([&] { return !window->exchangeUnderWay(); }, 60000));
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(bench.dir.filePath("DOCENV.dbf"))),
              (std::vector<std::string>{""}));
    EXPECT_TRUE(bench.messages.isEmpty()) << bench.messages.join('\n').toStdString();
}

TEST_F(Responsive, ClosingDuringARowEndsOnceTheRowIsMarkedAndSaysSo) {
    e2e::WindowBench bench(simulator.url());
    bench.settings.intervalMs = 50;
    fixture::createDocenv(bench.dir.filePath("DOCENV.dbf"),
                          {fixture::queueRow("", "11987654321", "texto"),
                           fixture::queueRow("", "11987654322", "depois")});
    simulator.setFaults(lateSends(1));
    e2e::WindowPtr window = bench.makeWindow({"1", "12", e2e::kShop, e2e::kShopKey});
    // The show returns at once: waiting for the start's exchange would also wait out the row
    // the first tick takes right after it.
    window->exchangeStarted = nullptr;
    window->FormShow();
    ASSERT_TRUE(e2e::waitFor([&] { return !window->rowStatus()->text().isEmpty(); }, 30000));

    window->Fechar1Click();
    EXPECT_EQ(bench.quits, 0) << "the end came in the middle of the row";
    EXPECT_EQ(window->rowStatus()->text(), utf8(app::texto::kEncerrandoAposRegistro));
    ASSERT_TRUE(e2e::waitFor([&] { return bench.quits == 1; }, 30000));
    // The row in hand went out once and is marked; the next one was not started.
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(bench.dir.filePath("DOCENV.dbf"))),
              (std::vector<std::string>{"E", ""}));
    EXPECT_EQ(simulator.requestsTo("/message/send").size(), 1u);
}

// "4" and "5" against a server that answers late.
TEST_F(Responsive, ATestSendRunsWhileTheWindowAnswers) {
    e2e::WindowBench bench(simulator.url());
    bench.chosenFile = bench.dir.filePath("teste.pdf");
    fixture::writeFile(bench.chosenFile, "%PDF");
    e2e::WindowPtr window =
        bench.makeWindow(e2e::configuration(e2e::kShop, QString::fromLatin1(e2e::kShopKey)));
    window->FormShow();
    window->edtContato()->setText(QStringLiteral("11987654321"));
    window->actionButton(2)->click();  // the state: hands name and key to the client
    bench.messages.clear();
    window->exchangeStarted = nullptr;  // the clicks return at once, as on a desk
    for (const int button : {3, 4}) {
        SCOPED_TRACE(button);
        simulator.setFaults(lateSends(1));
        window->actionButton(button)->click();
        ASSERT_TRUE(window->exchangeUnderWay());
        EXPECT_EQ(window->sendStatus()->text(), utf8(app::texto::kTesteEmAndamento));
        for (int other = 0; other < 5; ++other) {
            EXPECT_FALSE(window->actionButton(other)->isEnabled()) << other;
        }
        // The person looks at the other page meanwhile.
        window->pageControl()->setCurrentWidget(window->pageQRCODE());
        const Answer answer = postAndTime(*window);
        EXPECT_TRUE(answer.duringExchange);
        EXPECT_LE(answer.ms, kAnswerWithinMs);

        ASSERT_TRUE(e2e::waitFor([&] { return !window->exchangeUnderWay(); }, 30000));
        EXPECT_TRUE(window->actionButton(button)->isEnabled());
        EXPECT_TRUE(window->sendStatus()->text().contains(utf8(app::texto::kEnvioId)))
            << window->sendStatus()->text().toStdString();
    }
    EXPECT_TRUE(bench.messages.isEmpty()) << bench.messages.join('\n').toStdString();
}

TEST_F(Responsive, ConfirmDuringATestSendSavesAndEndsOnceTheSendIsAnswered) {
    e2e::WindowBench bench(simulator.url());
    fixture::createDados2(bench.dados2(), json::array());
    e2e::WindowPtr window =
        bench.makeWindow(e2e::configuration(e2e::kShop, QString::fromLatin1(e2e::kShopKey)));
    window->show();
    ASSERT_TRUE(e2e::waitFor([&] { return window->tabConfirma()->isVisible(); }));
    window->edtContato()->setText(QStringLiteral("11987654321"));
    window->actionButton(2)->click();
    window->exchangeStarted = nullptr;
    simulator.setFaults(lateSends(1));
    window->actionButton(3)->click();
    window->btnConfirma()->click();
    EXPECT_EQ(bench.quits, 0) << "the end came before the answer";
    // In sight until the end, saying why it waits.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rowStatus()->text(), utf8(app::texto::kEncerrandoAposRegistro));
    ASSERT_TRUE(e2e::waitFor([&] { return bench.quits == 1; }, 30000));
    EXPECT_FALSE(window->exchangeUnderWay());
    EXPECT_EQ(simulator.requestsTo("/message/sendText").size(), 1u);
    bench.dataModule.ibdDADOS2.close();
    EXPECT_EQ(fixture::dump(bench.dados2()).at(0).at("EVOA_NOME"), e2e::kShop);
}

}  // namespace
