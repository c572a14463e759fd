// Delivery when the server fails for a while: a passing failure leaves the row pending and
// it is tried again (the rows behind it go on meanwhile); a refusal that will not pass is
// final at once; a send whose answer never came is looked up before it is sent again.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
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

// Upper bound for each run here, not an expected duration: runUntil normally stops as soon as its
// condition holds. It has to exceed the pauses a test goes through, for example 1 + 2 + 4 s for
// three retries.
constexpr int kRunTimeoutMs = 120000;
// Retries come quickly here: the first pause 1 s, doubling.
const std::string kQuickRetries = "[Dispatch]\nRetryPauseS=1\nRetryForS=3600\n";

// Only the mode is a parameter. Instance and key are always the shop's, the same instance
// storedTexts reads back, so whatever a run delivers with these arguments is what the tests count.
QStringList shopArguments(const char* mode) {
    return {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey), QString::fromLatin1(mode)};
}

// How often the server stored each text: what the recipients received.
std::map<std::string, int> storedTexts(const Simulator& simulator) {
    // Counts what the server stored, not what was requested, so a refused send does not appear
    // here while a message delivered twice does.
    std::map<std::string, int> texts;
    for (const auto& message : simulator.storedMessages(e2e::kShop)) {
        // A text message and a document keep their words in different places: the first in its
        // text, the second in its caption. As m is const, [] on an absent key is undefined, so
        // another kind of message needs its own branch first.
        const json& m = message.at("message");
        const std::string text = m.contains("extendedTextMessage")
                                     ? m["extendedTextMessage"].value("text", "")
                                     : m["documentMessage"].value("caption", "");
        // A new text starts at zero, so the first copy gives 1 and a second copy 2. The map's size
        // is thus the number of distinct texts, and each value tells how often that one went out.
        ++texts[text];
    }
    return texts;
}

// Each row gets its own number and text: n = 1 gives 11987654301 and "row 1". The texts must stay
// distinct, because storedTexts could not tell two equal rows from one row sent twice.
std::vector<json> numberedRows(int count) {
    std::vector<json> rows;
    for (int n = 1; n <= count; ++n) {
        rows.push_back(
            queueRow("", "1198765" + std::to_string(4300 + n), "row " + std::to_string(n)));
    }
    return rows;
}

// Holds only for queues whose texts all differ. The size finds a lost row, the counts a doubled
// one: with 3 rows expected and "row 1" once, "row 2" twice stored, both checks fail.
void expectEachOnce(const Simulator& simulator, int rows, const QString& log) {
    const std::map<std::string, int> texts = storedTexts(simulator);
    EXPECT_EQ(texts.size(), static_cast<size_t>(rows)) << log.toStdString();
    for (const auto& [text, times] : texts) EXPECT_EQ(times, 1) << text;
}

