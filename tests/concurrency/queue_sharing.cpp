/*
 * Builds numbered rows and checks them from two sides: the requests the simulator received and the
 * table as dumped from disk. One index ties the two together, since it gives the queued text, the
 * expected send and the expected MSGDOC. Appender writes its bursts to JSON files and hands them
 * to a Python child process, which the scenario polls from inside its runUntil condition while the
 * program dispatches. Both scenarios create the table first, run the program until a polled
 * condition holds, and only then compare texts and marks.
 */
#include "queue_sharing.h"

#include <QDir>
#include <memory>

#include "tables_fixture.h"

namespace sharing {

using nlohmann::json;

const QStringList kContinuous = {"1", "12", QString::fromLatin1(e2e::kShop),
                                 QString::fromLatin1(e2e::kShopKey), "Envio"};

std::string textOf(int index) { return "mensagem " + std::to_string(index); }

// Adding 1000 keeps the ending at four digits up to index 8999, so row 0 gets 11987651000 and row
// 499 gets 11987651499, each row with its own number.
json queuedText(int index) {
    return fixture::queueRow("", "1198765" + std::to_string(1000 + index), textOf(index));
}

// A row sent twice appears twice here, so comparing with expectedTexts catches a repeat, a loss
// and a change of order alike.
std::vector<std::string> sentTexts(const e2e::Simulator& simulator) {
    std::vector<std::string> texts;
    for (const auto& request : simulator.requestsTo("/message/sendText/")) {
        const json body = json::parse(request.at("body").get<std::string>());
        texts.push_back(body.at("textMessage").at("text").get<std::string>());
    }
    return texts;
}

std::vector<std::string> expectedTexts(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(textOf(i));
    return texts;
}

void expectAllMarkedSent(const json& dump, int count) {
    // The indexing below relies on this size. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(dump.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dump[i]["STATUS"], "E");
        EXPECT_EQ(dump[i]["_deleted"], false);
        EXPECT_EQ(dump[i]["MSGDOC"], textOf(i));
    }
}

namespace {

// Arguments: dbf_tables.py, the table, the header lock scheme (empty for none), then one
// JSON file of rows per burst. The program takes the header lock for a moment too, so a
// taken lock is tried again, as an engine does, for at most 10 s.
constexpr char kAppendLoop[] = R"(
import subprocess, sys, time

def header_lock(tool, table, scheme):
    for attempt in range(100):
        holder = subprocess.Popen([sys.executable, tool, 'lock', table, '--record', '0',
                                   '--scheme', scheme, '--seconds', '60'],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if holder.stdout.readline().startswith('LOCKED'):
            return holder
        holder.wait()
        time.sleep(0.1)
    sys.exit('the header lock stayed taken for 10 s')

tool, table, scheme, bursts = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
for rows in bursts:
    holder = header_lock(tool, table, scheme) if scheme else None
    try:
        subprocess.run([sys.executable, tool, 'append', table, '--rows', rows], check=True)
    finally:
        if holder:
            holder.kill()
            holder.wait()
    time.sleep(0.2)
)";

}  // namespace

Appender::Appender(const QString& table, const QString& folder, int rows, int burst,
                   const QString& headerLockScheme) {
    QStringList files;
    // With 25 rows in bursts of 10 the files hold 0-9, 10-19 and 20-24. The burst must be above
    // zero, or the loop never advances.
    for (int first = 0; first < rows; first += burst) {
        json list = json::array();
        for (int i = first; i < std::min(rows, first + burst); ++i) list.push_back(queuedText(i));
        const QString file = QDir(folder).filePath(QStringLiteral("burst%1.json").arg(first));
        fixture::writeFile(file, QByteArray::fromStdString(list.dump()));
        files << file;
    }
    // An empty scheme is still passed, so that the files begin at the script's fourth argument.
    // Their order is the append order.
    process_.start("/usr/bin/python3",
                   QStringList{"-c", kAppendLoop, VEXTO_FIXTURES_TOOLS "/dbf_tables.py", table,
                               headerLockScheme} +
                       files);
}

