// What support sees of a dispatch run: the program's log, the queue before and
// after (vexto-evolution fila) and the deliveries with their status on the
// server now (vexto-evolution entregas), also once the server changes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <fstream>
#include <sstream>

#include "app/log/log_line.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using fixture::queueRow;
using nlohmann::json;

// Name, key and state joined by colons. The name must stay "loja", because support() and
// shopArguments() ask for that instance.
const std::string kShopOpen = std::string("loja:") + e2e::kShopKey + ":open";
// Bounds both a single support call and a whole dispatch run.
constexpr int kRunTimeoutMs = 30000;

// The log's start event gives these back: "12" as the company, "loja" as the instance, and the
// mode as continuous dispatch.
QStringList shopArguments() {
    return {"1", "12", QStringLiteral("loja"), QString::fromLatin1(e2e::kShopKey),
            QStringLiteral("Envio")};
}

struct Output {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Which key support() puts in the tool's environment; the other one is then absent, not empty.
enum class Key { Instance, GlobalOnly };

// vexto-evolution against the simulator, with the shop's instance.
Output support(const Simulator& simulator, const QStringList& arguments, Key key = Key::Instance) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables go first, so a key set on the machine running the tests cannot answer in
    // place of the chosen one. Without this, a GlobalOnly call could succeed through an inherited
    // instance key.
    environment.remove(QStringLiteral("EVOLUTION_INSTANCE_KEY"));
    environment.remove(QStringLiteral("EVOLUTION_GLOBAL_KEY"));
    if (key == Key::Instance) {
        environment.insert(QStringLiteral("EVOLUTION_INSTANCE_KEY"),
                           QString::fromLatin1(e2e::kShopKey));
    } else {
        environment.insert(QStringLiteral("EVOLUTION_GLOBAL_KEY"),
                           QString::fromLatin1(e2e::kGlobalKey));
    }
    process.setProcessEnvironment(environment);
    // The connection options come first and the caller's command follows them, so each test passes
    // only the command, its path and its flags.
    process.start(QStringLiteral(VEXTO_EVOLUTION),
                  QStringList{"--url", simulator.url(), "--ca-file",
                              QDir(e2e::certsFolder()).filePath(QStringLiteral("ca.pem")),
                              "--instance", "loja"} +
                      arguments);
    if (!process.waitForFinished(kRunTimeoutMs)) process.kill();
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// A wrong exit code is recorded with the tool's stderr and parsing still goes on; output that is
// not JSON, or has no "result", throws and ends the test. The fields beside "result", such as
// "pending" or "next_retry", are dropped here, so tests that need them parse the output again.
json resultOf(const Output& output) {
    EXPECT_EQ(output.exitCode, 0) << output.err;
    return json::parse(output.out).at("result");
}

// A file that cannot be opened gives an empty string, which lets a run's condition poll the log
// before the program has created it.
std::string contentOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line that does not parse fails the test but is left out of the result, so the positions of the
// events after it move up by one.
std::vector<app::ParsedLogLine> eventsIn(const std::string& log) {
    std::vector<app::ParsedLogLine> events;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto parsed = app::parseLogLine(line);
        EXPECT_TRUE(parsed) << "not one whole event: " << line;
        if (parsed) events.push_back(*parsed);
    }
    return events;
}

// The demo's rows plus a send the server refuses and a document that is gone.
struct Queue {
    // Record 2's document, which the program deletes once it is sent.
    QString pdf;
    // Record 5's document: only the path exists, as no file is ever written there.
    QString missing;
};

// The order of the rows fixes their record numbers, 1 to 5, and the first test counts on them: 1
// to 3 can be sent, 4 has no digits in its phone, 5 names a file that is not there.
Queue fillQueue(const ProgramFolder& folder) {
    Queue q{folder.file("fatura-123.pdf"), folder.file("sumiu.pdf")};
    fixture::writeFile(q.pdf, "%PDF-1.4 demo");
    fixture::writeFile(folder.file("CTe35240001.xml"), "<cteProc/>");
    fixture::createDocenv(
        folder.docenv(),
        {queueRow("", "(11) 98765-4321", "Olá! Seu pedido 123 foi aprovado."),
         queueRow("", "11 91234-5678", "Segue a fatura 123", q.pdf.toStdString()),
         queueRow("", "4133334444", "Conhecimento de transporte",
                  folder.file("CTe35240001.xml").toStdString()),
         queueRow("", "sem telefone", "Número que o servidor recusa"),
         queueRow("", "11 95555-0000", "Documento que sumiu", q.missing.toStdString())});
    return q;
}