// One text row, dispatched until it is handled: it must end marked, after `sends` sends.
e2e::RunResult handleOneRow(const Simulator& simulator, const ProgramFolder& folder,
                            const char* text, size_t sends) {
    // Creates the queue itself, so the caller only prepares the simulator's faults and the
    // folder's settings, and does so before calling.
    fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", text)});
    const auto result = folder.runUntil(
        shopArguments("Envio"), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
    // The mark "E" says that the row is finished, not that it was delivered: a row refused for
    // good carries it too. That is why the number of sends is checked as well.
    EXPECT_EQ(e2e::rowStatuses(folder), std::vector<std::string>{"E"})
        << result.stderrText.toStdString();
    // Counts requests, so tries that were refused or never answered are included.
    EXPECT_EQ(simulator.requestsTo("/message/").size(), sends) << result.stderrText.toStdString();
    return result;
}

// An outage of a few seconds shows what one of minutes would: the rows wait through retries
// that back off, and nothing is lost or doubled.
TEST(Delivery, TheServerGoneForSecondsBetweenStateCheckAndSendLosesAndDoublesNothing) {
    constexpr int kRows = 4;
    // Long enough for more than one retry to fall inside it: with pauses of 1 s and then 2 s, the
    // tries come at about 0, 1 and 3 s.
    constexpr int kOutageS = 3;
    const struct {
        const char* what;
        bool refuse;  // connections refused; otherwise each send's connection cut unanswered
    } kCases[] = {{"connections refused", true}, {"connections reset", false}};
    // Simulator and folder are made anew for each case, so request counts, stored messages and row
    // marks start from nothing.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each state check is held a moment: the server goes away while the first tick's is
        // answered (the two before it are the start's), so it is gone at the send.
        Simulator simulator({e2e::kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.extraIni = kQuickRetries;
        fixture::createDocenv(folder.docenv(), numberedRows(kRows));
        simulator.setFaults(json::array(
            {{{"path", "/instance/connectionState/loja"}, {"kind", "delay"}, {"delayMs", 800}}}));
        // Stays invalid until start(), and so doubles as the flag that the outage has begun.
        QElapsedTimer outage;
        const auto result = folder.runUntil(
            shopArguments("Envio"),
            [&] {
                // The condition is polled, so the count may pass 3 between two looks; >= still
                // catches it, and the invalid timer makes the outage start only once.
                if (!outage.isValid() &&
                    simulator.requestsTo("/instance/connectionState/").size() >= 3) {
                    outage.start();
                    if (c.refuse) {
                        // This outage ends by itself after the given seconds; the other kind lasts
                        // until the faults are replaced further down.
                        simulator.refuseConnections(kOutageS);
                    } else {
                        // Replaces the delay on the state check, so state requests pass normally
                        // while every send is cut.
                        simulator.setFaults(
                            json::array({{{"path", "/message/*"}, {"kind", "close"}}}));
                    }
                }
                // isValid() has to come first: elapsed() on a timer that was never started is
                // undefined.
                if (!c.refuse && outage.isValid() && outage.elapsed() > kOutageS * 1000) {
                    simulator.setFaults(json::array());
                }
                return e2e::allRowsHandled(folder);
            },
            kRunTimeoutMs);
        // In this mode the program stays up with an empty queue; it is the condition that ends the
        // run.
        EXPECT_FALSE(result.endedByItself) << result.stderrText.toStdString();
        EXPECT_TRUE(e2e::allRowsHandled(folder)) << result.stderrText.toStdString();
        // Had the rows been marked while the server was away, the condition would have held, and
        // the run ended, before the 3 s were over.
        EXPECT_GE(outage.elapsed(), kOutageS * 1000) << "everything waited for the server";
        expectEachOnce(simulator, kRows, result.stderrText);
        // With only four rows, "record=1" cannot be the beginning of a longer record number.
        EXPECT_TRUE(result.stderrText.contains(" retry record=1"))
            << result.stderrText.toStdString();
    }
}

TEST(Delivery, AnInstanceBrieflyNotConnectedIsRetriedAndTheRowIsMarkedOnlyOnceSent) {
    // The first three sends meet this answer and the fourth goes through, which is where the 4
    // requests and 3 log entries expected below come from.
    const json connectionClosed = {
        {"path", "/message/sendText/loja"},
        {"kind", "status"},
        {"status", 500},
        {"body",
         R"({"status":500,"error":"Internal Server Error","response":{"message":"Connection Closed"}})"},
        {"times", 3}};
    Simulator simulator({e2e::kShopOpen}, json::array({connectionClosed}));
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickRetries;
    fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "quase")});
    // Set from inside the polling, since the final state alone cannot show whether the mark came
    // before the successful send.
    bool markedEarly = false;
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            // The mark is read before the requests are counted. The other way round, a look could
            // count 3 sends, then see the mark set after the fourth, and blame a correct run.
            const bool handled = e2e::allRowsHandled(folder);
            if (handled && simulator.requestsTo("/message/").size() < 4) markedEarly = true;
            return handled;
        },
        kRunTimeoutMs);
    EXPECT_FALSE(markedEarly) << "a passing failure must leave the row pending";
    EXPECT_EQ(e2e::rowStatuses(folder), std::vector<std::string>{"E"})
        << result.stderrText.toStdString();
    EXPECT_EQ(simulator.requestsTo("/message/").size(), 4u);
    expectEachOnce(simulator, 1, result.stderrText);
    EXPECT_EQ(result.stderrText.count("Connection Closed"), 3) << result.stderrText.toStdString();
}