// Covers a run that ends before the appender does.
Appender::~Appender() {
    if (process_.state() != QProcess::NotRunning) process_.kill();
    process_.waitForFinished(5000);
}

// The state is looked at first because waitForFinished returns false for a process that is already
// over.
bool Appender::finished() {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(0);
}

bool Appender::succeeded() {
    return finished() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

std::string Appender::errors() { return process_.readAllStandardError().toStdString(); }

void QueueSharing::expectRowsAppendedDuringDispatchSentOnceInOrder(
    int rows, int burst, const QString& headerLockScheme) {
    dispatchFast();
    fixture::createDocenv(folder.docenv(), {});

    // The appends begin once the program is watching the queue (its first state check), so
    // that they overlap its sends however slowly it starts (Wine on a loaded machine).
    std::unique_ptr<Appender> appender;
    // Proves the overlap: without it the scenario could pass with every row appended before the
    // first send.
    bool sentWhileAppending = false;
    const auto result = folder.runUntil(
        kContinuous,
        [&] {
            if (!appender) {
                if (simulator.requestsTo("/instance/connectionState/").empty()) return false;
                appender = std::make_unique<Appender>(folder.docenv(), folder.path(), rows, burst,
                                                      headerLockScheme);
            }
            if (!appender->finished()) {
                sentWhileAppending = sentWhileAppending || !sentTexts(simulator).empty();
                return false;
            }
            // A failed appender ends the run at once instead of using up the timeout. The send
            // count is compared with >=, so a duplicate also ends the wait and shows in the
            // comparison below.
            return !appender->succeeded() ||
                   (sentTexts(simulator).size() >= size_t(rows) &&
                    e2e::pendingRows(fixture::dump(folder.docenv())) == 0);
        },
        300000);
    ASSERT_TRUE(appender) << "the program never asked the state\n"
                          << result.stderrText.toStdString();
    ASSERT_TRUE(appender->succeeded()) << appender->errors();
    EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
    EXPECT_TRUE(sentWhileAppending) << "the appends were over before the first send";

    EXPECT_EQ(sentTexts(simulator), expectedTexts(rows));
    expectAllMarkedSent(fixture::dump(folder.docenv()), rows);
    // The program's own log must agree with the server's count.
    EXPECT_EQ(result.stderrText.count("kind=text"), rows);
}

void QueueSharing::expectALockedRowLeftPendingThenSent(const QString& scheme) {
    fixture::createDocenv(folder.docenv(), {queuedText(0), queuedText(1)});
    {
        // The locked row is passed over: the row behind it goes out meanwhile.
        fixture::HeldLock lock(folder.docenv(), 1, scheme);
        // Records count from 1 and texts from 0: the locked record 1 holds textOf(0), so textOf(1)
        // must be the one sent.
        const auto held = folder.runUntil(
            kContinuous, [&] { return e2e::pendingRows(fixture::dump(folder.docenv())) == 1; },
            30000);
        EXPECT_EQ(sentTexts(simulator), std::vector<std::string>{textOf(1)})
            << held.stderrText.toStdString();
        EXPECT_TRUE(held.stderrText.contains(QStringLiteral("record=1 travado por outro programa")))
            << held.stderrText.toStdString();
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 1);
    }
    const auto released = folder.runUntil(
        kContinuous, [&] { return e2e::pendingRows(fixture::dump(folder.docenv())) == 0; }, 30000);
    // The simulator keeps the first run's request, so this list is in sending order, while the
    // marks below are checked in table order.
    EXPECT_EQ(sentTexts(simulator), (std::vector<std::string>{textOf(1), textOf(0)}))
        << released.stderrText.toStdString();
    expectAllMarkedSent(fixture::dump(folder.docenv()), 2);
}

}  // namespace sharing