// Both conditions are needed: a queue with nothing pending does not show by itself that the PDF
// was removed, and the test goes on to expect "deleted" in the log.
bool allHandled(const ProgramFolder& folder, const Queue& q) {
    return e2e::pendingRows(fixture::dump(folder.docenv())) == 0 && !QFile::exists(q.pdf);
}

// Accepts the record as a number or as text, so 3 and "3" both match. The pointer leads into
// `list`, which must outlive it.
const json* rowOf(const json& list, int record) {
    for (const json& row : list) {
        if (row.at("record") == record || row.at("record") == std::to_string(record)) return &row;
    }
    ADD_FAILURE() << "no record " << record << " in " << list.dump();
    return nullptr;
}

// The local date in the form yyyy-MM-dd, as --desde and --ate take it; 1 gives tomorrow and -1
// yesterday.
std::string today(int plusDays = 0) {
    return QDate::currentDate().addDays(plusDays).toString(Qt::ISODate).toStdString();
}

// The steps depend on each other. Each later query of the deliveries moves the simulator's
// statuses on, so a query added or moved changes what the ones after it must expect.
TEST(Support, ADispatchRunLeavesALogThatAnswersWhatWentOut) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const Queue q = fillQueue(folder);

    // The queue before: the dispatcher's order, numbers as they go out, what will fail.
    const json before = resultOf(support(simulator, {"fila", folder.docenv()}));
    ASSERT_EQ(before.size(), 5u) << before.dump();
    EXPECT_EQ(rowOf(before, 1)->at("WHATSAPP"), "(11) 98765-4321");
    // The punctuation goes and the country code comes in front: "(11) 98765-4321" has the digits
    // 11987654321 and goes out as 5511987654321.
    EXPECT_EQ(rowOf(before, 1)->at("number"), "5511987654321");
    EXPECT_EQ(rowOf(before, 1)->at("note"), "");
    EXPECT_EQ(rowOf(before, 2)->at("document"), "readable");
    EXPECT_NE(rowOf(before, 4)->at("note").get<std::string>().find("sem algarismos"),
              std::string::npos);
    EXPECT_EQ(rowOf(before, 5)->at("document"), "missing");
    EXPECT_NE(rowOf(before, 5)->at("note").get<std::string>().find("documento ausente"),
              std::string::npos);

    const auto run = folder.runUntil(
        shopArguments(), [&] { return allHandled(folder, q); }, kRunTimeoutMs);
    // Checked again because the run may also have ended at its time limit; everything below reads
    // what a finished run leaves.
    ASSERT_TRUE(allHandled(folder, q)) << run.stderrText.toStdString();
    // The refused number and the missing document leave the queue too, so a row that can never be
    // sent is not tried for ever.
    EXPECT_EQ(resultOf(support(simulator, {"fila", folder.docenv()})), json::array());

    // The log: whole lines, the start, the state, one line per row; never a key.
    const std::string log = contentOf(folder.file(QStringLiteral("vexto-whatsapp.log")));
    // Searched in the raw text, before parsing, so a key is found wherever in a line it stands.
    EXPECT_EQ(log.find(e2e::kShopKey), std::string::npos);
    EXPECT_EQ(log.find(e2e::kGlobalKey), std::string::npos);
    const std::vector<app::ParsedLogLine> events = eventsIn(log);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().event.kind, "start");
    EXPECT_EQ(events.front().event.value("mode"), "continuous dispatch");
    EXPECT_EQ(events.front().event.value("company"), "12");
    EXPECT_EQ(events.front().event.value("instance"), "loja");
    std::vector<app::LogEvent> rows;
    bool connected = false;
    // One state event with "yes" is enough, whatever the others say. The row events keep the log's
    // order, so rows[0] is record 1 and rows[4] is record 5.
    for (const auto& line : events) {
        if (line.event.kind == "row") rows.push_back(line.event);
        if (line.event.kind == "state")
            connected = connected || line.event.value("connected") == "yes";
    }
    EXPECT_TRUE(connected);
    ASSERT_EQ(rows.size(), 5u) << log;
    EXPECT_EQ(rows[0].value("number"), "5511987654321");
    // Checks that the field is there, not what it holds, since the id is not known beforehand.
    EXPECT_TRUE(rows[0].value("id"));
    EXPECT_EQ(rows[1].value("document"), "deleted");
    EXPECT_EQ(rows[1].value("path"), q.pdf.toStdString());
    EXPECT_TRUE(rows[3].value("error")) << "the refused number";
    EXPECT_EQ(rows[4].value("document"), "missing");

    // The record the program kept beside the queue answers without the server; with
    // --atualizar it asks about the messages not yet read.
    const std::size_t askedBefore = simulator.requestsTo("/chat/findStatusMessage/").size();
    const json recorded = resultOf(support(simulator, {"entregas", folder.path()}));
    ASSERT_EQ(recorded.size(), 5u) << recorded.dump();
    EXPECT_EQ(recorded[0].at("status"), "PENDING") << "the send's word; receipts say more";
    EXPECT_EQ(recorded[3].at("situation"), "recusada");
    EXPECT_NE(recorded[3].at("reason"), "");
    EXPECT_EQ(simulator.requestsTo("/chat/findStatusMessage/").size(), askedBefore);
    // An older program kept no record: the log answers, as below. (The record, kept aside,
    // is asked about at the end, so the steps below stay as they are.)
    QTemporaryDir aside;
    // With this file gone from the folder, the same command has to answer from the log. It must
    // stop here on failure, or the steps below would test the record instead.
    ASSERT_TRUE(QFile::rename(folder.file(QStringLiteral("VXENTREG.dbf")),
                              aside.filePath(QStringLiteral("VXENTREG.dbf"))));

    // The deliveries, with the status the server gives now; each query moves the
    // simulator's messages on one step, and a status it is told wins.
    const json first = resultOf(support(simulator, {"entregas", folder.path()}));
    ASSERT_EQ(first.size(), 5u) << first.dump();
    for (int record : {1, 2, 3}) {
        EXPECT_EQ(rowOf(first, record)->at("status"), "SERVER_ACK") << first.dump();
        EXPECT_EQ(rowOf(first, record)->at("error"), "");
    }
    // Neither row became a message, so there is no status to ask for, and the error says why.
    for (int record : {4, 5}) {
        EXPECT_EQ(rowOf(first, record)->at("status"), "");
        EXPECT_NE(rowOf(first, record)->at("error"), "");
    }
    // The server's receipts for the third: taken, then failed (no phone confirmed it).
    simulator.setReceipts(rowOf(first, 3)->at("id").get<std::string>(), {"SERVER_ACK", "ERROR"});
    const json second = resultOf(support(simulator, {"entregas", folder.path()}));
    EXPECT_EQ(rowOf(second, 1)->at("status"), "DELIVERY_ACK");
    EXPECT_EQ(rowOf(second, 3)->at("status"), "ERROR");

    // The period, and the table for a person.
    EXPECT_EQ(resultOf(support(simulator, {"entregas", folder.path(), "--desde",
                                           QString::fromStdString(today(1))})),
              json::array());
    EXPECT_EQ(resultOf(support(simulator, {"entregas", folder.path(), "--ate",
                                           QString::fromStdString(today(-1))})),
              json::array());
    EXPECT_EQ(resultOf(support(simulator, {"entregas", folder.path(), "--desde",
                                           QString::fromStdString(today()), "--ate",
                                           QString::fromStdString(today())}))
                  .size(),
              5u);
    // The log file itself is given here instead of its folder, and both are accepted.
    const Output table = support(
        simulator, {"entregas", folder.file(QStringLiteral("vexto-whatsapp.log")), "--tabela"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out.rfind("hora ", 0), 0u) << table.out;
    // One heading line and five rows; a line break let through from a message would raise the
    // count.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 6) << table.out;
    EXPECT_NE(table.out.find("READ"), std::string::npos) << "third query, third step";

    // Support with the settings file alone: the global key answers too.
    const json withGlobalKey =
        resultOf(support(simulator, {"entregas", folder.path()}, Key::GlobalOnly));
    EXPECT_EQ(rowOf(withGlobalKey, 1)->at("status"), "READ");
    EXPECT_EQ(rowOf(withGlobalKey, 3)->at("status"), "ERROR");

    // --atualizar asks about the sent messages the record holds open, not the refused ones.
    const std::size_t asked = simulator.requestsTo("/chat/findStatusMessage/").size();
    const json refreshed = resultOf(support(simulator, {"entregas", aside.path(), "--atualizar"}));
    ASSERT_EQ(refreshed.size(), 5u) << refreshed.dump();
    EXPECT_EQ(simulator.requestsTo("/chat/findStatusMessage/").size(), asked + 3);
    EXPECT_EQ(refreshed[0].at("status"), "READ");
    EXPECT_EQ(refreshed[0].at("situation"), "lida");
    EXPECT_EQ(refreshed[3].at("situation"), "recusada");
}