TEST(Delivery, ANumberNotOnWhatsAppIsFinalAtOnceAndNeverTriedAgain) {
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.extraIni = kQuickRetries;
    const QString document = folder.file("nota.pdf");
    // The document must exist: a missing one is refused before any request, and this test needs
    // the server's own refusal.
    fixture::writeFile(document, "%PDF-1.4");
    fixture::createDocenv(folder.docenv(), {queueRow("", "123", "ninguém", document.toStdString()),
                                            queueRow("", "11987654321", "depois")});
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            // Goes on well after both rows are marked, until 12 state checks have been seen, so
            // that a wrong retry, due after 1 s, has time to show up.
            return e2e::allRowsHandled(folder) &&
                   simulator.requestsTo("/instance/connectionState/loja").size() >= 12;
        },
        kRunTimeoutMs);
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E"}));
    // Only the first row has a document, so every sendMedia request is a try of that row.
    EXPECT_EQ(simulator.requestsTo("/message/sendMedia/").size(), 1u) << "never tried again";
    EXPECT_TRUE(QFile::exists(document)) << "a refused row keeps its document";
    EXPECT_TRUE(result.stderrText.contains("exists")) << result.stderrText.toStdString();
    EXPECT_FALSE(result.stderrText.contains("retry")) << result.stderrText.toStdString();
}

TEST(Delivery, AnAnswerThatComesTooLateIsLookedUpBeforeSendingAgain) {
    // With a message store the lookup finds the first send, and one is enough. Without it the
    // lookup settles nothing and the row is sent a second time.
    const struct {
        const char* what;
        bool messageStore;
        size_t sends;
        const char* said;
    } kCases[] = {
        {"the server keeps its messages", true, 1, "encontrada no servidor"},
        {"a server without a message store cannot tell", false, 2, "não sabe dizer"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The 15 s delay is far beyond the 1 s request timeout set below, so the program gives up
        // waiting. It applies once, so a second send is answered normally.
        const json late = {{"path", "/message/sendText/loja"},
                           {"kind", "delay"},
                           {"delayMs", 15000},
                           {"handled", true},
                           {"times", 1}};
        Simulator simulator({e2e::kShopOpen}, json::array({late}), QStringLiteral("server"),
                            e2e::Line::V1, c.messageStore);
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        // kQuickRetries ends with a line break, which lets another section be appended directly.
        folder.extraIni = kQuickRetries + "[Http]\nRequestTimeoutS=1\n";
        const auto result = handleOneRow(simulator, folder, "atrasada", c.sends);
        // Asked for in both cases: the lookup comes before the decision to send again, even where
        // the server turns out unable to tell.
        EXPECT_GE(simulator.requestsTo("/chat/findMessages/loja").size(), 1u);
        EXPECT_TRUE(result.stderrText.contains(c.said)) << result.stderrText.toStdString();
    }
}

TEST(Delivery, ARowWaitingForItsRetryDoesNotHoldTheQueue) {
    // The first row fails once and then waits an hour for its retry; the two behind it go out.
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    // An hour is far longer than the run may last, so the first row's retry cannot fall inside the
    // test.
    folder.extraIni = "[Dispatch]\nRetryPauseS=3600\n";
    const QString document = folder.file("a.pdf");
    fixture::writeFile(document, "%PDF-1.4");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654321", "falha"),
                           queueRow("", "11987654322", "doc", document.toStdString()),
                           queueRow("", "11987654323", "texto")});
    // The single fault falls on the first text send, the first row's. The document goes by
    // sendMedia, and the third row's text finds the fault used up.
    simulator.setFaults(json::array(
        {{{"path", "/message/sendText/loja"}, {"kind", "status"}, {"status", 503}, {"times", 1}}}));
    const auto result = folder.runUntil(
        shopArguments("Envio"),
        [&] {
            // allRowsHandled would never hold here, as the first row is meant to stay pending.
            return e2e::rowStatuses(folder) == std::vector<std::string>{"", "E", "E"};
        },
        kRunTimeoutMs);
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"", "E", "E"}))
        << result.stderrText.toStdString();
    // One send for each row: the failed one and the two that went through.
    EXPECT_EQ(simulator.requestsTo("/message/").size(), 3u);
    EXPECT_TRUE(result.stderrText.contains("tries=1")) << result.stderrText.toStdString();
}

