// A desk without the business application: vexto-evolution makes the queue and the
// company's table and queues rows in them; another engine opens what it made, and the
// program sends what it queued, once. The settings file's default key answers the
// installation check the Windows notes give.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>

#include "app/deliveries/delivery_record.h"
#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"

namespace {

using e2e::Build;
using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

constexpr int kToolTimeoutMs = 60000;
constexpr const char* kRecord = app::kDeliveryRecordFile;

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

// A text the Windows zip carries: the zip's own copy when the programs come from an unpacked
// zip, else the sources'.
QByteArray windowsNote(const char* name) {
    QFile shipped(QDir(e2e::windowsBin()).filePath(QLatin1String(name)));
    QFile source(QDir(QStringLiteral(VEXTO_WINDOWS_NOTES)).filePath(QLatin1String(name)));
    QFile& file = e2e::programBuild() == Build::Windows && shipped.exists() ? shipped : source;
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    // A character the queue's code page cannot hold is said in words, with the table's path
    // as a person writes it.
    const Output dash =
        tool(folder.path(), {"enfileirar", ".", "11987654321", "Pedido 12 – aprovado"});
    EXPECT_NE(dash.exitCode, 0);
    EXPECT_NE(dash.err.find("o campo MSGDOC tem caracteres que a página de código CP850 não "
                            "grava"),
              std::string::npos)
        << dash.err;
    EXPECT_EQ(dash.err.find("/./"), std::string::npos) << dash.err;
    EXPECT_EQ(dash.err.find("\\.\\"), std::string::npos) << dash.err;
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

// LEIA-ME.txt followed word by word on a desk whose program folder is named with accents
// and spaces: the CA file beside the program, named relatively; the installation check,
// pairing an instance, the tables made, a row queued, the default instance's dispatch, the
// record beside the queue.
TEST(DeskTables, LeiaMeFollowedInAFolderWithAccentsWithTheCaFileBesideTheProgram) {
    const std::string shop = "loja:" + std::string(e2e::kShopKey) + ":connecting";
    Simulator simulator({shop});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator, QStringLiteral("Programas São João"));
    // Step 1.2: the company's CA beside the program.
    ASSERT_TRUE(QFile::copy(QDir(e2e::certsFolder()).filePath("ca.pem"),
                            folder.file(QStringLiteral("ca-da-empresa.pem"))));
    // Step 1.3: the example copied, the server's address written in, CAFile uncommented; the
    // example's key is the default instance's here. Byte-order mark and CR LF as shipped.
    QByteArray ini = windowsNote("vexto-whatsapp.ini.exemplo");
    ASSERT_FALSE(ini.isEmpty());
    ini.replace("https://evolution.exemplo.com.br", folder.serverUrl.toUtf8());
    ini.replace("\n;CAFile=ca-da-empresa.pem", "\nCAFile=ca-da-empresa.pem");
    ASSERT_TRUE(ini.contains(QByteArray("ChaveInstanciaPadrao=") + e2e::kDefaultKey));
    folder.settingsText = ini.toStdString();
    folder.writeSettings();

    // Step 1.4: the installation check.
    const json state = documentOf(tool(
        folder.path(), {"--ini", "vexto-whatsapp.ini", "--instance", "tarvo", "status-instancia"}));
    EXPECT_NE(state.dump().find("\"open\""), std::string::npos) << state.dump();

    // Section 3: pairing the shop's instance, its QR code, then the phone reads it.
    const QStringList shopInstance = {"--ini",      "vexto-whatsapp.ini",
                                      "--instance", "loja",
                                      "--key",      QString::fromLatin1(e2e::kShopKey)};
    const json qr = documentOf(tool(folder.path(), shopInstance + QStringList{"obter-qrcode"}));
    EXPECT_NE(qr.dump().find("data:image/png;base64,"), std::string::npos) << qr.dump();
    simulator.setState("loja", "open");
    EXPECT_NE(documentOf(tool(folder.path(), shopInstance + QStringList{"status-instancia"}))
                  .dump()
                  .find("\"open\""),
              std::string::npos);

    // Section 8, word by word: the tables, a text and a document queued, two single-message
    // runs of the default instance, the record beside the queue.
    documentOf(tool(folder.path(), {"criar-tabelas", ".", "--empresa", "1"}));
    documentOf(
        tool(folder.path(), {"enfileirar", "DOCENV.dbf", "(11) 98765-4321", "Mensagem de teste"}));
    fixture::writeFile(folder.file(QStringLiteral("Documento de teste.txt")),
                       windowsNote("LEIA-ME.txt"));
    documentOf(tool(folder.path(), {"enfileirar", "DOCENV.dbf", "(11) 98765-4321",
                                    "Segue o documento", "--documento", "Documento de teste.txt"}));
    const Output queue = tool(folder.path(), {"fila", "DOCENV.dbf", "--tabela"});
    EXPECT_EQ(queue.exitCode, 0) << queue.err;
    EXPECT_NE(queue.out.find("registro"), std::string::npos) << queue.out;
    for (int run = 1; run <= 2; ++run) {
        const e2e::RunResult result = folder.runUntil(
            {"0", "1", "", "vazia", "Envio"}, [&] { return false; }, 40000);
        EXPECT_TRUE(result.endedByItself) << run << ": " << result.stderrText.toStdString();
    }
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E"}));
    EXPECT_EQ(simulator.requestsTo("/message/sendText/tarvo").size(), 1u);
    EXPECT_EQ(simulator.requestsTo("/message/sendMedia/tarvo").size(), 1u);
    const json record = fixture::dump(folder.file(QString::fromLatin1(kRecord)));
    ASSERT_EQ(record.size(), 2u) << record.dump();
    EXPECT_EQ(record[0]["DOCENV_REC"], 1) << record.dump();
}

// A CA file that cannot serve is a fault of the settings, said as such at once by the
// installation check and by the program (which names it and ends), never a wait for a
// connection: a folder where the file should be, a file with no certificate, the wrong CA.
TEST(DeskTables, ACaFileThatCannotServeIsSaidAsSuchAtOnce) {
    Simulator simulator;
    ASSERT_TRUE(simulator.started());
    const struct {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* check;    // the installation check's words
        const char* program;  // the program's box
    } kCases[] = {
        {"a folder", [](const QString& path) { QDir().mkpath(path); },
         "(arquivo ilegível: ", "(arquivo ilegível: "},
        {"no certificate in it",
         [](const QString& path) { fixture::writeFile(path, "pedir o arquivo ao suporte\n"); },
         "(o arquivo não contém um certificado", "(o arquivo não contém um certificado"},
        {"the wrong CA",
         [](const QString& path) {
             QFile::copy(QDir(e2e::certsFolder()).filePath("unknown-ca.pem"), path);
         },
         "não foi emitido pela autoridade do arquivo",
         "Nenhuma mensagem foi enviada: o certificado do servidor"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder(simulator, QStringLiteral("Gestão São João"));
        c.make(folder.file(QStringLiteral("ca-da-empresa.pem")));
        folder.settingsText = "[Evolution]\nEvolutionApiURL=" + folder.serverUrl.toStdString() +
                              "\nChaveInstanciaPadrao=" + e2e::kDefaultKey +
                              "\nCAFile=ca-da-empresa.pem\n[Ui]\nMessageBoxTimeoutMs=200\n";
        folder.writeSettings();

        const Output check = tool(folder.path(), {"--ini", "vexto-whatsapp.ini", "--instance",
                                                  "tarvo", "status-instancia"});
        EXPECT_NE(check.exitCode, 0) << check.out;
        EXPECT_NE(check.err.find("vexto-evolution: configuração: "), std::string::npos)
            << check.err;
        EXPECT_NE(check.err.find(c.check), std::string::npos) << check.err;

        documentOf(tool(folder.path(), {"criar-tabelas", ".", "--empresa", "1"}));
        documentOf(tool(folder.path(), {"enfileirar", "DOCENV.dbf", "11987654321", "x"}));
        const e2e::RunResult run = folder.run({"0", "1", "", "vazia", "Envio"}, 20000);
        const std::string said = run.stderrText.toStdString();
        EXPECT_TRUE(run.endedByItself) << said;
        EXPECT_NE(said.find(c.program), std::string::npos) << said;
        EXPECT_EQ(said.find(shown::kNaoConectado), std::string::npos) << said;
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 1);
        EXPECT_TRUE(simulator.requestsTo("/message/").empty());
    }
}

// A share named as Windows names it (\\servidor\pasta) in the settings and in a queued row:
// the CA file and the log folder on it, and a document there, which goes out, is kept for
// "Reenviar" and leaves the share. Windows only: the Windows zip's test makes the share
// (VEXTO_TEST_SHARE, and VEXTO_TEST_SHARE_DIR the folder it stands for).
TEST(DeskTables, AShareNamedInTheSettingsAndTheQueueServesAsAnyFolder) {
    const QString share = qEnvironmentVariable("VEXTO_TEST_SHARE");
    const QDir shared(qEnvironmentVariable("VEXTO_TEST_SHARE_DIR"));
    if (e2e::programBuild() != Build::Windows || share.isEmpty()) {
        GTEST_SKIP() << "a Windows share is made by the Windows zip's test";
    }
    Simulator simulator;
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator, QStringLiteral("Programas São João"));
    ASSERT_TRUE(QFile::copy(QDir(e2e::certsFolder()).filePath("ca.pem"),
                            shared.filePath(QStringLiteral("ca-da-empresa.pem"))));
    const std::string onShare = share.toStdString() + "\\";
    folder.settingsText =
        "[Evolution]\nEvolutionApiURL=" + folder.serverUrl.toStdString() +
        "\nChaveInstanciaPadrao=" + e2e::kDefaultKey + "\nCAFile=" + onShare +
        "ca-da-empresa.pem\n[Ui]\nMessageBoxTimeoutMs=200\n[Log]\nFolder=" + onShare +
        "Registros do VEXTO\n";
    folder.writeSettings();

