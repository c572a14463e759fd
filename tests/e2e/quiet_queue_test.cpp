// A queue that looks unchanged is not read at every tick; what the look cannot see (a row
// set back to pending in place, the file's time stamp unchanged) still goes out, at the
// periodic full scan.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <filesystem>

#include "harness.h"
#include "store/table.h"
#include "tables_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;

const QStringList kContinuous = {"1", "12", QString::fromLatin1(e2e::kShop),
                                 QString::fromLatin1(e2e::kShopKey), "Envio"};
constexpr int kRunTimeoutMs = 60000;

// Sets STATUS of one row in place, as the business application would, and puts the file's
// time stamp back: a change the look at the table cannot see.
void setBackToPendingUnseen(const QString& docenv, int row) {
    const fs::path path = docenv.toStdString();
    const auto stamp = fs::last_write_time(path);
    store::Environment env;
    env.registerAlias("SisRaiz", path.parent_path());
    store::Table table(env, "SisRaiz", path.filename().string());
    table.open();
    for (int i = 1; i < row; ++i) table.next();
    table.edit();
    table.setFieldText("STATUS", "");
    table.post();
    table.close();
    fs::last_write_time(path, stamp);
}

TEST(QuietQueue, ARowSetBackToPendingUnseenGoesOutAtTheFullScan) {
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.intervalMs = 50;
    folder.waitMs = 0;
    folder.extraIni = "[Dispatch]\nFullScanEveryS=2\n";
    fixture::createDocenv(folder.docenv(), {queueRow("E", "11987654321", "first"),
                                            queueRow("E", "11987654322", "second")});
    fs::last_write_time(folder.docenv().toStdString(),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));

    bool setBack = false;
    const auto result = folder.runUntil(
        kContinuous,
        [&] {
            // Two state requests: the first tick has scanned and found the queue quiet.
            if (!setBack && simulator.requestsTo("/instance/connectionState/").size() >= 2) {
                setBackToPendingUnseen(folder.docenv(), 2);
                setBack = true;
            }
            return setBack && !simulator.requestsTo("/message/sendText/").empty() &&
                   e2e::pendingRows(fixture::dump(folder.docenv())) == 0;
        },
        kRunTimeoutMs);
    ASSERT_TRUE(setBack) << result.stderrText.toStdString();
    const auto sends = simulator.requestsTo("/message/sendText/");
    ASSERT_EQ(sends.size(), 1u) << result.stderrText.toStdString();
    EXPECT_NE(sends[0].at("body").get<std::string>().find("second"), std::string::npos);
    EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 0);
}

}  // namespace
