// Locks across the border between Windows and Linux: our engine's row locks taken by
// a Windows process keep the program (either build) off the row, and the Windows
// program's locks keep a Windows or a Linux process of ours off the row it sends.
// (The business application's own Linux locks against the Windows program are the
// engine-lock tests, run again with the Windows program.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>
#include <optional>

#include "../concurrency/queue_sharing.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::Build;
using nlohmann::json;
using sharing::expectedTexts;
using sharing::kContinuous;
using sharing::queuedText;
using sharing::sentTexts;

const char* nameOf(Build build) { return build == Build::Windows ? "Windows" : "Linux"; }

int pendingRows(const QString& table) { return e2e::pendingRows(fixture::dump(table)); }

// A lock-holder process of either build.
class Holder {
public:
    Holder(Build build, const QStringList& arguments) {
        const QString program = build == Build::Windows
                                    ? QDir(e2e::windowsBin()).filePath("lock-holder.exe")
                                    : QStringLiteral(LOCK_HOLDER);
        e2e::startProgram(process_, build, program, arguments);
    }
    ~Holder() { release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // "held" or "busy", or what the process said instead when it said neither in time.
    QString answer() {
        QByteArray seen;
        while (!seen.contains('\n') && process_.waitForReadyRead(30000)) {
            seen += process_.readAllStandardOutput();
        }
        const QString line = QString::fromUtf8(seen).trimmed();
        if (line == "held" || line == "busy") return line;
        return line + QString::fromUtf8(process_.readAllStandardError());
    }
    void release() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

// Its arguments for row `record` of `table`.
QStringList rowOf(const QString& table, int record, bool tryOnly = false) {
    QStringList arguments = {table, "--record", QString::number(record)};
    if (tryOnly) arguments << "--try";
    return arguments;
}

struct Border {
    Build holder;
    Build program;
};

class LockBorder : public testing::TestWithParam<Border> {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.started());
        folder = std::make_unique<e2e::ProgramFolder>(simulator, GetParam().program);
    }

    e2e::Simulator simulator{{e2e::kShopOpen}};
    std::unique_ptr<e2e::ProgramFolder> folder;
};

// The held row is passed over, not waited on: the row behind it goes out meanwhile.
TEST_P(LockBorder, ARowHeldOnTheOtherSideStaysPendingThenGoesOut) {
    fixture::createDocenv(folder->docenv(), {queuedText(0), queuedText(1)});
    const std::vector<std::string> texts = expectedTexts(2);
    {
        Holder holder(GetParam().holder, rowOf(folder->docenv(), 1));
        ASSERT_EQ(holder.answer().toStdString(), "held");
        const auto held = folder->runUntil(
            kContinuous, [&] { return pendingRows(folder->docenv()) == 1; }, 30000);
        EXPECT_EQ(sentTexts(simulator), std::vector<std::string>{texts[1]})
            << held.stderrText.toStdString();
        EXPECT_EQ(pendingRows(folder->docenv()), 1) << "the held row stays pending";
    }
    const auto released = folder->runUntil(
        kContinuous, [&] { return pendingRows(folder->docenv()) == 0; }, 60000);
    EXPECT_EQ(sentTexts(simulator), (std::vector<std::string>{texts[1], texts[0]}))
        << released.stderrText.toStdString();
}

TEST_P(LockBorder, TheOtherSideCannotLockTheRowWhileTheProgramSendsIt) {
    fixture::createDocenv(folder->docenv(), {queuedText(0)});
    simulator.setFaults(json::array({{{"path", "/message/sendText/loja"},
                                      {"kind", "delay"},
                                      {"delayMs", 6000},
                                      {"times", 1}}}));
    std::optional<QString> whileSending;
    std::optional<QString> onceMarked;
    const auto tryLock = [&] {
        return Holder(GetParam().holder, rowOf(folder->docenv(), 1, true)).answer();
    };
    const auto result = folder->runUntil(
        kContinuous,
        [&] {
            // The server has the request and keeps the answer back: the send is going on.
            if (!whileSending && !sentTexts(simulator).empty()) whileSending = tryLock();
            if (whileSending && pendingRows(folder->docenv()) == 0) onceMarked = tryLock();
            return onceMarked.has_value();
        },
        60000);
    ASSERT_TRUE(onceMarked.has_value()) << result.stderrText.toStdString();
    EXPECT_EQ(whileSending->toStdString(), "busy");
    EXPECT_EQ(onceMarked->toStdString(), "held");
    EXPECT_EQ(sentTexts(simulator), expectedTexts(1));
}

