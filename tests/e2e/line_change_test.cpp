// A server upgraded (or rolled back) to the other line under a running program: a send
// refused in the old line's shapes makes the program ask the server's line again and
// send the same row once more in the new line's shapes, so no message is lost. A
// VersionAPI fixed in the settings is kept: its refusal holds the queue, every later row
// pending, and says what to change; a refusal that merely looks similar stays final at
// once. The same for the configuration window's test sends.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "app/log/log.h"
#include "harness.h"
#include "tables_fixture.h"
#include "window_bench.h"

namespace {

using e2e::kShopOpen;
using e2e::Line;
using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

constexpr int kRunTimeoutMs = 120000;
constexpr int kRows = 4;

QStringList shopArguments() {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), "Envio"};
}

json bodyOf(const json& request) {
    return json::parse(request.at("body").get<std::string>(), nullptr, false);
}

// The line whose shapes a send's body is in.
Line shapesOf(const json& request) {
    const json body = bodyOf(request);
    return body.contains("textMessage") || body.contains("mediaMessage") ? Line::V1 : Line::V2;
}

std::vector<Line> shapesOfSends(const Simulator& simulator) {
    std::vector<Line> shapes;
    for (const json& request : simulator.requestsTo("/message/")) {
        shapes.push_back(shapesOf(request));
    }
    return shapes;
}

size_t versionQuestions(const Simulator& simulator) {
    size_t asked = 0;
    for (const json& request : simulator.requests()) asked += request.value("path", "") == "/";
    return asked;
}

// How often the server stored each text or caption, whichever line it speaks when asked.
std::map<std::string, int> storedTexts(const Simulator& simulator) {
    json stored = simulator.storedMessages(e2e::kShop);
    if (stored.is_object()) stored = stored["messages"]["records"];
    std::map<std::string, int> texts;
    for (const json& record : stored) {
        const json& m = record.at("message");
        if (m.contains("conversation")) ++texts[m["conversation"].get<std::string>()];
        if (m.contains("extendedTextMessage")) ++texts[m["extendedTextMessage"].value("text", "")];
        if (m.contains("documentMessage")) ++texts[m["documentMessage"].value("caption", "")];
    }
    return texts;
}

// The lines of one event in the log file `path`, tab-separated as written.
QStringList logLines(const QString& path, const QString& event) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.section('\t', 2, 2) == event) found << line;
    }
    return found;
}

QStringList logLines(const ProgramFolder& folder, const QString& event) {
    return logLines(folder.file(QString::fromLatin1(app::kLogFileName)), event);
}

// `kRows` rows: the first a text, the others texts or documents (files in the folder).
std::vector<QString> queueRows(const ProgramFolder& folder, bool documents) {
    std::vector<json> rows;
    std::vector<QString> files;
    for (int n = 1; n <= kRows; ++n) {
        const std::string text = "row " + std::to_string(n);
        const std::string number = "1198765430" + std::to_string(n);
        if (n == 1 || !documents) {
            rows.push_back(queueRow("", number, text));
            continue;
        }
        const QString file = folder.file(QStringLiteral("nota-%1.pdf").arg(n));
        fixture::writeFile(file, "%PDF-1.4 nota");
        files.push_back(file);
        rows.push_back(queueRow("", number, text, file.toStdString()));
    }
    fixture::createDocenv(folder.docenv(), rows);
    return files;
}

// Runs continuous dispatch until every row is handled; the server's line becomes `to`
// as soon as the first row went out (the program waits a second after each row).
e2e::RunResult runWithTheLineChanging(const Simulator& simulator, const ProgramFolder& folder,
                                      Line to) {
    bool changed = false;
    return folder.runUntil(
        shopArguments(),
        [&] {
            if (!changed && !simulator.requestsTo("/message/").empty()) {
                simulator.setLine(to);
                changed = true;
            }
            return e2e::allRowsHandled(folder);
        },
        kRunTimeoutMs);
}

Line other(Line line) { return line == Line::V1 ? Line::V2 : Line::V1; }

// The member the other line's validator names for a body of `line`.
const char* memberRequiredOf(Line line, bool document) {
    if (line == Line::V1) return document ? "mediatype" : "text";
    return document ? "mediaMessage" : "textMessage";
}

