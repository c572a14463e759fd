// The program as the business application runs it: a copy in a program
// folder, tables made by the fixture tool, the simulator as its server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

const QString kShop = QStringLiteral("loja");
// Name, key and state joined by colons, the form in which the simulator takes an instance;
// NotConnectedSendsNothingAndLeavesTheQueue builds the same string with other states.
const std::string kShopOpen = std::string("loja:") + e2e::kShopKey + ":open";
constexpr int kRunTimeoutMs = 30000;
const char kNotConnected[] = "VEXTO não conectado";

// Named instance, key given: continuous dispatch unless argument 5 says "Local".
QStringList shopArguments(const QString& mode) {
    return {"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), mode};
}

// The simulator keeps a request's body as the text it received. That allows comparison to the
// byte, while this parses it for checks of single members and throws, failing the test, when it is
// not JSON.
json body(const json& request) { return json::parse(request.at("body").get<std::string>()); }

std::string sentNumber(const json& request) {
    return body(request).at("number").get<std::string>();
}

// The sends in the order the simulator received them.
json sends(const Simulator& simulator) {
    json all = json::array();
    for (const auto& request : simulator.requests()) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        // Refused sends are kept as well: the simulator lists requests, not deliveries.
        if (request.value("path", "").rfind("/message/", 0) == 0) all.push_back(request);
    }
    return all;
}

// Every run against a server of each line, with no setting naming the line: the
// program finds it out.
class Dispatch : public ::testing::TestWithParam<e2e::Line> {
protected:
    e2e::Line line() const { return GetParam(); }
    // The lines differ in where a member sits: 1.x puts the text inside textMessage, 2.x at the
    // top of the body. messageMember is told the line and hides this, so the tests can be written
    // once.
    json text(const json& request) const {
        return e2e::messageMember(body(request), line(), "textMessage", "text");
    }
    json media(const json& request, const char* name) const {
        return e2e::messageMember(body(request), line(), "mediaMessage", name);
    }
    // The server's version is asked once per run, before anything is sent.
    // The run starts with the creation (its body and answer fit either line); the
    // server's line is asked once, before the first send.
    static void expectOneQuestionBeforeTheSends(const Simulator& simulator) {
        const json all = simulator.requests();
        std::size_t asked = 0;
        bool sent = false;
        for (const auto& request : all) {
            const std::string path = request.value("path", "");
            // The flag stays set from the first send on, so a question (path "/") found later in
            // the list is out of order: the first message would have been shaped before the line
            // was known.
            if (path.rfind("/message/", 0) == 0) sent = true;
            if (path != "/") continue;
            ++asked;
            EXPECT_EQ(request.value("method", ""), "GET");
            EXPECT_FALSE(sent) << "asked after a send";
        }
        EXPECT_EQ(asked, 1u);
        // An ASSERT in a void helper returns from the helper alone; the calling test goes on. It
        // is needed because all[0] on an empty list is not allowed.
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].value("path", ""), "/instance/create") << "the run's first request";
    }
};

// Names the two variants of each Dispatch test by their line; GoogleTest requires such names to be
// unique and made of letters, digits and underscores.
std::string lineTestName(const ::testing::TestParamInfo<e2e::Line>& info) {
    return e2e::lineName(info.param);
}

// The bodies of the first text and document rows below, to the byte: the 1.x ones are what the
// program has always sent.
struct WireBodies {
    const char* text;
    const char* documentBefore;  // up to the base64 of the file
    const char* documentAfter;
};

WireBodies wireBodies(e2e::Line line) {
    if (line == e2e::Line::V1) {
        return {R"({"number":"5511987654321","textMessage":{"text":"Olá, primeira"},)"
                R"("options":{"delay":1200}})",
                R"({"number":"5511912340004","options":{"delay":1200,"presence":"composing"},)"
                R"("mediaMessage":{"mediatype":"document","fileName":"boleto.pdf",)"
                R"("caption":"Segue o boleto","media":")",
                R"("}})"};
    }
    // In a raw string the backslash stays, so the slash in application\/pdf is expected escaped,
    // as it goes over the wire. mimetype is in the 2.x body alone, presence in the 1.x one.
    return {R"({"number":"5511987654321","text":"Olá, primeira","delay":1200})",
            R"({"number":"5511912340004","mediatype":"document","mimetype":"application\/pdf",)"
            R"("caption":"Segue o boleto","fileName":"boleto.pdf","media":")",
            R"("})"};
}

