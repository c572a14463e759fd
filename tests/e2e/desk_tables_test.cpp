// A desk without the business application: vexto-evolution makes the queue and the
// company's table and queues rows in them; another engine opens what it made, and the
// program sends what it queued, once. The settings file's default key answers the
// installation check the Windows notes give.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::Build;
using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

constexpr int kToolTimeoutMs = 60000;

struct Output {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// vexto-evolution of the build under test, started in `folder` with no key in its
// environment.
Output tool(const QString& folder, const QStringList& arguments) {
    const QString program = e2e::programBuild() == Build::Windows
                                ? QDir(e2e::windowsBin()).filePath("vexto-evolution.exe")
                                : QStringLiteral(VEXTO_EVOLUTION);
    QProcess process;
    process.setWorkingDirectory(folder);
    e2e::startProgram(process, e2e::programBuild(), program, arguments,
                      {"EVOLUTION_INSTANCE_KEY=", "EVOLUTION_GLOBAL_KEY="});
    if (!process.waitForFinished(kToolTimeoutMs)) process.kill();
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

json documentOf(const Output& output) {
    EXPECT_EQ(output.exitCode, 0) << output.err;
    return json::parse(output.out, nullptr, false);
}

TEST(DeskTables, TablesMadeAndRowsQueuedByTheToolGoOutOnce) {
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const QString dados2 = folder.file(QStringLiteral("Firma12/DADOS2.dbf"));

    const json made =
        documentOf(tool(folder.path(), {"criar-tabelas", folder.path(), "--empresa", "12"}));
    EXPECT_EQ(made["DOCENV"]["criada"], true) << made.dump();
    EXPECT_EQ(made["DADOS2"]["criada"], true) << made.dump();
    EXPECT_EQ(fixture::dump(folder.docenv()), json::array()) << "another engine opens the queue";
    EXPECT_EQ(fixture::dump(dados2), json::array()) << "and the company's table";
    // A folder whose name has accents, as a desk's often has.
    const QString branch = folder.file(QStringLiteral("Filial São João"));
    EXPECT_EQ(documentOf(tool(folder.path(),
                              {"criar-tabelas", branch, "--empresa", "3"}))["DADOS2"]["criada"],
              true);
    EXPECT_EQ(fixture::dump(branch + QStringLiteral("/Firma3/DADOS2.dbf")), json::array());

    // The business application is appending: the tool says so and writes nothing.
    {
        fixture::HeldLock appending(folder.docenv(), 0);
        const Output refused =
            tool(folder.path(), {"enfileirar", folder.path(), "11987654321", "x"});
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.err.find("bloqueada"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(fixture::dump(folder.docenv()), json::array());

    const QString document = folder.file(QStringLiteral("Nota Março.pdf"));
    fixture::writeFile(document, "%PDF-1.4 nota");
    EXPECT_EQ(documentOf(tool(folder.path(), {"enfileirar", "DOCENV.dbf", "(11) 98765-4321",
                                              "Olá! Pedido 123 aprovado."}))["registro"],
              1);
    EXPECT_EQ(
        documentOf(tool(folder.path(), {"enfileirar", folder.path(), "11 91234-5678",
                                        "Segue a nota", "--documento", document}))["registro"],
        2);
    // Rows the program could not send are refused before they reach the queue.
    EXPECT_NE(tool(folder.path(), {"enfileirar", folder.path(), "sem telefone", "x"}).exitCode, 0);
    EXPECT_NE(tool(folder.path(), {"enfileirar", folder.path(), "11987654321", "x", "--documento",
                                   folder.file(QStringLiteral("sumiu.pdf"))})
                  .exitCode,
              0);
    ASSERT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 2);

    const e2e::RunResult run = folder.runUntil(
        {"1", "12", QString::fromLatin1(e2e::kShop), QString::fromLatin1(e2e::kShopKey),
         QStringLiteral("Envio")},
        [&] { return e2e::allRowsHandled(folder) && !QFile::exists(document); }, 30000);
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E"}))
        << run.stderrText.toStdString();
    const json texts = simulator.requestsTo("/message/sendText/loja");
    const json media = simulator.requestsTo("/message/sendMedia/loja");
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(media.size(), 1u);
    const json textBody = json::parse(texts[0]["body"].get<std::string>());
    const json mediaBody = json::parse(media[0]["body"].get<std::string>());
    EXPECT_EQ(textBody["number"], "5511987654321");
    EXPECT_EQ(mediaBody["number"], "5511912345678");
    EXPECT_EQ(mediaBody["mediaMessage"]["fileName"], "Nota Março.pdf");
    EXPECT_FALSE(QFile::exists(document)) << "deleted after its send";
}

// The check the Windows notes give after installing: the settings file alone answers the
// state of the default instance, whose key is ChaveInstanciaPadrao; a key on the line wins.
TEST(DeskTables, TheSettingsFileGivesTheDefaultInstanceItsKey) {
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.withGlobalKey = false;  // a dispatch desk's file
    folder.writeSettings();
    const QStringList check = {"--ini", "vexto-whatsapp.ini", "--instance", "tarvo",
                               "status-instancia"};

    const json state = documentOf(tool(folder.path(), check));
    EXPECT_NE(state.dump().find("\"open\""), std::string::npos) << state.dump();
    const Output wrongKey =
        tool(folder.path(), check + QStringList{"--key", "outrachave0123456789ab"});
    EXPECT_NE(wrongKey.exitCode, 0) << wrongKey.out;
    // Another instance does not get the default one's key (the server refuses it there).
    EXPECT_NE(tool(folder.path(),
                   {"--ini", "vexto-whatsapp.ini", "--instance", "loja", "status-instancia"})
                  .exitCode,
              0);
}

}  // namespace
