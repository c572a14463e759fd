#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "app/dispatch/dispatcher.h"
#include "store/table.h"
#include "tables_fixture.h"

namespace {

struct Recorder {
    std::vector<int> waits;
    int quits = 0;

    app::DispatchHooks hooks() {
        app::DispatchHooks h;
        h.notConnected = [](const std::string&) { FAIL() << "not part of finishing a row"; };
        h.showWaitingPage = [] { FAIL() << "not part of finishing a row"; };
        h.requestQuit = [this] { ++quits; };
        h.wait = [this](int ms) { waits.push_back(ms); };
        return h;
    }
};

const app::DispatchTimings kTimings{30, 70};

class FinishRow : public ::testing::Test {
protected:
    void SetUp() override { env.registerAlias("SisRaiz", dir.path().toStdString()); }

    // One pending row (the second physical one), whose document is `document`.
    void makeQueue(const QString& pathDoc) {
        fixture::createDocenv(
            dir.filePath("DOCENV.dbf"),
            {fixture::queueRow("E", "111", "old"),
             fixture::queueRow("", "11987654321", "hello", pathDoc.toStdString())});
    }

    void moveToPendingRow(store::Table& queue) {
        queue.setFilter(app::kFiltroPendentes);
        queue.open();
        queue.setFiltered(true);
        queue.first();
        ASSERT_EQ(queue.recNo(), 2u);
    }

    std::string statusOfRow(int index) {
        return fixture::dump(dir.filePath("DOCENV.dbf")).at(index).at("STATUS").get<std::string>();
    }

    QTemporaryDir dir;
    store::Environment env;
};

struct FinishCase {
    const char* what;
    const char* documentName;  // empty: a text row
    bool sent;
    bool singleMessage;
    int expectedWait;
    bool documentKept;
};

TEST_F(FinishRow, MarksWaitsDeletesAndEndsAsTheRowRequires) {
    const FinishCase cases[] = {
        {"text row", "", true, false, 30, false},
        {"document sent", "nota.pdf", true, false, 30, false},
        {"document not sent is kept", "falha.pdf", false, false, 30, true},
        {"CTe document waits longer", "CTe_123.xml", true, false, 70, false},
        {"cte in lower case waits the usual time", "cte_123.xml", true, false, 30, false},
        {"CTE in capitals waits the usual time", "CTE_124.xml", true, false, 30, false},
        {"failed CTe still waits longer", "CTe_9.pdf", false, false, 70, true},
        {"single-message dispatch ends", "unico.pdf", true, true, 30, false},
        {"single-message dispatch ends after a failure too", "", false, true, 30, false},
    };
    // One queue row per case, handled in order like the dispatcher does.
    std::vector<QString> documents;
    std::vector<nlohmann::json> rows;
    for (const FinishCase& c : cases) {
        const QString document =
            *c.documentName ? dir.filePath(QString::fromLatin1(c.documentName)) : QString();
        if (!document.isEmpty()) fixture::writeFile(document, "%PDF");
        documents.push_back(document);
        rows.push_back(fixture::queueRow("", "11987654321", c.what, document.toStdString()));
    }
    fixture::createDocenv(dir.filePath("DOCENV.dbf"), rows);

    store::Table queue(env, "SisRaiz", "DOCENV.dbf");
    queue.setFilter(app::kFiltroPendentes);
    queue.open();
    queue.setFiltered(true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FinishCase& c = cases[i];
        SCOPED_TRACE(c.what);
        queue.first();
        ASSERT_EQ(queue.recNo(), i + 1);
        Recorder recorder;
        app::finishRow(queue, documents[i].toStdString(), c.sent, c.singleMessage, kTimings,
                       recorder.hooks());
        EXPECT_EQ(recorder.waits, std::vector<int>{c.expectedWait});
        EXPECT_EQ(recorder.quits, c.singleMessage ? 1 : 0);
        if (!documents[i].isEmpty()) {
            EXPECT_EQ(QFile::exists(documents[i]), c.documentKept);
        }
    }
    queue.close();
    const nlohmann::json after = fixture::dump(dir.filePath("DOCENV.dbf"));
    ASSERT_EQ(after.size(), std::size(cases));
    for (const auto& row : after) EXPECT_EQ(row["STATUS"], "E") << row["MSGDOC"];
}

TEST_F(FinishRow, AMissingDocumentIsNoError) {
    const QString document = dir.filePath("gone.pdf");
    makeQueue(document);
    Recorder recorder;
    store::Table queue(env, "SisRaiz", "DOCENV.dbf");
    moveToPendingRow(queue);
    EXPECT_NO_THROW(
        app::finishRow(queue, document.toStdString(), true, false, kTimings, recorder.hooks()));
    queue.close();
    EXPECT_EQ(statusOfRow(1), "E");
}

TEST_F(FinishRow, AFolderNamedAsDocumentIsLeftAlone) {
    const QString folder = dir.filePath("pasta");
    ASSERT_TRUE(QDir().mkpath(folder));
    makeQueue(folder);
    Recorder recorder;
    store::Table queue(env, "SisRaiz", "DOCENV.dbf");
    moveToPendingRow(queue);
    app::finishRow(queue, folder.toStdString(), true, false, kTimings, recorder.hooks());
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(FinishRow, ALockedRowStaysPendingWithItsDocument) {
    const QString document = dir.filePath("nota.pdf");
    fixture::writeFile(document, "%PDF");
    makeQueue(document);
    Recorder recorder;
    {
        store::Table queue(env, "SisRaiz", "DOCENV.dbf");
        moveToPendingRow(queue);
        fixture::HeldLock lock(dir.filePath("DOCENV.dbf"), 2);
        EXPECT_THROW(
            app::finishRow(queue, document.toStdString(), true, true, kTimings, recorder.hooks()),
            store::StoreError);
        queue.cancel();
    }
    EXPECT_EQ(statusOfRow(1), "");
    EXPECT_TRUE(recorder.waits.empty());
    EXPECT_EQ(recorder.quits, 0);
    EXPECT_TRUE(QFile::exists(document));
}

}  // namespace
