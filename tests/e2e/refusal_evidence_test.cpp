// A refusal of a send (401, 403, 404) holds the queue only on evidence that it is not the
// row's: a web firewall that answers 403 to every document upload, or a proxy that does not
// route sendMedia, refuses the documents alone; the texts behind them go out and the program
// stays up. The instance's own look-up refused alike is the desk's fault.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <map>

#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

constexpr int kRunTimeoutMs = 60000;
const std::string kQuickRetries =
    "[Dispatch]\nRetryPauseS=1\nRetryForS=3600\nNotConnectedForS=20\n";

QStringList shopArguments(const char* mode) {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), QString::fromLatin1(mode)};
}

json refusal(const std::string& path, int status) {
    return {{"path", path},
            {"kind", "status"},
            {"status", status},
            {"body", R"({"status": )" + std::to_string(status) +
                         R"(, "error": "Forbidden", "response": {"message": ["Forbidden"]}})"}};
}

std::map<std::string, int> storedTexts(const Simulator& simulator) {
    return e2e::storedTexts(simulator, e2e::kShop);
}

TEST(RefusalEvidence, A403OnDocumentsAloneRefusesThoseRowsAndSendsTheTexts) {
    Simulator simulator({e2e::kShopOpen}, json::array({refusal("/message/sendMedia/*", 403)}));
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni += kQuickRetries;
    const QString document = folder.file("nota.pdf");
    fixture::writeFile(document, "%PDF-1.4 nota");
    fixture::createDocenv(
        folder.docenv(),
        {queueRow("", "11987654301", "nota", document.toStdString()),
         queueRow("", "11987654302", "texto um"), queueRow("", "11987654303", "texto dois")});
    const QString words = QString::fromUtf8("o servidor recusou este documento (403)");
    // Handled, and the document's refusal said (it follows the row's mark).
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            QFile logFile(folder.file(QStringLiteral("vexto-whatsapp.log")));
            return e2e::allRowsHandled(folder) && logFile.open(QIODevice::ReadOnly) &&
                   QString::fromUtf8(logFile.readAll()).contains(words);
        },
        kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    EXPECT_FALSE(result.endedByItself) << "the program stays up: " << log;
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E", "E"})) << log;
    const std::map<std::string, int> texts = storedTexts(simulator);
    EXPECT_EQ(texts, (std::map<std::string, int>{{"texto dois", 1}, {"texto um", 1}})) << log;
    EXPECT_FALSE(result.stderrText.contains(" desk ")) << "the queue is never held: " << log;
    EXPECT_TRUE(result.stderrText.contains(words)) << log;
    EXPECT_TRUE(QFile::exists(document)) << "a refused document is kept";
}

// The same refusal on the instance's own look-up, a request without any row: the key or the
// instance is refused, every row would meet it, and the queue is held, none marked.
TEST(RefusalEvidence, TheInstancesOwnLookUpRefusedAlikeHoldsTheQueue) {
    Simulator simulator({e2e::kShopOpen}, json::array({refusal("/message/*", 403),
                                                       refusal("/instance/fetchInstances*", 403)}));
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni += "[Dispatch]\nRetryPauseS=1\nNotConnectedForS=2\n";
    const QString document = folder.file("nota.pdf");
    fixture::writeFile(document, "%PDF-1.4 nota");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654301", "nota", document.toStdString()),
                           queueRow("", "11987654302", "texto um")});
    const auto result = folder.run(shopArguments("Envio"), kRunTimeoutMs);
    const std::string log = result.stderrText.toStdString();
    EXPECT_TRUE(result.endedByItself) << log;
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"", ""})) << log;
    EXPECT_TRUE(result.stderrText.contains(" desk cause=key")) << log;
    EXPECT_TRUE(storedTexts(simulator).empty()) << log;
}

}  // namespace
