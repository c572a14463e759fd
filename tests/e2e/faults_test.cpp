// The program and its configuration window when the server misbehaves: each
// fault of the table is tried at start-up, on a send, on a later state check
// and behind the window's buttons.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"
#include "window_bench.h"

namespace {

using fixture::queueRow;
using nlohmann::json;

using e2e::kShop;
using e2e::kShopOpen;

// The [Http] limits of the runs: short, so that a hang ends soon; a hanging
// server holds its answer far longer.
constexpr int kShortLimitS = 1;
// Time enough to take in the 30 MiB answer, also on a loaded machine.
constexpr int kLargeAnswerLimitS = 30;
constexpr int kHangMs = 60000;
// Start-up, the table tool and a loaded machine, on top of the limits.
constexpr int kMarginMs = 8000;
constexpr int kRunTimeoutMs = 90000;

struct FaultCase {
    const char* name;
    json fault;          // without its path; null: no server listens at all
    const char* report;  // what the error report must say
    int limitS = kShortLimitS;
    // A refusal that will not pass: a state request so refused ends the program at once; a
    // send so refused while the state request passes holds the queue as the desk's fault.
    // Any other failure of a send passes by itself (or may have gone out): the row stays
    // pending for a retry.
    bool refusedForGood = false;
    // The program's own work on one such answer in the plain build (taking it in, parsing
    // and reporting it), which no [Http] limit bounds.
    int answerWorkMs = 0;

    int getLimitMs() const { return limitS * 1000; }
    // A request with a body gets 10 s more for each MiB it sends, started ones included.
    int postLimitMs() const { return getLimitMs() + 10000; }
    // The work on `answers` answers in this build.
    int workMs(int answers) const { return answers * answerWorkMs * e2e::kComputeSlowdown; }
    // A run that meets two such answers.
    int runTimeoutMs() const { return kRunTimeoutMs + workMs(2); }
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

json status(int code) { return {{"kind", "status"}, {"status", code}}; }

const FaultCase kCases[] = {
    {"NotListening", nullptr, "o servidor não responde em"},
    {"Unauthorized", status(401), "401", kShortLimitS, true},
    {"NotFound", status(404), "404", kShortLimitS, true},
    {"ServerErrorJson",
     {{"kind", "status"},
      {"status", 500},
      {"body",
       R"({"status":500,"error":"Internal Server Error","response":{"message":["falhou"]}})"}},
     "500"},
    {"ServerErrorHtml",
     {{"kind", "status"},
      {"status", 500},
      {"body", "<html><body><h1>Internal Server Error</h1></body></html>"},
      {"contentType", "text/html"}},
     "500"},
    {"Hang", {{"kind", "delay"}, {"delayMs", kHangMs}}, "Falha de comunicação com o servidor"},
    {"ClosedMidAnswer", {{"kind", "close"}}, "caiu no meio da troca"},
    {"NotJson", {{"kind", "notjson"}}, "ausente na resposta do servidor"},
    {"WrongType", {{"kind", "wrongtype"}}, "JSON"},
    {"Huge",
     {{"kind", "huge"}, {"sizeBytes", 30 << 20}},
     "ausente na resposta do servidor",
     kLargeAnswerLimitS,
     false,
     2000},
};

std::vector<FaultCase> casesWhere(const std::function<bool(const FaultCase&)>& keep) {
    std::vector<FaultCase> kept;
    for (const FaultCase& c : kCases) {
        if (keep(c)) kept.push_back(c);
    }
    return kept;
}

bool reachesTheServer(const FaultCase& c) { return !c.fault.is_null(); }

QString utf8(const char* text) { return QString::fromUtf8(text); }

// The fault of `c` on every path starting with `prefix`.
json faultOn(const FaultCase& c, const std::string& prefix) {
    if (c.fault.is_null()) return json::array();
    json fault = c.fault;
    fault["path"] = prefix + "*";
    return json::array({fault});
}

size_t sendCount(const e2e::Simulator& simulator) {
    return simulator.requestsTo("/message/").size();
}

class UnderFault : public ::testing::TestWithParam<FaultCase> {
protected:
    static void SetUpTestSuite() { simulator = new e2e::Simulator({kShopOpen}); }
    static void TearDownTestSuite() {
        delete simulator;
        simulator = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(simulator->started());
        simulator->setFaults(json::array());
    }
    void TearDown() override { simulator->setFaults(json::array()); }