    const json state = documentOf(tool(
        folder.path(), {"--ini", "vexto-whatsapp.ini", "--instance", "tarvo", "status-instancia"}));
    EXPECT_NE(state.dump().find("\"open\""), std::string::npos) << state.dump();

    ASSERT_TRUE(shared.mkpath(QStringLiteral("Registros do VEXTO")));
    fixture::writeFile(shared.filePath(QStringLiteral("Nota Março.pdf")), "%PDF-1.4 nota\n");
    documentOf(tool(folder.path(), {"criar-tabelas", ".", "--empresa", "1"}));
    documentOf(tool(folder.path(), {"enfileirar", "DOCENV.dbf", "(11) 98765-4321", "Sua nota",
                                    "--documento", share + QStringLiteral("\\Nota Março.pdf")}));
    const e2e::RunResult run = folder.runUntil(
        {"0", "1", "", "vazia", "Envio"}, [&] { return false; }, 40000);
    EXPECT_TRUE(run.endedByItself) << run.stderrText.toStdString();
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E"}));
    EXPECT_EQ(simulator.requestsTo("/message/sendMedia/tarvo").size(), 1u);
    EXPECT_FALSE(shared.exists(QStringLiteral("Nota Março.pdf")));
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("VXDOCS"))).exists());
    EXPECT_TRUE(shared.exists(QStringLiteral("Registros do VEXTO/vexto-whatsapp.log")))
        << shared.entryList().join(' ').toStdString();
}

}  // namespace