TEST_P(Dispatch, ContinuousSendsTextAndDocumentRowsInOrderAndStaysUp) {
    Simulator simulator(line(), {kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const QString document = folder.file("boleto.pdf");
    const QByteArray content = "%PDF-1.4 test";
    fixture::writeFile(document, content);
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
    const WireBodies wire = wireBodies(line());
    EXPECT_EQ(sent[0]["path"], "/message/sendText/loja");
    EXPECT_EQ(sent[0]["body"], wire.text);
    EXPECT_EQ(sent[1]["path"], "/message/sendMedia/loja");
    EXPECT_EQ(sent[1]["body"],
              wire.documentBefore + content.toBase64().toStdString() + wire.documentAfter);
    EXPECT_EQ(sentNumber(sent[1]), "5511912340004");
    EXPECT_EQ(media(sent[1], "caption"), "Segue o boleto");
    EXPECT_EQ(sent[2]["path"], "/message/sendText/loja");
    EXPECT_EQ(sentNumber(sent[2]), "554187654321");
    EXPECT_EQ(text(sent[2]), "terceira");
    for (const auto& request : sent) EXPECT_EQ(request["headers"]["apikey"], e2e::kShopKey);
    expectOneQuestionBeforeTheSends(simulator);

    const json rows = fixture::dump(folder.docenv());
    EXPECT_EQ(e2e::rowStatuses(rows), (std::vector<std::string>{"E", "E", "", "E", "E"}));
    EXPECT_FALSE(QFile::exists(document)) << "a sent document is deleted";
    // One row per tick, each after its own state check.
    EXPECT_GE(simulator.requestsTo("/instance/connectionState/loja").size(), 4u);
    // One stderr line per handled row, each with the id of the server's 201 answer, without the
    // keys.
    EXPECT_EQ(result.stderrText.count("kind=text"), 2) << result.stderrText.toStdString();
    EXPECT_EQ(result.stderrText.count("kind=document"), 1);
    EXPECT_EQ(result.stderrText.count(QRegularExpression("\\bid=3EB0[0-9A-F]+")), 3)
        << result.stderrText.toStdString();
    EXPECT_FALSE(result.stderrText.contains("error=")) << result.stderrText.toStdString();
    const QString found = line() == e2e::Line::V1 ? "server version=1.8.2 dialect=V1"
                                                  : "server version=2.2.3 dialect=V2";
    EXPECT_EQ(result.stderrText.count(found), 1) << result.stderrText.toStdString();
    EXPECT_FALSE(result.stderrText.contains(e2e::kShopKey));
    EXPECT_FALSE(result.stderrText.contains(e2e::kGlobalKey));
}

// A desk whose folders are named in Portuguese: the program's own folder, where the queue and
// the journal lie, and the document's name.
TEST(Folders, AccentsAndSpacesInTheProgramsFolderAndTheDocumentsName) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator, QStringLiteral("Vexto Expedição Ação"));
    const QString document = folder.file(QStringLiteral("nota fiscal nº 1 ação.pdf"));
    fixture::writeFile(document, "%PDF-1.4 ação");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654321", "Olá, São Paulo"),
                           queueRow("", "11912340004", "Segue a nota", document.toStdString())});
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] { return e2e::allRowsHandled(folder) && !QFile::exists(document); }, kRunTimeoutMs);
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E"}))
        << result.stderrText.toStdString();
    const json sent = sends(simulator);
    ASSERT_EQ(sent.size(), 2u) << result.stderrText.toStdString();
    const auto member = [](const json& request, const char* object, const char* name) {
        return e2e::messageMember(body(request), e2e::Line::V1, object, name);
    };
    EXPECT_EQ(member(sent[0], "textMessage", "text"), "Olá, São Paulo");
    EXPECT_EQ(member(sent[1], "mediaMessage", "fileName"), "nota fiscal nº 1 ação.pdf");
    EXPECT_FALSE(QFile::exists(document)) << "a sent document is deleted";
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("vexto-whatsapp.journal"))))
        << "the journal lies beside the queue";
    EXPECT_FALSE(result.stderrText.contains("journal not usable"))
        << result.stderrText.toStdString();
}