INSTANTIATE_TEST_SUITE_P(Sides, LockBorder,
                         testing::Values(Border{Build::Windows, Build::Windows},
                                         Border{Build::Linux, Build::Windows},
                                         Border{Build::Windows, Build::Linux}),
                         [](const auto& info) {
                             return std::string(nameOf(info.param.holder)) + "HolderAnd" +
                                    nameOf(info.param.program) + "Program";
                         });

// A queue another Windows program holds exclusively (USE ... EXCLUSIVE, a share mode that
// keeps every other open out) is left unwritten and goes out once it is released. Only
// Windows programs see Windows share modes, so both sides are Windows ones here; the Linux
// programs meet their own engines' flock in the queue-sharing tests.
TEST(QueueHeldExclusively, WaitsUnwrittenThenGoesOut) {
    e2e::Simulator simulator{{e2e::kShopOpen}};
    ASSERT_TRUE(simulator.started());
    e2e::ProgramFolder folder(simulator, Build::Windows);
    fixture::createDocenv(folder.docenv(), {queuedText(0)});
    const auto logSays = [&](const char* kind) {
        QFile log(folder.file("vexto-whatsapp.log"));
        return log.open(QIODevice::ReadOnly) &&
               log.readAll().contains(QByteArray("\t") + kind + "\t");
    };
    {
        Holder holder(Build::Windows, {folder.docenv(), "--exclusive"});
        ASSERT_EQ(holder.answer().toStdString(), "held");
        const auto held = folder.runUntil(
            kContinuous, [&] { return logSays("locked"); }, 30000);
        EXPECT_TRUE(logSays("locked")) << held.stderrText.toStdString();
        EXPECT_TRUE(sentTexts(simulator).empty()) << held.stderrText.toStdString();
    }
    EXPECT_EQ(pendingRows(folder.docenv()), 1) << "nothing was written while it was held";
    const auto released = folder.runUntil(
        kContinuous, [&] { return pendingRows(folder.docenv()) == 0; }, 60000);
    EXPECT_EQ(sentTexts(simulator), expectedTexts(1)) << released.stderrText.toStdString();
}

// A sent document that a viewer keeps open cannot be deleted on Windows: it stays,
// the row is handled all the same, and the log says why.
TEST(DocumentHeldOpen, StaysAndTheLogSaysWhy) {
    e2e::Simulator simulator{{e2e::kShopOpen}};
    ASSERT_TRUE(simulator.started());
    e2e::ProgramFolder folder(simulator, Build::Windows);
    const QString document = folder.file("Fatura Março.pdf");
    fixture::writeFile(document, "%PDF-1.4 test");
    fixture::createDocenv(folder.docenv(),
                          {fixture::queueRow("", "11987654321", "fatura", document.toStdString())});
    Holder viewer(Build::Windows, {document, "--open"});
    ASSERT_EQ(viewer.answer().toStdString(), "held");
    const auto logText = [&] {
        QFile log(folder.file("vexto-whatsapp.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    // The document is dealt with after the wait that follows the row.
    const auto result = folder.runUntil(
        kContinuous, [&] { return logText().contains("\tdocument\t"); }, 30000);
    viewer.release();
    EXPECT_EQ(pendingRows(folder.docenv()), 0) << result.stderrText.toStdString();
    EXPECT_EQ(simulator.requestsTo("/message/sendMedia/loja").size(), 1u);
    EXPECT_TRUE(QFile::exists(document));
    const QString lines = logText();
    EXPECT_TRUE(lines.contains("\tdocument\tpath=" + document +
                               "\tdocument=kept\twhy=não pode ser apagado: "))
        << lines.toStdString();
}

}  // namespace
