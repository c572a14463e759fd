// The program as the business application runs it: a copy in a program
// folder, tables made by the fixture tool, the simulator as its server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

const QString kShop = QStringLiteral("loja");
const std::string kShopOpen = std::string("loja:") + e2e::kShopKey + ":open";
constexpr int kRunTimeoutMs = 30000;
const char kNotConnected[] = "VEXTO não conectado";

// Named instance, key given: continuous dispatch unless argument 5 says "Local".
QStringList shopArguments(const QString& mode) {
    return {"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), mode};
}

json body(const json& request) { return json::parse(request.at("body").get<std::string>()); }

std::string sentNumber(const json& request) {
    return body(request).at("number").get<std::string>();
}

// The sends in the order the simulator received them.
json sends(const Simulator& simulator) {
    json all = json::array();
    for (const auto& request : simulator.requests()) {
        if (request.value("path", "").rfind("/message/", 0) == 0) all.push_back(request);
    }
    return all;
}

std::vector<std::string> statuses(const json& dump) {
    std::vector<std::string> result;
    for (const auto& row : dump) result.push_back(row.at("STATUS").get<std::string>());
    return result;
}

TEST(Dispatch, ContinuousSendsTextAndDocumentRowsInOrderAndStaysUp) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const QString document = folder.file("boleto.pdf");
    fixture::writeFile(document, "%PDF-1.4 test");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "(11) 98765-4321", "Olá, primeira"),
                           queueRow("E", "11 90000-0002", "already sent"),
                           queueRow("", "11 90000-0003", "deleted", "", true),
                           queueRow("", "11 91234-0004", "Segue o boleto", document.toStdString()),
                           queueRow("P", "4187654321", "terceira")});

    // Stopped once the last row has been marked, not merely sent.
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            return sends(simulator).size() >= 3 &&
                   e2e::pendingRows(fixture::dump(folder.docenv())) == 0;
        },
        kRunTimeoutMs);
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();

    const json sent = sends(simulator);
    ASSERT_EQ(sent.size(), 3u) << result.stderrText.toStdString();
    EXPECT_EQ(sent[0]["path"], "/message/sendText/loja");
    EXPECT_EQ(sentNumber(sent[0]), "5511987654321");
    EXPECT_EQ(body(sent[0])["textMessage"]["text"], "Olá, primeira");
    EXPECT_EQ(sent[1]["path"], "/message/sendMedia/loja");
    EXPECT_EQ(sentNumber(sent[1]), "5511912340004");
    EXPECT_EQ(body(sent[1])["mediaMessage"]["caption"], "Segue o boleto");
    EXPECT_EQ(body(sent[1])["mediaMessage"]["fileName"], "boleto.pdf");
    EXPECT_EQ(sent[2]["path"], "/message/sendText/loja");
    EXPECT_EQ(sentNumber(sent[2]), "554187654321");
    for (const auto& request : sent) EXPECT_EQ(request["headers"]["apikey"], e2e::kShopKey);

    const json rows = fixture::dump(folder.docenv());
    EXPECT_EQ(statuses(rows), (std::vector<std::string>{"E", "E", "", "E", "E"}));
    EXPECT_FALSE(QFile::exists(document)) << "a sent document is deleted";
    // One row per tick, each after its own state check.
    EXPECT_GE(simulator.requestsTo("/instance/connectionState/loja").size(), 4u);
    // One stderr line per handled row, without the keys.
    EXPECT_EQ(result.stderrText.count("kind=text"), 2) << result.stderrText.toStdString();
    EXPECT_EQ(result.stderrText.count("kind=document"), 1);
    EXPECT_FALSE(result.stderrText.contains(e2e::kShopKey));
    EXPECT_FALSE(result.stderrText.contains(e2e::kGlobalKey));
}

struct SingleCase {
    const char* what;
    QStringList arguments;
    const char* path;
    const char* apikey;
};