struct SingleCase {
    const char* what;
    QStringList arguments;
    const char* path;
    const char* apikey;
};

TEST_P(Dispatch, SingleMessageHandlesOneRowAndEnds) {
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
        Simulator simulator(line(), {kShopOpen});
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
        EXPECT_EQ(text(sent[0]), "um");
        EXPECT_TRUE(result.stderrText.contains(" id=3EB0")) << result.stderrText.toStdString();
        expectOneQuestionBeforeTheSends(simulator);
        EXPECT_EQ(e2e::rowStatuses(fixture::dump(folder.docenv())),
                  (std::vector<std::string>{"E", "", ""}));
    }
}

// A row whose number has no digit could only be refused by the server, told as a number
// "" without WhatsApp: it is refused before any request, in words that say what is
// missing, and the next row goes out.
TEST_P(Dispatch, ARowWithoutDigitsIsRefusedBeforeAnyRequest) {
    Simulator simulator(line(), {kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    fixture::createDocenv(
        folder.docenv(), {queueRow("", "sem telefone", "um"), queueRow("", "11987654322", "dois")});
    const auto result = folder.runUntil(
        shopArguments("Envio"), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
    const std::string said = result.stderrText.toStdString();
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(folder.docenv())),
              (std::vector<std::string>{"E", "E"}))
        << said;
    const json sent = sends(simulator);
    ASSERT_EQ(sent.size(), 1u) << said;
    EXPECT_EQ(text(sent[0]), "dois");
    EXPECT_NE(said.find("O registro 1 não tem número de telefone"), std::string::npos) << said;
    EXPECT_EQ(said.find("O número  (registro 1)"), std::string::npos) << said;
}

struct SlowStartCase {
    const char* what;
    const char* mode;
    // When false, the stop condition below can never be met and the run lasts its full 5 s, about
    // half of it after the delay, so the ticks that come once the arguments are read must stay
    // silent too.
    bool dispatches;
};

// The timer runs from the window's creation; a desk slow to show the window (a loaded
// machine, a virus scanner) lets ticks fall due before the command line is read.
TEST_P(Dispatch, NoTickActsBeforeTheCommandLineIsRead) {
    const SlowStartCase cases[] = {
        {"continuous dispatch", "Envio", true},
        {"configuration", "Configuracao", false},
    };
    for (const SlowStartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator simulator(line(), {kShopOpen});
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
            ASSERT_GE(requests.size(), 2u);
            EXPECT_EQ(requests[0]["path"], "/instance/create") << result.stderrText.toStdString();
            expectOneQuestionBeforeTheSends(simulator);
            EXPECT_EQ(sends(simulator).size(), 1u);
        } else {
            EXPECT_TRUE(requests.empty()) << requests.dump();
        }
        // A refused request's error names its status line; a log time may hold "404" too.
        EXPECT_FALSE(result.stderrText.contains("HTTP/1.1 404")) << result.stderrText.toStdString();
    }
}

TEST_P(Dispatch, NotConnectedSendsNothingAndLeavesTheQueue) {
    // Ended at the first look (0), or once the limit has passed.
    const struct {
        const char* state;
        int notConnectedForS;
    } kCases[] = {{"connecting", 0}, {"close", 1}};
    for (const auto& [state, notConnectedForS] : kCases) {
        SCOPED_TRACE(state);
        Simulator simulator(line(), {"loja:" + std::string(e2e::kShopKey) + ":" + state});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.extraIni = "[Dispatch]\nNotConnectedForS=" + std::to_string(notConnectedForS) + "\n";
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

TEST_P(Dispatch, AFailedSendMarksTheRowKeepsTheDocumentAndReports) {
    const json faults = json::array(
        {{{"path", "/message/sendMedia/loja"},
          {"kind", "status"},
          {"status", 400},
          {"body",
           R"({"status":400,"error":"Bad Request","response":{"message":["no whatsapp"]}})"}}});
    Simulator simulator(line(), {kShopOpen}, faults);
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
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(folder.docenv())),
              (std::vector<std::string>{"E", ""}));
    EXPECT_TRUE(QFile::exists(document)) << "a failed send must not destroy the user's file";
    EXPECT_TRUE(result.stderrText.contains("kind=document")) << result.stderrText.toStdString();
    EXPECT_TRUE(result.stderrText.contains("error=")) << result.stderrText.toStdString();
}