struct ChangeCase {
    const char* what;
    Line from;
    bool documents;  // the rows after the first are documents
};

TEST(LineChange, AServerChangedUnderARunningProgramCostsNoMessage) {
    const ChangeCase kCases[] = {
        {"1.x upgraded to 2.x, texts", Line::V1, false},
        {"2.x rolled back to 1.x, texts", Line::V2, false},
        {"1.x upgraded to 2.x, documents", Line::V1, true},
        {"2.x rolled back to 1.x, documents", Line::V2, true},
    };
    for (const ChangeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Line to = other(c.from);
        Simulator simulator(c.from, {kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.waitMs = 1000;
        const std::vector<QString> documents = queueRows(folder, c.documents);
        const auto result = runWithTheLineChanging(simulator, folder, to);
        const std::string err = result.stderrText.toStdString();

        // Every row went out, once: none is marked "E" unsent.
        EXPECT_EQ(e2e::rowStatuses(folder), std::vector<std::string>(kRows, "E")) << err;
        const std::map<std::string, int> texts = storedTexts(simulator);
        EXPECT_EQ(texts.size(), static_cast<size_t>(kRows)) << err;
        for (const auto& [text, times] : texts) EXPECT_EQ(times, 1) << text;
        for (const QString& document : documents) EXPECT_FALSE(QFile::exists(document)) << err;
        const QStringList rows = logLines(folder, "row");
        EXPECT_EQ(rows.size(), kRows) << err;
        EXPECT_TRUE(rows.filter("\terror=").isEmpty()) << rows.join('\n').toStdString();

        // The second row was refused in the old shapes and sent again in the new ones.
        EXPECT_EQ(shapesOfSends(simulator), (std::vector<Line>{c.from, c.from, to, to, to}));
        EXPECT_EQ(versionQuestions(simulator), 2u) << "once at the start, once after the refusal";

        // One server line for the change, with what it found and why it asked.
        const QStringList server = logLines(folder, "server");
        ASSERT_EQ(server.size(), 2) << server.join('\n').toStdString();
        const QString change = server[1];
        EXPECT_TRUE(change.contains(QStringLiteral("\tversion=%1.").arg(to == Line::V2 ? 2 : 1)))
            << change.toStdString();
        EXPECT_TRUE(change.contains(to == Line::V2 ? "\tdialect=V2" : "\tdialect=V1"))
            << change.toStdString();
        EXPECT_TRUE(change.contains(QStringLiteral("\twhy=perguntada de novo: ")))
            << change.toStdString();
        EXPECT_TRUE(
            change.contains(QStringLiteral("\"%1\"").arg(memberRequiredOf(c.from, c.documents))))
            << change.toStdString();

        // The refused try is a retry-like line, not a final row error.
        const QStringList retries = logLines(folder, "retry");
        ASSERT_EQ(retries.size(), 1) << err;
        EXPECT_TRUE(retries[0].contains("\trecord=2\t")) << retries[0].toStdString();
        EXPECT_TRUE(retries[0].contains("requires property")) << retries[0].toStdString();
        EXPECT_TRUE(
            retries[0].contains(QStringLiteral("enviada de novo na hora no esquema da linha")))
            << retries[0].toStdString();
    }
}

struct FixedCase {
    const char* what;
    const char* setting;
    Line from;
    Line to;  // the same: the server speaks the other line from the start
};

TEST(LineChange, AFixedVersionApiHoldsTheQueueAndSaysWhatToChange) {
    const FixedCase kCases[] = {
        {"V1 fixed, a 2.x server", "V1", Line::V2, Line::V2},
        {"V1 fixed, upgraded to 2.x under it", "V1", Line::V1, Line::V2},
        {"V2 fixed, rolled back to 1.x under it", "V2", Line::V2, Line::V1},
    };
    for (const FixedCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Simulator simulator(c.from, {kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.waitMs = 1000;
        folder.extraIni = std::string("VersionAPI=") + c.setting + "\n";
        folder.extraIni += "[Dispatch]\nNotConnectedForS=3\nRetryPauseS=1\n";
        const std::vector<QString> documents = queueRows(folder, true);
        bool changed = false;
        const auto result = folder.runUntil(
            shopArguments(),
            [&] {
                if (!changed && !simulator.requestsTo("/message/").empty()) {
                    simulator.setLine(c.to);
                    changed = true;
                }
                return false;  // it must end by itself
            },
            kRunTimeoutMs);
        const std::string err = result.stderrText.toStdString();
        ASSERT_TRUE(result.endedByItself) << err;

        // Only what the server took before the change is handled: every later row pending.
        const bool changedUnderIt = c.from != c.to;
        std::vector<std::string> statuses(kRows, "");
        if (changedUnderIt) statuses[0] = "E";
        EXPECT_EQ(e2e::rowStatuses(folder), statuses) << err;
        for (const QString& document : documents) EXPECT_TRUE(QFile::exists(document)) << err;
        EXPECT_EQ(versionQuestions(simulator), 0u) << "a fixed line is never asked";
        EXPECT_TRUE(logLines(folder, "row").filter("\terror=").isEmpty()) << err;
        EXPECT_TRUE(logLines(folder, "retry").isEmpty()) << err;

        // The condition, started once, with the setting, its file and the server's line.
        const QString spoken = c.to == Line::V2 ? "2.x" : "1.x";
        const QString right = c.to == Line::V2 ? "V2" : "V1";
        const QStringList desk = logLines(folder, "desk");
        ASSERT_FALSE(desk.isEmpty()) << err;
        EXPECT_EQ(desk.filter("\tcondition=started").size(), 1) << desk.join('\n').toStdString();
        EXPECT_TRUE(desk[0].contains("\tcause=line")) << desk[0].toStdString();
        EXPECT_TRUE(desk[0].contains(QStringLiteral("VersionAPI=%1").arg(c.setting)))
            << desk[0].toStdString();
        EXPECT_TRUE(desk[0].contains(QStringLiteral("servidor fala a linha %1").arg(spoken)))
            << desk[0].toStdString();
        EXPECT_TRUE(desk[0].contains(QStringLiteral("mude para VersionAPI=%1").arg(right)))
            << desk[0].toStdString();
        EXPECT_TRUE(desk[0].contains("vexto-whatsapp.ini")) << desk[0].toStdString();

        // One box, the end's, with the same advice; then the end, like a lost connection.
        const QStringList boxes = logLines(folder, "message");
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("mude para VersionAPI=%1").arg(right)))
            << boxes[0].toStdString();
        const QStringList end = logLines(folder, "end");
        ASSERT_EQ(end.size(), 1) << err;
        EXPECT_TRUE(end[0].contains(QStringLiteral("a fila ficou retida por 3 s: ")))
            << end[0].toStdString();
    }
}

struct LookAlikeCase {
    const char* what;
    Line line;
    const char* message;  // the refusal's "message"
};

TEST(LineChange, ARefusalThatMerelyLooksSimilarStaysFinalAtOnce) {
    const LookAlikeCase kCases[] = {
        {"not on WhatsApp", Line::V2,
         R"([{"exists":false,"jid":"5511987654301@s.whatsapp.net","number":"5511987654301"}])"},
        {"a member of the line spoken", Line::V2, R"([["instance requires property \"text\""]])"},
        {"a member nested in the line's own object", Line::V1,
         R"([["instance.textMessage requires property \"text\""]])"},
        {"another validation", Line::V1, R"([["instance.number is not of a type(s) string"]])"},
    };
    for (const LookAlikeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const json refusal = {
            {"path", "/message/sendText/loja"},
            {"kind", "status"},
            {"status", 400},
            {"body", std::string(R"({"status":400,"error":"Bad Request","response":{"message":)") +
                         c.message + "}}"},
            {"contentType", "application/json"},
            {"times", 1}};
        Simulator simulator(c.line, {kShopOpen}, json::array({refusal}));
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654301", "row 1")});
        const auto result = folder.runUntil(
            shopArguments(), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
        const std::string err = result.stderrText.toStdString();
        EXPECT_EQ(e2e::rowStatuses(folder), std::vector<std::string>{"E"}) << err;
        EXPECT_EQ(simulator.requestsTo("/message/").size(), 1u) << err;
        EXPECT_EQ(versionQuestions(simulator), 1u) << "asked at the start only";
        EXPECT_TRUE(logLines(folder, "retry").isEmpty()) << err;
        EXPECT_EQ(logLines(folder, "server").size(), 1) << err;
        EXPECT_EQ(logLines(folder, "row").filter("\terror=").size(), 1) << err;
    }
}

