// The keys on a dispatch desk: without the global key in its settings the instance key
// alone delivers every row and the server's master key never goes out; a settings file
// others may read is warned of on either system.
#include <gtest/gtest.h>

#include <QFile>

#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

constexpr int kRunTimeoutMs = 30000;
const char kLeftOut[] = "sem chave global nesta máquina";

QStringList shopArguments(const QString& mode) {
    return {"1", "12", QString::fromLatin1(e2e::kShop), QString::fromLatin1(e2e::kShopKey), mode};
}

int sends(const Simulator& simulator) {
    return static_cast<int>(simulator.requestsTo("/message/").size());
}

QString logOf(const ProgramFolder& folder) {
    QFile log(folder.file("vexto-whatsapp.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class WithoutGlobalKey : public ::testing::TestWithParam<e2e::Line> {
protected:
    // Three rows, two of them documents, in a folder whose settings hold no global key.
    void SetUp() override {
        ASSERT_TRUE(simulator.started());
        folder.withGlobalKey = false;
        const QString document = folder.file("boleto.pdf");
        fixture::writeFile(document, "%PDF-1.4 test");
        fixture::createDocenv(folder.docenv(), {queueRow("", "(11) 98765-4321", "primeira"),
                                                queueRow("", "11 91234-0004", "Segue o boleto",
                                                         document.toStdString()),
                                                queueRow("", "4187654321", "terceira")});
    }

    // What `runs` such runs show: no create, no request with the global key, no box, no
    // error, and the log saying once a run why the create was left out.
    void expectTheInstanceKeyAlone(const e2e::RunResult& last, int runs) const {
        const json requests = simulator.requests();
        ASSERT_FALSE(requests.empty());
        for (const json& request : requests) {
            EXPECT_NE(request.value("path", ""), "/instance/create") << request.dump();
            const std::string key = request["headers"].value("apikey", "");
            EXPECT_NE(key, e2e::kGlobalKey) << request.dump();
        }
        const QString log = logOf(folder);
        EXPECT_EQ(log.count(QString::fromUtf8(kLeftOut)), runs) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("\tnote\t"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("\tmessage\t"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("error="))) << log.toStdString();
        EXPECT_FALSE(last.stderrText.contains(QString::fromUtf8(shown::kNaoConectado)))
            << last.stderrText.toStdString();
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 0);
    }

    Simulator simulator{GetParam(), {e2e::kShopOpen}};
    ProgramFolder folder{simulator};
};

TEST_P(WithoutGlobalKey, ContinuousDispatchSendsEveryRowAndStaysUp) {
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            return sends(simulator) >= 3 && e2e::pendingRows(fixture::dump(folder.docenv())) == 0;
        },
        kRunTimeoutMs);
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_EQ(sends(simulator), 3);
    expectTheInstanceKeyAlone(result, 1);
}

TEST_P(WithoutGlobalKey, SingleMessageDispatchSendsItsRowAndEnds) {
    // One row a run: three runs empty the queue, each without the global key.
    e2e::RunResult result;
    for (int run = 1; run <= 3; ++run) {
        result = folder.run(shopArguments("Local"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(sends(simulator), run);
    }
    expectTheInstanceKeyAlone(result, 3);
}

struct ReadersCase {
    const char* what;
    bool othersMayRead;
};

TEST(DeskKeys, ASettingsFileOthersMayReadIsWarnedOfWithTheSystemsAdvice) {
    // Linux reads the mode bits; Windows the access list, which Wine shows as Everyone's
    // reading for a file other users may read.
    const bool windows = e2e::programBuild() == e2e::Build::Windows;
    const QString warning =
        QString::fromUtf8(windows ? shown::kAvisoPermissaoWindows : shown::kAvisoPermissao);
    const QString otherWarning =
        QString::fromUtf8(windows ? shown::kAvisoPermissao : shown::kAvisoPermissaoWindows);
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    for (const ReadersCase c :
         {ReadersCase{"readable by others", true}, ReadersCase{"owner only", false}}) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder(simulator);
        folder.withGlobalKey = false;  // the default instance's key is still a key
        folder.settingsPrivate = !c.othersMayRead;
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const auto result = folder.run(shopArguments("Local"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
        const QString log = logOf(folder);
        EXPECT_EQ(log.contains(warning), c.othersMayRead) << log.toStdString();
        EXPECT_FALSE(log.contains(otherWarning)) << log.toStdString();
    }
}

std::string lineTestName(const ::testing::TestParamInfo<e2e::Line>& info) {
    return e2e::lineName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Lines, WithoutGlobalKey, ::testing::Values(e2e::Line::V1, e2e::Line::V2),
                         lineTestName);

}  // namespace