    QString serverUrl() const {
        return reachesTheServer(GetParam()) ? simulator->url() : e2e::unusedUrl();
    }
    void expectReport(const QString& text) const {
        EXPECT_TRUE(text.contains(utf8(GetParam().report))) << text.toStdString();
    }

    static e2e::Simulator* simulator;
};

e2e::Simulator* UnderFault::simulator = nullptr;

// The real program, with short [Http] limits.
class ProgramUnderFault : public UnderFault {
protected:
    std::unique_ptr<e2e::ProgramFolder> folder() const {
        auto made = std::make_unique<e2e::ProgramFolder>(*simulator);
        made->serverUrl = serverUrl();
        const std::string limit = std::to_string(GetParam().limitS);
        made->extraIni = "[Http]\nConnectTimeoutS=" + limit + "\nRequestTimeoutS=" + limit +
                         "\nStallTimeoutS=" + limit + "\n";
        return made;
    }
    static QStringList shopArguments(const char* mode) {
        return {"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), QString::fromLatin1(mode)};
    }
};

TEST_P(ProgramUnderFault, AtStartUpTheQueueIsLeftAlone) {
    simulator->setFaults(faultOn(GetParam(), "/instance/"));
    const auto program = folder();
    // The end at the first failed look; a longer limit is the disturbance tests' part.
    program->extraIni += "[Dispatch]\nNotConnectedForS=0\n";
    fixture::createDocenv(program->docenv(), {queueRow("", "11987654321", "um")});
    const json before = fixture::dump(program->docenv());
    const size_t sendsBefore = sendCount(*simulator);

    const auto result = program->run(shopArguments("Envio"), GetParam().runTimeoutMs());
    // Creation, then the state check: each may take its whole limit.
    EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_LT(result.elapsedMs, GetParam().postLimitMs() + GetParam().getLimitMs() +
                                    GetParam().workMs(2) + kMarginMs);
    EXPECT_TRUE(result.stderrText.contains(utf8(shown::kNaoConectado)))
        << result.stderrText.toStdString();
    EXPECT_EQ(fixture::dump(program->docenv()), before);
    EXPECT_EQ(sendCount(*simulator), sendsBefore);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramUnderFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SendUnderFault : public ProgramUnderFault {};

TEST_P(SendUnderFault, AFailedSendKeepsTheDocumentAndLeavesTheRowPending) {
    json faults = faultOn(GetParam(), "/message/");
    // A refusal of the instance's key or of the instance meets its own look-up too (a
    // request that carries no row): the desk's fault, not the row's.
    if (GetParam().refusedForGood) {
        faults.push_back(faultOn(GetParam(), "/instance/fetchInstances")[0]);
    }
    simulator->setFaults(faults);
    const auto program = folder();
    // The desk's fault ends the run as soon as it has lasted this long.
    program->extraIni += "[Dispatch]\nNotConnectedForS=1\n";
    const QString document = program->file("nota.pdf");
    fixture::writeFile(document, "%PDF-1.4 nota");
    fixture::createDocenv(program->docenv(),
                          {queueRow("", "11987654321", "nota", document.toStdString()),
                           queueRow("", "11987654322", "depois")});
    const size_t sendsBefore = sendCount(*simulator);

    const auto result = program->run(shopArguments("Local"), GetParam().runTimeoutMs());
    EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_LT(result.elapsedMs, GetParam().postLimitMs() + GetParam().workMs(1) + kMarginMs);
    EXPECT_EQ(sendCount(*simulator), sendsBefore + 1);
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(program->docenv())),
              (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(QFile::exists(document)) << "the document of a failed send is kept";
    if (GetParam().refusedForGood) {
        EXPECT_TRUE(result.stderrText.contains(" desk cause=")) << result.stderrText.toStdString();
    } else {
        EXPECT_TRUE(result.stderrText.contains("kind=document")) << result.stderrText.toStdString();
        EXPECT_TRUE(result.stderrText.contains("error=")) << result.stderrText.toStdString();
    }
    expectReport(result.stderrText);
}

INSTANTIATE_TEST_SUITE_P(Faults, SendUnderFault, ::testing::ValuesIn(casesWhere(reachesTheServer)),
                         [](const auto& info) { return std::string(info.param.name); });

class StateCheckUnderFault : public ProgramUnderFault {};

TEST_P(StateCheckUnderFault, AFailedStateCheckLeavesTheNextRowPending) {
    const auto program = folder();
    program->intervalMs = 300;
    // Long enough after the first send to put the fault in place before the next tick.
    program->waitMs = 1000;
    fixture::createDocenv(program->docenv(), {queueRow("", "11987654321", "primeira"),
                                              queueRow("", "11987654322", "segunda")});
    const size_t sendsBefore = sendCount(*simulator);
    const std::string statePath = "/instance/connectionState/loja";

    size_t checksBeforeFault = 0;
    bool faulted = false;
    bool failedTwice = false;
    QElapsedTimer sinceFault;
    qint64 twoChecksMs = 0;
    const auto result = program->runUntil(
        shopArguments("Envio"),
        [&] {
            const size_t checks = simulator->requestsTo(statePath).size();
            if (!faulted && sendCount(*simulator) > sendsBefore) {
                simulator->setFaults(faultOn(GetParam(), statePath));
                checksBeforeFault = checks;
                faulted = true;
                sinceFault.start();
            }
            failedTwice = faulted && checks >= checksBeforeFault + 2;
            if (failedTwice) twoChecksMs = sinceFault.elapsed();
            return failedTwice;
        },
        GetParam().runTimeoutMs());
    if (GetParam().refusedForGood) {
        // A wrong key, no such instance: refused for good, the not-connected message and the end.
        EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
        EXPECT_TRUE(result.stderrText.contains(utf8(shown::kNaoConectado)))
            << result.stderrText.toStdString();
    } else {
        EXPECT_FALSE(result.endedByItself) << "a failed check does not end continuous dispatch\n"
                                           << result.stderrText.toStdString();
        ASSERT_TRUE(failedTwice) << result.stderrText.toStdString();
        // Each failed check is over within the limit and the next tick comes.
        EXPECT_LT(twoChecksMs,
                  program->waitMs + 2 * GetParam().getLimitMs() + GetParam().workMs(2) + kMarginMs);
    }
    EXPECT_EQ(sendCount(*simulator), sendsBefore + 1);
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(program->docenv())),
              (std::vector<std::string>{"E", ""}));
    expectReport(result.stderrText);
}

INSTANTIATE_TEST_SUITE_P(Faults, StateCheckUnderFault,
                         ::testing::ValuesIn(casesWhere(reachesTheServer)),
                         [](const auto& info) { return std::string(info.param.name); });

// Ticks go on while a box is open (the disturbance tests show it); a state check refused for
// good stops them before its one box.
TEST(ErrorBox, AStateCheckRefusedForGoodStopsTheTicksBeforeItsOneBox) {
    e2e::Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    e2e::ProgramFolder program(simulator);
    program.intervalMs = 100;
    program.waitMs = 1000;
    program.messageBoxTimeoutMs = 0;  // nobody there to close the box
    fixture::createDocenv(program.docenv(), {queueRow("", "11987654321", "primeira"),
                                             queueRow("", "11987654322", "segunda")});
    const std::string statePath = "/instance/connectionState/loja";
    size_t checksBeforeFault = 0;
    QElapsedTimer sinceFault;
    const auto result = program.runUntil(
        {"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), "Envio"},
        [&] {
            if (!sinceFault.isValid() && sendCount(simulator) > 0) {
                simulator.setFaults(
                    json::array({{{"path", statePath}, {"kind", "status"}, {"status", 401}}}));
                checksBeforeFault = simulator.requestsTo(statePath).size();
                sinceFault.start();
            }
            // Time for many ticks after the first failed check.
            return sinceFault.isValid() && sinceFault.elapsed() > program.waitMs + 2000;
        },
        kRunTimeoutMs);
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_EQ(result.stderrText.count("HTTP/1.1 401"), 1) << result.stderrText.toStdString();
    EXPECT_EQ(result.stderrText.count(utf8(shown::kNaoConectado)), 1)
        << result.stderrText.toStdString();
    EXPECT_EQ(simulator.requestsTo(statePath).size(), checksBeforeFault + 1);
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(program.docenv())),
              (std::vector<std::string>{"E", ""}));
}

// The configuration window in-process, with the same short limits.
class WindowUnderFault : public UnderFault {
protected:
    void SetUp() override {
        UnderFault::SetUp();
        bench = std::make_unique<e2e::WindowBench>(serverUrl());
        bench->settings.httpTimeouts.connectMs = GetParam().getLimitMs();
        bench->settings.httpTimeouts.requestMs = GetParam().getLimitMs();
        bench->settings.httpTimeouts.stallSeconds = GetParam().limitS;
    }
    void TearDown() override {
        bench.reset();
        UnderFault::TearDown();
    }