TEST(Dispatch, SingleMessageHandlesOneRowAndEnds) {
    const SingleCase cases[] = {
        {"Local with a named instance", shopArguments("Local"), "/message/sendText/loja",
         e2e::kShopKey},
        {"default instance, no arguments", {}, "/message/sendText/tarvo", e2e::kDefaultKey},
        {"default instance, blank name",
         {"1", "12", "  ", "ignored", "Envio"},
         "/message/sendText/tarvo",
         e2e::kDefaultKey},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator simulator({kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um"),
                                                queueRow("", "11987654322", "dois"),
                                                queueRow("", "11987654323", "três")});
        const auto result = folder.run(c.arguments, kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
        EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
        const json sent = sends(simulator);
        ASSERT_EQ(sent.size(), 1u) << result.stderrText.toStdString();
        EXPECT_EQ(sent[0]["path"], c.path);
        EXPECT_EQ(sent[0]["headers"]["apikey"], c.apikey);
        EXPECT_EQ(sentNumber(sent[0]), "5511987654321");
        EXPECT_EQ(statuses(fixture::dump(folder.docenv())),
                  (std::vector<std::string>{"E", "", ""}));
    }
}

struct SlowStartCase {
    const char* what;
    const char* mode;
    bool dispatches;
};

// The timer runs from the window's creation; a desk slow to show the window (a loaded
// machine, a virus scanner) lets ticks fall due before the command line is read.
TEST(Dispatch, NoTickActsBeforeTheCommandLineIsRead) {
    const SlowStartCase cases[] = {
        {"continuous dispatch", "Envio", true},
        {"configuration", "Configuracao", false},
    };
    for (const SlowStartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator simulator({kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.intervalMs = 300;
        folder.environment << QStringLiteral("VEXTO_TEST_SHOW_DELAY_MS=2500");
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        // Configuration mode makes no request of its own until someone clicks.
        const auto result = folder.runUntil(
            shopArguments(c.mode), [&] { return c.dispatches && !sends(simulator).empty(); },
            c.dispatches ? kRunTimeoutMs : 5000);
        EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
        const json requests = simulator.requests();
        for (const auto& request : requests) {
            EXPECT_NE(request.value("path", ""), "/instance/connectionState/")
                << "a state request without an instance name";
        }
        if (c.dispatches) {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests[0]["path"], "/instance/create") << result.stderrText.toStdString();
            EXPECT_EQ(sends(simulator).size(), 1u);
        } else {
            EXPECT_TRUE(requests.empty()) << requests.dump();
        }
        EXPECT_FALSE(result.stderrText.contains("404")) << result.stderrText.toStdString();
    }
}

TEST(Dispatch, NotConnectedSendsNothingAndLeavesTheQueue) {
    for (const char* state : {"connecting", "close"}) {
        SCOPED_TRACE(state);
        Simulator simulator({"loja:" + std::string(e2e::kShopKey) + ":" + state});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const json before = fixture::dump(folder.docenv());
        const auto result = folder.run(shopArguments("Envio"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself);
        EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
        EXPECT_TRUE(result.stderrText.contains(QString::fromUtf8(kNotConnected)))
            << result.stderrText.toStdString();
        EXPECT_TRUE(sends(simulator).empty());
        EXPECT_EQ(fixture::dump(folder.docenv()), before);
    }
}

TEST(Dispatch, AFailedSendMarksTheRowKeepsTheDocumentAndReports) {
    const json faults = json::array(
        {{{"path", "/message/sendMedia/loja"},
          {"kind", "status"},
          {"status", 400},
          {"body",
           R"({"status":400,"error":"Bad Request","response":{"message":["no whatsapp"]}})"}}});
    Simulator simulator({kShopOpen}, faults);
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const QString document = folder.file("pedido.pdf");
    fixture::writeFile(document, "%PDF");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654321", "pedido", document.toStdString()),
                           queueRow("", "11987654322", "depois")});
    const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
    EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_EQ(sends(simulator).size(), 1u);
    EXPECT_EQ(statuses(fixture::dump(folder.docenv())), (std::vector<std::string>{"E", ""}));
    EXPECT_TRUE(QFile::exists(document)) << "a failed send must not destroy the user's file";
    EXPECT_TRUE(result.stderrText.contains("kind=document")) << result.stderrText.toStdString();
    EXPECT_TRUE(result.stderrText.contains("error=")) << result.stderrText.toStdString();
}

TEST(Dispatch, AnEmptyQueueOnlyAsksForTheState) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.settingsPrivate = false;
    fixture::writeFile(folder.file("TARVOLOG_INDICES.LOG"), "stale");
    fixture::createDocenv(folder.docenv(), {queueRow("E", "11987654321", "old"),
                                            queueRow("", "11987654322", "gone", "", true)});
    const json before = fixture::dump(folder.docenv());
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] { return simulator.requestsTo("/instance/connectionState/loja").size() >= 5; },
        kRunTimeoutMs);
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_TRUE(sends(simulator).empty());
    EXPECT_EQ(fixture::dump(folder.docenv()), before);
    EXPECT_FALSE(QFile::exists(folder.file("TARVOLOG_INDICES.LOG"))) << "removed at start";
    // Readable by others: a warning where mode bits say so; Windows has none to read.
    EXPECT_EQ(result.stderrText.contains("chmod 600"), e2e::programBuild() == e2e::Build::Linux)
        << result.stderrText.toStdString();
}