TEST_P(Dispatch, AnEmptyQueueOnlyAsksForTheState) {
    Simulator simulator(line(), {kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    // Leaves the settings file readable by others, which the check for the chmod 600 warning at
    // the end relies on.
    folder.settingsPrivate = false;
    fixture::writeFile(folder.file("TARVOLOG_INDICES.LOG"), "stale");
    // One row is already marked and the other deleted, so there is nothing to send although the
    // table is not empty.
    fixture::createDocenv(folder.docenv(), {queueRow("E", "11987654321", "old"),
                                            queueRow("", "11987654322", "gone", "", true)});
    const json before = fixture::dump(folder.docenv());
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] { return simulator.requestsTo("/instance/connectionState/loja").size() >= 5; },
        kRunTimeoutMs);
    // Five state checks are more than the two made at the start, so several ticks have found
    // nothing to send and the program is still up.
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_TRUE(sends(simulator).empty());
    EXPECT_EQ(fixture::dump(folder.docenv()), before);
    EXPECT_FALSE(QFile::exists(folder.file("TARVOLOG_INDICES.LOG"))) << "removed at start";
    // Readable by others: a warning where mode bits say so; Windows has none to read.
    EXPECT_EQ(result.stderrText.contains("chmod 600"), e2e::programBuild() == e2e::Build::Linux)
        << result.stderrText.toStdString();
}

struct FixedLineCase {
    const char* what;
    e2e::Line server;
    const char* setting;
    const char* refused;  // a word of the server's refusal; empty: accepted
};