// --- the configuration window's test sends -------------------------------------------

// The window's log, in a folder of the test's own while it lives: its `test` lines.
class TestLines {
public:
    TestLines() { app::configureLog({true, dir_.path().toStdString(), 1 << 20, 5}); }
    ~TestLines() { app::configureLog({false, {}, 0, 0}); }
    TestLines(const TestLines&) = delete;
    TestLines& operator=(const TestLines&) = delete;

    QStringList lines() const {
        return logLines(QString::fromStdString(app::logFilePath()), "test");
    }

private:
    QTemporaryDir dir_;
};

const char* dialectOf(Line line) { return line == Line::V2 ? "V2" : "V1"; }

TEST(LineChange, AWindowTestSendFailsOverToTheServersLineAndSaysWhichItUsed) {
    for (const Line from : {Line::V1, Line::V2}) {
        SCOPED_TRACE(e2e::lineName(from));
        const Line to = other(from);
        Simulator simulator(from, {kShopOpen});
        ASSERT_TRUE(simulator.started());
        e2e::WindowBench bench(simulator.url());
        const TestLines tests;
        auto window =
            bench.makeWindow(e2e::configuration(QString::fromLatin1(e2e::kShop), e2e::kShopKey));
        window->FormShow();
        window->actionButton(2)->click();  // the state: hands name and key to the client
        window->edtContato()->setText("(11) 98765-4321");
        window->actionButton(3)->click();  // a text in the server's line, asked once
        ASSERT_EQ(versionQuestions(simulator), 1u);

        simulator.setLine(to);
        window->actionButton(3)->click();  // refused, the line asked, sent again
        bench.chosenFile = bench.dir.filePath("anexo.pdf");
        fixture::writeFile(bench.chosenFile, "%PDF");
        window->actionButton(4)->click();  // a document, in the new line at once

        EXPECT_EQ(shapesOfSends(simulator), (std::vector<Line>{from, from, to, to}));
        EXPECT_EQ(versionQuestions(simulator), 2u);
        EXPECT_TRUE(bench.messages.filter("requires property").isEmpty())
            << bench.messages.join('\n').toStdString();
        const QStringList lines = tests.lines();
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        for (const QString& line : lines) EXPECT_TRUE(line.contains("\tid=")) << "sent";
        EXPECT_TRUE(lines[0].contains(QStringLiteral("\tdialect=%1").arg(dialectOf(from))));
        EXPECT_FALSE(lines[0].contains("\tnote=")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("\tdialect=%1").arg(dialectOf(to))));
        EXPECT_TRUE(lines[1].contains(QStringLiteral("enviada de novo no esquema da linha")))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("\tdialect=%1").arg(dialectOf(to))));
        EXPECT_FALSE(lines[2].contains("\tnote=")) << "nothing refused";
    }
}