TEST(Support, TheQueueIsReadUnderAnotherProgramsLockAndLeftUntouched) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    // Record 1 is already sent and record 3 is deleted, so only 2 and 4 are pending; they keep
    // their own record numbers instead of being counted afresh.
    fixture::createDocenv(folder.docenv(), {queueRow("E", "11987654321", "enviada"),
                                            queueRow("", "11987654322", "linha\ncom quebra"),
                                            queueRow("", "11987654323", "apagada", "", true),
                                            queueRow("", "11987654324", std::string(80, 'x'))});
    QFile file(folder.docenv());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file's bytes, compared at the end, so even a changed header or flag byte would
    // show.
    const QByteArray before = file.readAll();
    file.close();
    fixture::HeldLock held(folder.docenv(), 2);  // the business application is editing row 2

    const Output output = support(simulator, {"fila", folder.docenv()});
    const json rows = resultOf(output);
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    EXPECT_EQ(rows[0].at("record"), 2);
    EXPECT_EQ(rows[0].at("MSGDOC"), "linha\ncom quebra");
    EXPECT_EQ(rows[1].at("record"), 4);
    // Of the 80 letters 40 stay, followed by a single ellipsis character.
    EXPECT_EQ(rows[1].at("MSGDOC"), std::string(40, 'x') + "\u2026") << "the text is cut";
    EXPECT_EQ(json::parse(output.out).at("pending"), 2);

    const Output table = support(simulator, {"fila", folder.docenv(), "--tabela"});
    // JSON keeps the real line break, but the table writes it as a backslash and an n, so each row
    // stays on one line: a heading and two rows make three.
    EXPECT_NE(table.out.find("linha\\ncom quebra"), std::string::npos) << table.out;
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 3) << table.out;

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the table is only read";
    // A table that does not exist has its own exit code, 7.
    EXPECT_EQ(support(simulator, {"fila", folder.file(QStringLiteral("NADA.dbf"))}).exitCode, 7);
}