// The setting wins over the server's answer, which is then not asked for; a refusal of the
// shapes is the desk's: the row stays pending, never marked, and the run ends saying
// what to change.
TEST(FixedLine, TheSettingNamesTheShapes) {
    const FixedLineCase cases[] = {
        {"2.x named, 2.x server", e2e::Line::V2, "V2", ""},
        {"1.x named, 1.x server", e2e::Line::V1, "v1", ""},
        {"1.x named, 2.x server", e2e::Line::V2, "V1", "requires property"},
        {"2.x named, 1.x server", e2e::Line::V1, "V2", "requires property"},
    };
    for (const FixedLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        Simulator simulator(c.server, {kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.extraIni = std::string("VersionAPI=") + c.setting + "\n";
        folder.extraIni += "[Dispatch]\nNotConnectedForS=2\nRetryPauseS=1\n";
        const QString document = folder.file("nota.pdf");
        fixture::writeFile(document, "%PDF-1.4 nota");
        fixture::createDocenv(folder.docenv(),
                              {queueRow("", "11987654321", "nota", document.toStdString())});
        const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
        const std::string log = result.stderrText.toStdString();
        EXPECT_TRUE(result.endedByItself) << log;
        const bool accepted = *c.refused == '\0';
        EXPECT_EQ(e2e::rowStatuses(fixture::dump(folder.docenv())),
                  std::vector<std::string>{accepted ? "E" : ""});
        EXPECT_EQ(QFile::exists(document), !accepted) << log;
        EXPECT_EQ(result.stderrText.contains(" id=3EB0"), accepted) << log;
        if (accepted) {
            EXPECT_EQ(sends(simulator).size(), 1u) << log;
        } else {
            EXPECT_GE(sends(simulator).size(), 1u) << log;
            EXPECT_TRUE(result.stderrText.contains(c.refused)) << log;
            EXPECT_TRUE(result.stderrText.contains("mude para VersionAPI=")) << log;
        }
        EXPECT_TRUE(result.stderrText.contains("why=[Evolution] VersionAPI")) << log;
        for (const auto& request : simulator.requests()) EXPECT_NE(request["path"], "/");
    }
}

struct BadSettingsCase {
    const char* what;
    std::string text;  // empty: no settings file
    const char* named;
};

TEST(Settings, BadSettingsEndTheProgramBeforeAnythingIsSentOrWritten) {
    const std::string url = "EvolutionApiURL=https://127.0.0.1:1\n";
    const std::string global = std::string("GlobalAPI=") + e2e::kGlobalKey + "\n";
    const std::string valid =
        "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=" + e2e::kDefaultKey + "\n";
    const BadSettingsCase cases[] = {
        {"no file", "", "vexto-whatsapp.ini"},
        {"global key too short",
         "[Evolution]\n" + url +
             "GlobalAPI=0123456789abcdef\nChaveInstanciaPadrao=" + e2e::kDefaultKey + "\n",
         "GlobalAPI"},
        {"bad default key", "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=curta\n",
         "ChaveInstanciaPadrao"},
        {"request limit of zero", valid + "[Http]\nRequestTimeoutS=0\n", "RequestTimeoutS"},
        {"stall limit beyond a day", valid + "[Http]\nStallTimeoutS=86401\n", "StallTimeoutS"},
        {"connect limit with a unit", valid + "[Http]\nConnectTimeoutS=5s\n", "ConnectTimeoutS"},
        {"a line that does not exist", valid + "VersionAPI=V3\n", "VersionAPI"},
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

// A path as the program's own system writes it: on Windows a drive and
// backslashes, as Notepad users type it (Wine's drive Z: is the Unix root).
std::string pathAsItsSystemWritesIt(const QString& path) {
    if (e2e::programBuild() == e2e::Build::Linux) return path.toStdString();
    QString windows = QStringLiteral("Z:") + path;
    return windows.replace(QLatin1Char('/'), QLatin1Char('\\')).toStdString();
}

TEST(Settings, ACaFileWrittenAsItsSystemWritesPathsIsUsed) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    // The folder's "\test-certs" once read as a tab and "est-certs".
    const std::string caFile = pathAsItsSystemWritesIt(QDir(e2e::certsFolder()).filePath("ca.pem"));
    folder.extraIni = "CAFile=" + caFile + "\n";
    fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
    const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    EXPECT_TRUE(result.endedByItself) << log;
    EXPECT_EQ(sends(simulator).size(), 1u) << caFile << "\n" << log;
    EXPECT_EQ(e2e::rowStatuses(fixture::dump(folder.docenv())), std::vector<std::string>{"E"})
        << log;
}

TEST(Settings, AMissingCaFileIsNamedAndSaidToBeMissing) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const std::string missing = pathAsItsSystemWritesIt(folder.file("certs/ca-da-empresa.pem"));
    folder.extraIni = "CAFile=" + missing + "\n";
    folder.messageBoxTimeoutMs = 100;
    fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
    const auto result = folder.run(shopArguments("Envio"), kRunTimeoutMs);
    // The box's text, as its log line writes it: a backslash doubled.
    const QString said = result.stderrText;
    const QString named =
        QString::fromStdString(missing).replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    EXPECT_TRUE(result.endedByItself) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[Evolution] CAFile no arquivo ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("(arquivo não encontrado: ") + named + ")"))
        << said.toStdString();
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(Dispatch, ACTeDocumentWaitsLonger) {
    // The long wait is the only difference between the two runs.
    auto runWith = [this](const char* name) {
        Simulator simulator(line(), {kShopOpen});
        ProgramFolder folder(simulator);
        folder.waitMs = 0;
        folder.waitCTeMs = 2000;
        const QString document = folder.file(QString::fromLatin1(name));
        fixture::writeFile(document, "<xml/>");
        fixture::createDocenv(folder.docenv(),
                              {queueRow("", "11987654321", "frete", document.toStdString())});
        const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself) << name;
        EXPECT_FALSE(QFile::exists(document)) << name << ": sent and deleted\n"
                                              << result.stderrText.toStdString();
        return result.elapsedMs;
    };
    // The match depends on the case of the letters: CTe in the name takes the long wait and cte
    // does not.
    const qint64 cte = runWith("35CTe0001.xml");
    const qint64 lower = runWith("35cte0001.xml");
    EXPECT_GE(cte, 2000);
    // The time takes in the start of the program as well, so a slow start alone could reach 2000;
    // the second run, with the same overhead, shows that the wait made the difference.
    EXPECT_LT(lower, cte);
}

// Each TEST_P above runs twice, once for each line; FixedLine and Settings are plain tests and run
// once.
INSTANTIATE_TEST_SUITE_P(Lines, Dispatch, ::testing::Values(e2e::Line::V1, e2e::Line::V2),
                         lineTestName);

}  // namespace