TEST(LineChange, AWindowWithAFixedLineKeepsItAndItsTestLineNamesTheSetting) {
    Simulator simulator(Line::V2, {kShopOpen});
    ASSERT_TRUE(simulator.started());
    e2e::WindowBench bench(simulator.url());
    bench.settings.versionApi = evolution::TVersionOption::V1;
    const TestLines tests;
    auto window =
        bench.makeWindow(e2e::configuration(QString::fromLatin1(e2e::kShop), e2e::kShopKey));
    window->FormShow();
    window->actionButton(2)->click();
    window->edtContato()->setText("(11) 98765-4321");
    bench.messages.clear();
    window->actionButton(3)->click();

    EXPECT_EQ(shapesOfSends(simulator), std::vector<Line>{Line::V1});
    EXPECT_EQ(versionQuestions(simulator), 0u);
    ASSERT_EQ(bench.messages.size(), 1) << "the refusal is shown, with what to change";
    EXPECT_TRUE(bench.messages[0].contains("mude para VersionAPI=V2"))
        << bench.messages[0].toStdString();
    EXPECT_FALSE(bench.messages[0].contains("400")) << "the server's words are the log's";
    const QStringList lines = tests.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("\terror=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("\tdialect=V1")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\tnote=o servidor parece falar a linha 2.x")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("VersionAPI=V1")) << lines[0].toStdString();
}

}  // namespace