// A document is opened as the program opens it: a name with accents is there, and a
// missing one is said in Portuguese, with what the program will do.
TEST(Support, TheQueuesDocumentsAreLookedAtAsTheProgramOpensThem) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    const QString accented = folder.file(QStringLiteral("Nota Março.txt"));
    fixture::writeFile(accented, "nota");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654321", "com acento", accented.toStdString()),
                           queueRow("", "11987654322", "sumiu",
                                    folder.file(QStringLiteral("Sumiu Ação.pdf")).toStdString())});
    const json rows = resultOf(support(simulator, {"fila", folder.docenv()}));
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    EXPECT_EQ(rows[0].at("document"), "readable");
    EXPECT_EQ(rows[0].at("note"), "");
    EXPECT_EQ(rows[1].at("document"), "missing");
    // The whole sentence is compared here, while the first test looks only for its beginning; a
    // change of wording has to be made in both places.
    EXPECT_EQ(rows[1].at("note"), "documento ausente: o programa recusa a linha sem enviar nada");
}

// A row waiting for its retry: the log says so once, and support sees it in the queue and in
// the dispatch journal, with the time of the next try.
TEST(Support, ARowWaitingForItsRetryShowsInTheQueueAndTheJournal) {
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    // Only the first text send gets the 503: record 1 fails once and record 2 goes through.
    simulator.setFaults(json::array(
        {{{"path", "/message/sendText/loja"}, {"kind", "status"}, {"status", 503}, {"times", 1}}}));
    ProgramFolder folder(simulator);
    // An hour's pause is far longer than the 30-second limit of the run, so record 1 is still
    // waiting when support looks.
    folder.extraIni = "[Dispatch]\nRetryPauseS=3600\n";
    fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "adiada"),
                                            queueRow("", "11987654322", "segue")});
    const auto run = folder.runUntil(
        shopArguments(),
        [&] {
            // One pending row only shows that record 2 is done; the "waiting" line is awaited as
            // well, because the checks below read it from the log.
            return e2e::pendingRows(fixture::dump(folder.docenv())) == 1 &&
                   contentOf(folder.file(QStringLiteral("vexto-whatsapp.log")))
                           .find("\twaiting\t") != std::string::npos;
        },
        kRunTimeoutMs);
    const std::string log = contentOf(folder.file(QStringLiteral("vexto-whatsapp.log")));
    // The tab after the number keeps record=1 from matching record=10.
    EXPECT_NE(log.find("\tretry\trecord=1\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\twaiting\trecord=1\t"), std::string::npos) << log;
    EXPECT_NE(log.find("condition=started"), std::string::npos) << log;

    const Output queue = support(simulator, {"fila", folder.docenv()});
    const json rows = resultOf(queue);
    ASSERT_EQ(rows.size(), 1u) << queue.out << queue.err;
    EXPECT_NE(rows[0].at("dispatch").get<std::string>().find("1 tentativa falhou"),
              std::string::npos)
        << rows.dump();
    EXPECT_EQ(json::parse(queue.out).at("retrying"), 1);
    EXPECT_NE(json::parse(queue.out).at("next_retry"), "");

    const Output journal = support(simulator, {"diario", folder.docenv()});
    const json entries = resultOf(journal);
    ASSERT_EQ(entries.size(), 1u) << journal.out << journal.err;
    EXPECT_EQ(entries[0].at("state"), "retry");
    EXPECT_EQ(entries[0].at("record"), 1);
    EXPECT_EQ(entries[0].at("tries"), 1);
    // With a single entry in the journal, the earliest next try is that entry's own.
    EXPECT_EQ(json::parse(journal.out).at("next_retry"), entries[0].at("next"));
}