TEST(Delivery, APassingFailureThatLastsLongerThanRetryForSBecomesFinal) {
    // With RetryForS=1 the first failure starts the period, the retry comes after the 1 s pause,
    // and its failure finds the period over: two sends.
    const struct {
        const char* what;
        const char* retryForS;
        size_t sends;  // before the row is marked
    } kCases[] = {
        {"RetryForS=0: the first failure is final, as it always was", "0", 1},
        {"RetryForS=1: final at the first failure a second after the first", "1", 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Simulator simulator({e2e::kShopOpen});
        ASSERT_TRUE(simulator.started());
        // Without "times" the fault does not run out, so no send succeeds and the row can end
        // marked only by being given up.
        simulator.setFaults(json::array(
            {{{"path", "/message/sendText/loja"}, {"kind", "status"}, {"status", 503}}}));
        ProgramFolder folder(simulator);
        folder.extraIni = std::string("[Dispatch]\nRetryPauseS=1\nRetryForS=") + c.retryForS + "\n";
        const auto result = handleOneRow(simulator, folder, "sem sorte", c.sends);
        EXPECT_TRUE(result.stderrText.contains("error=HTTP/1.1 503"))
            << result.stderrText.toStdString();
    }
}

TEST(Delivery, ADamagedOrForeignJournalIsSetAsideAndSendsNothingOfItsOwn) {
    // The torn case has the form of a journal: header and slot are padded and closed with a line
    // break to 64 and 512 bytes, the latter matching the slot=512 in the header. Only the record's
    // content can give it away.
    const struct {
        const char* what;
        QByteArray content;
    } kCases[] = {
        {"foreign", "not a journal at all\n"},
        {"torn", QByteArray("VEXTO-JOURNAL\t1\tslots=64\tslot=512").leftJustified(63, ' ') + '\n' +
                     QByteArray("marked\trecord=1\tfp=0\tcrc=00000000").leftJustified(511, ' ') +
                     '\n'},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Simulator simulator({e2e::kShopOpen});
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        fixture::createDocenv(folder.docenv(), numberedRows(2));
        // Has to be in place before the program starts, under the name the program uses for its
        // own journal.
        fixture::writeFile(folder.file("vexto-whatsapp.journal"), c.content);
        const auto result = folder.runUntil(
            shopArguments("Envio"), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
        EXPECT_TRUE(e2e::allRowsHandled(folder)) << result.stderrText.toStdString();
        // The torn journal calls record 1 marked; that row must still go out, and once, like the
        // other.
        expectEachOnce(simulator, 2, result.stderrText);
        EXPECT_TRUE(result.stderrText.contains(QStringLiteral("; guardado à parte como ")))
            << result.stderrText.toStdString();
        EXPECT_FALSE(QDir(folder.path())
                         .entryList({QStringLiteral("vexto-whatsapp.journal.set-aside-*")})
                         .isEmpty());
    }
}

// A row whose document is not there would go out as an empty message the server refuses:
// it is refused before any request, and the box and the log name the file.
TEST(Delivery, ARowWhoseDocumentIsMissingIsRefusedBeforeAnyRequest) {
    Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    // Only the path is made; no file is written there.
    const QString missing = folder.file("Nota Março.pdf");
    fixture::createDocenv(folder.docenv(),
                          {queueRow("", "11987654321", "sumiu", missing.toStdString()),
                           queueRow("", "11987654322", "depois")});
    const auto result = folder.runUntil(
        shopArguments("Envio"), [&] { return e2e::allRowsHandled(folder); }, kRunTimeoutMs);
    const QString log = result.stderrText;
    EXPECT_EQ(e2e::rowStatuses(folder), (std::vector<std::string>{"E", "E"})) << log.toStdString();
    EXPECT_TRUE(simulator.requestsTo("/message/sendMedia/").empty()) << "nothing sent";
    // Both rows end marked but one message is stored: the second row's, which the refusal before
    // it does not hold back.
    expectEachOnce(simulator, 1, log);
    EXPECT_TRUE(log.contains(QString::fromUtf8("error=documento ausente: ") + missing))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("(registro 1): o documento ") + missing +
                             QString::fromUtf8(" não existe")))
        << log.toStdString();
}