struct BadSettingsCase {
    const char* what;
    std::string text;  // empty: no settings file
    const char* named;
};

TEST(Dispatch, BadSettingsEndTheProgramBeforeAnythingIsSentOrWritten) {
    const std::string url = "EvolutionApiURL=https://127.0.0.1:1\n";
    const std::string global = std::string("GlobalAPI=") + e2e::kGlobalKey + "\n";
    const std::string valid =
        "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=" + e2e::kDefaultKey + "\n";
    const BadSettingsCase cases[] = {
        {"no file", "", "vexto-whatsapp.ini"},
        {"no global key", "[Evolution]\n" + url + "ChaveInstanciaPadrao=" + e2e::kDefaultKey + "\n",
         "GlobalAPI"},
        {"bad default key", "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=curta\n",
         "ChaveInstanciaPadrao"},
        {"request limit of zero", valid + "[Http]\nRequestTimeoutS=0\n", "RequestTimeoutS"},
        {"stall limit beyond a day", valid + "[Http]\nStallTimeoutS=86401\n", "StallTimeoutS"},
        {"connect limit with a unit", valid + "[Http]\nConnectTimeoutS=5s\n", "ConnectTimeoutS"},
        {"url with a trailing slash",
         "[Evolution]\nEvolutionApiURL=https://127.0.0.1:1/\n" + global +
             "ChaveInstanciaPadrao=" + e2e::kDefaultKey + "\n",
         "EvolutionApiURL"},
    };
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    for (const BadSettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder(simulator);
        folder.settingsText = c.text + "[Ui]\nMessageBoxTimeoutMs=100\n";
        if (c.text.empty()) folder.settingsText = "";
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const json before = fixture::dump(folder.docenv());
        fixture::writeFile(folder.file("TARVOLOG_INDICES.LOG"), "stale");
        // A box nobody closes would hang here: the file's own time-out, or the test's.
        const auto result =
            folder.run(shopArguments("Envio"), c.text.empty() ? 3000 : kRunTimeoutMs);
        if (!c.text.empty()) {
            EXPECT_TRUE(result.endedByItself);
        }
        EXPECT_TRUE(result.stderrText.contains(c.named)) << result.stderrText.toStdString();
        EXPECT_FALSE(result.stderrText.contains(e2e::kGlobalKey));
        EXPECT_EQ(fixture::dump(folder.docenv()), before);
        EXPECT_TRUE(QFile::exists(folder.file("TARVOLOG_INDICES.LOG"))) << "nothing touched";
    }
    EXPECT_TRUE(simulator.requests().empty());
}

TEST(Dispatch, ACTeDocumentWaitsLonger) {
    // The long wait is the only difference between the two runs.
    auto runWith = [](const char* name) {
        Simulator simulator({kShopOpen});
        ProgramFolder folder(simulator);
        folder.waitMs = 0;
        folder.waitCTeMs = 2000;
        const QString document = folder.file(QString::fromLatin1(name));
        fixture::writeFile(document, "<xml/>");
        fixture::createDocenv(folder.docenv(),
                              {queueRow("", "11987654321", "frete", document.toStdString())});
        const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself) << name;
        EXPECT_FALSE(QFile::exists(document)) << name;
        return result.elapsedMs;
    };
    const qint64 cte = runWith("35CTe0001.xml");
    const qint64 lower = runWith("35cte0001.xml");
    EXPECT_GE(cte, 2000);
    EXPECT_LT(lower, cte);
}

}  // namespace