struct UnwritableCase {
    const char* what;
    // Prepares the folder for its case and returns the value for the log's Folder setting; an
    // empty string leaves the setting out.
    std::function<std::string(const ProgramFolder&)> folderSetting;
};

TEST(Support, ALogThatCannotBeWrittenStopsNoDispatch) {
    const UnwritableCase cases[] = {
        {"disk full",
         [](const ProgramFolder& f) {
             // Linux's /dev/full opens normally but fails every write with "no space left", so the
             // log fails on writing and not on opening. The link must be in place before the
             // program starts.
             QFile::link(QStringLiteral("/dev/full"), f.file(QStringLiteral("vexto-whatsapp.log")));
             return std::string();
         }},
        {"folder missing",
         [](const ProgramFolder& f) {
             return f.file(QStringLiteral("no/such/folder")).toStdString();
         }},
    };
    Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    for (const UnwritableCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the link of the first cannot reach the second; the
        // simulator is shared.
        ProgramFolder folder(simulator);
        const std::string logFolder = c.folderSetting(folder);
        if (!logFolder.empty()) folder.extraIni = "[Log]\nFolder=" + logFolder + "\n";
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um"),
                                                queueRow("", "11987654322", "dois")});
        const auto run = folder.runUntil(
            shopArguments(), [&] { return e2e::pendingRows(fixture::dump(folder.docenv())) == 0; },
            kRunTimeoutMs);
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 0)
            << run.stderrText.toStdString();
        // The person is told once per run, not once for each line that fails.
        EXPECT_EQ(run.stderrText.count(QStringLiteral("o log não pode ser gravado")), 1)
            << run.stderrText.toStdString();
        // Both sends still show on stderr, one line each, although the log file took nothing.
        EXPECT_EQ(run.stderrText.count(QStringLiteral("kind=text")), 2);
    }
}

}  // namespace