// The state request passes, but every send is refused for the key or the instance: once a
// second row meets the same refusal it is the desk's fault, not the rows'. They stay pending
// while it lasts (one row tried at each pause, none marked), and go out, each once, when it
// is mended; one that lasts ends the program with one box, as a lost connection does.
TEST(Delivery, ARefusalEveryRowWouldMeetHoldsTheQueueInsteadOfMarkingIt) {
    constexpr int kRows = 3;
    const struct {
        const char* what;
        int status;
        int times;  // how many sends are refused
        const char* cause;
        const char* advice;  // in the condition's line, and in the box of its end
        bool lasting;        // refused past NotConnectedForS
    } kCases[] = {
        {"401, mended", 401, 2, "cause=key", "recusou a chave da instância", false},
        {"403, mended", 403, 2, "cause=key", "recusou a chave da instância", false},
        {"404, mended", 404, 2, "cause=instance", "não encontrou o envio da instância", false},
        {"401, lasting", 401, 1000, "cause=key", "recusou a chave da instância", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The body is the same for every status apart from the number, so the cause expected in
        // the log has to come from the status, not from the words "Unauthorized".
        const json refusal = {
            {"path", "/message/sendText/loja"},
            {"kind", "status"},
            {"status", c.status},
            {"body", R"({"status":)" + std::to_string(c.status) +
                         R"(,"error":"X","response":{"message":"Unauthorized"}})"},
            {"times", c.times}};
        Simulator simulator({e2e::kShopOpen}, json::array({refusal}));
        ASSERT_TRUE(simulator.started());
        ProgramFolder folder(simulator);
        folder.extraIni += "[Dispatch]\nRetryPauseS=1\nNotConnectedForS=3\n";
        fixture::createDocenv(folder.docenv(), numberedRows(kRows));
        // For the lasting case the condition is never true: the run ends when the program gives up
        // by itself, or at the timeout.
        const auto result = folder.runUntil(
            shopArguments("Envio"), [&] { return !c.lasting && e2e::allRowsHandled(folder); },
            kRunTimeoutMs);
        const QString log = result.stderrText;
        // Keeps the log lines that have "desk" as a word between blanks or tabs.
        const QStringList desk = log.split('\n').filter(QRegularExpression("\\sdesk\\s"));
        // ASSERT rather than EXPECT, because the next check reads element 0 of this list.
        ASSERT_EQ(desk.filter("condition=started").size(), 1) << log.toStdString();
        EXPECT_TRUE(desk.filter("condition=started")[0].contains(c.cause)) << log.toStdString();
        // The pattern stays within one line, so a row's line followed by another line's error does
        // not match.
        EXPECT_FALSE(QRegularExpression("\\srow\\s[^\\n]*error=").match(log).hasMatch())
            << "no row refused: " << log.toStdString();
        const int told = log.count(QString::fromUtf8(c.advice));
        if (!c.lasting) {
            expectEachOnce(simulator, kRows, log);
            // 3 rows delivered and 2 refusals make 5 requests.
            EXPECT_EQ(simulator.requestsTo("/message/").size(),
                      static_cast<size_t>(kRows + c.times))
                << "one row tried at each pause, not every row";
            EXPECT_EQ(desk.filter("condition=ended").size(), 1) << log.toStdString();
            EXPECT_EQ(told, 1) << "the condition's line, no box: " << log.toStdString();
            // What follows is for the lasting refusal only.
            continue;
        }
        EXPECT_TRUE(result.endedByItself) << log.toStdString();
        // No row may be marked, so all three are still there for a later run.
        EXPECT_EQ(e2e::rowStatuses(folder), std::vector<std::string>(kRows, ""))
            << log.toStdString();
        EXPECT_EQ(told, 2) << "the condition's line and one box: " << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("a fila ficou retida por 3 s: ")))
            << log.toStdString();
    }
}

}  // namespace
