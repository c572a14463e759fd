// The business application may run on any of the xBase engines whose lock schemes we
// take: whichever it is, a row it holds is left to it, a row we are sending is ours, its
// appends under its header lock are all sent, and a table it opened exclusively is not
// touched.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <optional>
#include <string>

#include "harness.h"
#include "queue_sharing.h"
#include "tables_fixture.h"

namespace {

using nlohmann::json;
using sharing::expectAllMarkedSent;
using sharing::expectedTexts;
using sharing::kContinuous;
using sharing::queuedText;
using sharing::QueueSharing;
using sharing::sentTexts;

QByteArray fileBytes(const QString& path) {
    // A file that cannot be opened reads as empty instead of failing the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pendingRows(const QString& table) { return e2e::pendingRows(fixture::dump(table)); }

// The schemes as dbf_tables.py lock names them.
class EngineLocks : public QueueSharing, public testing::WithParamInterface<const char*> {
protected:
    QString scheme() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(EngineLocks, ARowTheEngineHoldsStaysPendingAndGoesOutOnceReleased) {
    expectALockedRowLeftPendingThenSent(scheme());
}

TEST_P(EngineLocks, TheEngineCannotLockTheRowWhileWeSendIt) {
    fixture::createDocenv(folder.docenv(), {queuedText(0)});
    // The first answer is held back for four seconds, which leaves time to try the lock from
    // another process while the row is still being sent.
    simulator.setFaults(json::array({{{"path", "/message/sendText/loja"},
                                      {"kind", "delay"},
                                      {"delayMs", 4000},
                                      {"times", 1}}}));
    // Each probe is taken once and kept. The second waits for the first to have a value, so a
    // filled lockableOnceMarked means that both are filled.
    std::optional<bool> lockableWhileSending;
    std::optional<bool> lockableOnceMarked;
    const auto result = folder.runUntil(
        kContinuous,
        [&] {
            // The server has the request and keeps the answer back: the send is going on.
            if (!lockableWhileSending && !sentTexts(simulator).empty()) {
                lockableWhileSending = fixture::anotherProcessCanLock(folder.docenv(), 1, scheme());
            }
            // No pending row left means that the answer came and the row was marked, so the lock
            // should be free again.
            if (lockableWhileSending && pendingRows(folder.docenv()) == 0) {
                lockableOnceMarked = fixture::anotherProcessCanLock(folder.docenv(), 1, scheme());
            }
            return lockableOnceMarked.has_value();
        },
        30000);
    // Must stay fatal: the lines below dereference both optionals, which are empty if the run
    // timed out before the probes.
    ASSERT_TRUE(lockableOnceMarked.has_value()) << result.stderrText.toStdString();
    EXPECT_FALSE(*lockableWhileSending);
    EXPECT_TRUE(*lockableOnceMarked);
    EXPECT_EQ(sentTexts(simulator), expectedTexts(1));
}

TEST_P(EngineLocks, RowsTheEngineAppendsUnderItsHeaderLockAreEachSentOnceInOrder) {
    // Sixty rows in bursts of ten: six appends, each under a header lock of its own, with the
    // program dispatching in between.
    expectRowsAppendedDuringDispatchSentOnceInOrder(60, 10, scheme());
}

// The last argument names each case after its scheme, so a failure shows "vfp" or "clipper"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Schemes, EngineLocks, testing::Values("vfp", "foxpro", "clipper"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(QueueSharing, ASiteNarrowedToOneEngineLeavesTheOtherEnginesLocksAside) {
    folder.extraIni = "[Tables]\nLockScheme=clipper\n";
    fixture::createDocenv(folder.docenv(), {queuedText(0)});
    // Held until the test ends, so the row has to go out while this lock is in place. The program,
    // told to use the clipper scheme alone, does not take it for a lock on the row.
    fixture::HeldLock visualFoxPro(folder.docenv(), 1, QStringLiteral("vfp"));
    const auto result = folder.runUntil(
        kContinuous, [&] { return pendingRows(folder.docenv()) == 0; }, 30000);
    EXPECT_EQ(sentTexts(simulator), expectedTexts(1)) << result.stderrText.toStdString();
}

TEST_F(QueueSharing, AQueueInExclusiveUseIsNotWrittenAndGoesOutOnceReleased) {
    fixture::createDocenv(folder.docenv(), {queuedText(0)});
    const QByteArray before = fileBytes(folder.docenv());
    {
        const auto exclusive = fixture::HeldLock::exclusive(folder.docenv());
        const auto held = folder.run(kContinuous, 3000);
        EXPECT_FALSE(held.endedByItself) << held.stderrText.toStdString();
        EXPECT_TRUE(sentTexts(simulator).empty());
        // The table engine's words before it, this program's after.
        EXPECT_TRUE(QRegularExpression(
                        QString::fromUtf8("locked [^\\n]*DOCENV\\.dbf está em uso exclusivo por "
                                          "outro programa; os registros ficam na fila"))
                        .match(held.stderrText)
                        .hasMatch())
            << held.stderrText.toStdString();
        EXPECT_EQ(fileBytes(folder.docenv()), before);
    }
    const auto released = folder.runUntil(
        kContinuous, [&] { return pendingRows(folder.docenv()) == 0; }, 30000);
    EXPECT_EQ(sentTexts(simulator), expectedTexts(1)) << released.stderrText.toStdString();
    expectAllMarkedSent(fixture::dump(folder.docenv()), 1);
}

}  // namespace