    // Clicks action `index` and returns how long it took.
    static qint64 click(app::TfrmEvolution& window, int index) {
        QElapsedTimer clock;
        clock.start();
        window.actionButton(index)->click();
        return clock.elapsed();
    }

    std::unique_ptr<e2e::WindowBench> bench;
};

TEST_P(WindowUnderFault, TheStateButtonReportsTheFailure) {
    simulator->setFaults(faultOn(GetParam(), "/instance/connectionState/"));
    auto window = bench->makeWindow(e2e::configuration(kShop, e2e::kShopKey));
    window->FormShow();
    const qint64 elapsed = click(*window, 2);
    EXPECT_LT(elapsed, GetParam().getLimitMs() + GetParam().workMs(1) + kMarginMs);
    ASSERT_EQ(bench->messages.size(), 1);
    expectReport(bench->messages[0]);
    EXPECT_EQ(bench->quits, 0) << "the person may try again";
}

// The person is at the window: it stays open on the set-up page, says what was not done,
// and saves nothing.
TEST_P(WindowUnderFault, AFailedCreationSavesNothingAndKeepsTheWindowOpen) {
    simulator->setFaults(faultOn(GetParam(), "/instance/"));
    fixture::createDados2(bench->dados2(),
                          json::array({{{"EVOA_NOME", "antiga"}, {"EVOA_SENHA", "velha"}}}));
    const json before = fixture::dump(bench->dados2());
    auto window = bench->makeWindow(e2e::configuration("nova", "vazia"));
    int asked = 0;
    window->askGlobalKey = [&asked] {  // a refused key is asked for again: cancelled
        ++asked;
        return QString();
    };
    window->FormShow();
    const qint64 elapsed = click(*window, 0);
    // Creation, then the state check: each may take its whole limit.
    EXPECT_LT(elapsed, GetParam().postLimitMs() + GetParam().getLimitMs() + GetParam().workMs(2) +
                           kMarginMs);
    const bool keyRefused =
        GetParam().fault.is_object() && GetParam().fault.value("status", 0) == 401;
    EXPECT_EQ(asked, keyRefused ? 1 : 0);
    ASSERT_EQ(bench->messages.size(), keyRefused ? 2 : 1);
    if (keyRefused) EXPECT_EQ(bench->messages[0], utf8(shown::kChaveGlobalRecusada));
    EXPECT_TRUE(bench->messages.back().contains(utf8("\"nova\" não foi criada nem verificada")))
        << bench->messages.back().toStdString();
    EXPECT_EQ(bench->quits, 0);
    EXPECT_EQ(window->pageControl()->currentWidget(), window->pageConfiguracao());
    EXPECT_EQ(window->edtNomeInstancia()->text(), "nova");
    EXPECT_TRUE(window->edtSenha()->text().isEmpty()) << "no key out of a broken answer";
    EXPECT_TRUE(window->qrImage().isNull());
    bench->dataModule.ibdDADOS2.close();
    EXPECT_EQ(fixture::dump(bench->dados2()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowUnderFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
