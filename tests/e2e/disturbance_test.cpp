// The program on a desk nobody watches, against a server that misbehaves the way real ones
// do: the WhatsApp session reconnecting ("connecting", "close" for a few seconds), the server
// restarting behind its proxy (connections refused, then 503, then "connecting"), an instance
// that stays closed, and numbers not on WhatsApp, with message boxes that stay open until
// someone clicks them. One table: the disturbance, and what must come of it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <iostream>

#include "app/log/log_line.h"
#include "harness.h"
#include "tables_fixture.h"

namespace {

using e2e::ProgramFolder;
using e2e::Simulator;
using nlohmann::json;

constexpr int kIntervalMs = 300;
constexpr int kRunTimeoutMs = 60000;
// What a tick costs beyond its interval: the state request and a send (a program under
// the sanitizers or Wine is slower at it).
const int kTickWorkMs = 700 * e2e::programSlowdown();

const json kEveryRequestUnavailable =
    json::array({{{"path", "/*"}, {"kind", "status"}, {"status", 503}}});

// One step of what the server does, some time after the run's trigger.
enum class Act {
    State,        // the instance's state becomes `state`
    Refuse,       // the server stops listening for `seconds`
    Unavailable,  // every request answered 503
    Available,    // the 503s stop
};

struct Step {
    int afterMs;
    Act act;
    const char* state = nullptr;
    int seconds = 0;
    bool back = false;  // from this step on the server is fully back
};

// When the script starts: at the first send (a disturbance in the middle of a queue), or at
// the first state request (the program is running and has looked once).
enum class Trigger { FirstSend, FirstStateRequest };

struct Disturbance {
    const char* name;
    const char* mode;        // "Envio": continuous dispatch, "Local": single-message dispatch
    const char* startState;  // the instance's state when the program starts
    std::vector<bool> rows;  // the queue, in order: true for a number on WhatsApp
    Trigger trigger;
    std::vector<Step> script;
    std::optional<int> notConnectedForS;  // nullopt: the setting left out (its default)
    int boxTimeoutMs;                     // 0: boxes stay until someone clicks
    // What must come of it.
    int sent;      // rows that went out
    bool ends;     // the program ended by itself (otherwise it is still running)
    int messages;  // `message` lines: boxes shown
    std::vector<std::string> conditions;  // the `connection` lines' condition, in order
    // The wait after each row: long enough, where the script starts at the first send, that
    // the next row cannot go out before the disturbance has begun.
    int waitMs = 50;
    bool unavailableAtStart = false;  // every request answered 503 from the start
};

void PrintTo(const Disturbance& d, std::ostream* out) { *out << d.name; }

const std::vector<Disturbance>& disturbances() {
    static const std::vector<Disturbance> table = {
        {"connecting_flap_3s",
         "Envio",
         "open",
         {true, true, true, true},
         Trigger::FirstSend,
         {{0, Act::State, "connecting"}, {3000, Act::State, "open", 0, true}},
         std::nullopt,
         0,
         4,
         false,
         0,
         {"started", "ended"}},
        {"close_flap_3s",
         "Envio",
         "open",
         {true, true, true, true},
         Trigger::FirstSend,
         {{0, Act::State, "close"}, {3000, Act::State, "open", 0, true}},
         std::nullopt,
         0,
         4,
         false,
         0,
         {"started", "ended"}},
        {"server_restart_refused_503_connecting_open",
         "Envio",
         "open",
         {true, true, true, true},
         Trigger::FirstSend,
         {{0, Act::State, "connecting"},
          {0, Act::Unavailable},
          {0, Act::Refuse, nullptr, 2},
          {4000, Act::Available},
          {6000, Act::State, "open", 0, true}},
         std::nullopt,
         0,
         4,
         false,
         0,
         {"started", "ended"}},
        {"server_unavailable_at_start_then_back",
         "Envio",
         "open",
         {true, true},
         Trigger::FirstStateRequest,
         {{3000, Act::Available, nullptr, 0, true}},
         std::nullopt,
         0,
         2,
         false,
         0,
         {"started", "ended"},
         50,
         true},
        {"closed_longer_than_the_limit_mid_queue",
         "Envio",
         "open",
         {true, true, true},
         Trigger::FirstSend,
         {{0, Act::State, "close"}},
         2,
         500,
         1,
         true,
         1,
         {"started"},
         2000},
        {"closed_from_the_start_longer_than_the_limit",
         "Envio",
         "close",
         {true, true},
         Trigger::FirstStateRequest,
         {},
         2,
         500,
         0,
         true,
         1,
         {"started"}},
        {"a_refused_row_with_its_box_left_open",
         "Envio",
         "open",
         {false, true, true, true},
         Trigger::FirstSend,
         {},
         std::nullopt,
         0,
         3,
         false,
         1,
         {}},
        {"three_refused_rows_one_box",
         "Envio",
         "open",
         {false, true, false, false, true},
         Trigger::FirstSend,
         {},
         std::nullopt,
         0,
         2,
         false,
         1,
         {}},
        {"single_message_during_a_3s_flap",
         "Local",
         "connecting",
         {true, true},
         Trigger::FirstStateRequest,
         {{3000, Act::State, "open", 0, true}},
         std::nullopt,
         0,
         1,
         true,
         0,
         {"started", "ended"}},
    };
    return table;
}

std::vector<json> queueOf(const std::vector<bool>& rows) {
    std::vector<json> queue;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const std::string text = "linha " + std::to_string(n + 1);
        queue.push_back(fixture::queueRow(
            "", rows[n] ? "1198765" + std::to_string(4400 + n) : std::string("123"), text));
    }
    return queue;
}

// The log's events, with their times.
struct Logged {
    QDateTime time;
    app::LogEvent event;
};

std::vector<Logged> readLog(const ProgramFolder& folder) {
    std::vector<Logged> events;
    QFile file(folder.file("vexto-whatsapp.log"));
    if (!file.open(QIODevice::ReadOnly)) return events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto parsed = app::parseLogLine(line.toStdString());
        if (!parsed) continue;
        events.push_back(
            {QDateTime::fromString(QString::fromStdString(parsed->time), Qt::ISODateWithMs),
             parsed->event});
    }
    return events;
}

int countOf(const std::vector<Logged>& log, const char* kind) {
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const Logged& l) { return l.event.kind == kind; }));
}

bool isSentRow(const app::LogEvent& event) {
    return event.kind == "row" && event.value("id").has_value();
}

std::vector<std::string> conditionsOf(const std::vector<Logged>& log) {
    std::vector<std::string> conditions;
    for (const Logged& l : log) {
        if (l.event.kind == "connection") conditions.push_back(*l.event.value("condition"));
    }
    return conditions;
}

void perform(const Simulator& simulator, const Step& step) {
    switch (step.act) {
        case Act::State:
            simulator.setState(e2e::kShop, step.state);
            break;
        case Act::Refuse:
            simulator.refuseConnections(step.seconds);
            break;
        case Act::Unavailable:
            simulator.setFaults(kEveryRequestUnavailable);
            break;
        case Act::Available:
            simulator.setFaults(json::array());
            break;
    }
}

// Plays the script once its trigger has come; says when the server was back.
class Script {
public:
    Script(const Simulator& simulator, const Disturbance& d) : simulator_(simulator), d_(d) {}

    void play() {
        if (!clock_.isValid()) {
            const char* prefix =
                d_.trigger == Trigger::FirstSend ? "/message/" : "/instance/connectionState/";
            if (simulator_.requestsTo(prefix).empty()) return;
            clock_.start();
        }
        while (next_ < d_.script.size() && clock_.elapsed() >= d_.script[next_].afterMs) {
            const Step& step = d_.script[next_++];
            // Taken before the server changes: the time measured to the next row is never less
            // than it was.
            if (step.back) back_ = QDateTime::currentDateTime();
            perform(simulator_, step);
        }
    }
    bool done() const { return clock_.isValid() && next_ == d_.script.size(); }
    const QDateTime& back() const { return back_; }

private:
    const Simulator& simulator_;
    const Disturbance& d_;
    QElapsedTimer clock_;
    std::size_t next_ = 0;
    QDateTime back_;
};

class Disturbed : public ::testing::TestWithParam<Disturbance> {};

TEST_P(Disturbed, TheQueueGoesOnWithoutAClick) {
    const Disturbance& d = GetParam();
    Simulator simulator({std::string(e2e::kShop) + ":" + e2e::kShopKey + ":" + d.startState},
                        d.unavailableAtStart ? kEveryRequestUnavailable : json::array());
    ASSERT_TRUE(simulator.started());
    ProgramFolder folder(simulator);
    folder.intervalMs = kIntervalMs;
    folder.waitMs = d.waitMs;
    folder.messageBoxTimeoutMs = d.boxTimeoutMs;
    // A row caught by the disturbance between its state check and its send is retried soon.
    folder.extraIni = "[Dispatch]\nRetryPauseS=1\n";
    if (d.notConnectedForS) {
        folder.extraIni += "NotConnectedForS=" + std::to_string(*d.notConnectedForS) + "\n";
    }
    fixture::createDocenv(folder.docenv(), queueOf(d.rows));
    const json before = fixture::dump(folder.docenv());
    const QStringList arguments = {"1", "12", e2e::kShop, QString::fromLatin1(e2e::kShopKey),
                                   QString::fromLatin1(d.mode)};

    // Rows neither sent nor refused stay pending: after a connection that stayed down, and the
    // rows behind the one row of single-message dispatch.
    const int refused = static_cast<int>(std::count(d.rows.begin(), d.rows.end(), false));
    const int stillPending = static_cast<int>(d.rows.size()) - d.sent - refused;

    Script script(simulator, d);
    const auto result = folder.runUntil(
        arguments,
        [&] {
            script.play();
            if (d.ends || !script.done()) return false;
            const std::vector<Logged> log = readLog(folder);
            // A row's line is logged before its mark is written: the run ends once both are.
            return countOf(log, "row") == static_cast<int>(d.rows.size()) &&
                   conditionsOf(log).size() == d.conditions.size() &&
                   e2e::pendingRows(fixture::dump(folder.docenv())) == stillPending;
        },
        kRunTimeoutMs);
    const std::vector<Logged> log = readLog(folder);
    std::string shown;
    for (const Logged& l : log) {
        shown += l.time.toString(Qt::ISODateWithMs).toStdString() + " " + l.event.kind;
        for (const auto& field : l.event.fields) shown += " " + field.key + "=" + field.value;
        shown += "\n";
    }
    SCOPED_TRACE(shown);

    EXPECT_EQ(result.endedByItself, d.ends);
    EXPECT_EQ(static_cast<int>(std::count_if(log.begin(), log.end(),
                                             [](const Logged& l) { return isSentRow(l.event); })),
              d.sent);
    EXPECT_EQ(countOf(log, "message"), d.messages);
    EXPECT_EQ(conditionsOf(log), d.conditions);
    for (const Logged& l : log) {
        if (l.event.kind != "connection") continue;
        std::cout << "[ figures ] " << d.name << ": "
                  << l.time.toString("HH:mm:ss.zzz").toStdString() << " connection";
        for (const auto& field : l.event.fields) {
            if (field.key != app::kTextField) std::cout << " " << field.key << "=" << field.value;
        }
        std::cout << "\n";
    }
    // Each row that went out reached its recipient once: nothing lost, nothing doubled.
    EXPECT_EQ(simulator.storedMessages(e2e::kShop).size(), static_cast<std::size_t>(d.sent));

    // Every refused row beyond the first box is gathered for one box after it, not a box of
    // its own.
    if (refused > 0) {
        int gathered = 0;
        for (const Logged& l : log) {
            if (l.event.kind == "note" &&
                l.event.value("text").value_or("").find(
                    "reunido, uma caixa de mensagem está aberta") != std::string::npos) {
                ++gathered;
            }
        }
        EXPECT_EQ(gathered, refused - 1);
        // The box of the first refusal never closed (nobody clicked): the rows after it went
        // out while it was open.
        const auto box = std::find_if(log.begin(), log.end(),
                                      [](const Logged& l) { return l.event.kind == "message"; });
        ASSERT_NE(box, log.end());
        const int sentAfter = static_cast<int>(
            std::count_if(box, log.end(), [](const Logged& l) { return isSentRow(l.event); }));
        EXPECT_EQ(sentAfter, d.sent);
        std::cout << "[ figures ] " << d.name << ": box opened "
                  << box->time.toString("HH:mm:ss.zzz").toStdString() << ", " << sentAfter
                  << " rows sent while it stayed open\n";
    }

    EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), stillPending);
    const bool endsNotConnected = d.ends && std::string(d.mode) == "Envio";
    if (endsNotConnected) {
        // The end of a connection that stayed down: the message, the rows left as they were.
        EXPECT_TRUE(result.stderrText.contains(QString::fromUtf8("VEXTO não conectado")))
            << result.stderrText.toStdString();
        const json after = fixture::dump(folder.docenv());
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t n = d.sent; n < after.size(); ++n) EXPECT_EQ(after[n], before[n]);
        const auto started = std::find_if(
            log.begin(), log.end(), [](const Logged& l) { return l.event.kind == "connection"; });
        const auto end = std::find_if(log.begin(), log.end(),
                                      [](const Logged& l) { return l.event.kind == "end"; });
        ASSERT_NE(started, log.end());
        ASSERT_NE(end, log.end());
        EXPECT_GE(started->time.msecsTo(end->time), *d.notConnectedForS * 1000);
        EXPECT_NE(end->event.value("why").value_or("").find("ficou desconectada por"),
                  std::string::npos);
        std::cout << "[ figures ] " << d.name << ": not connected from "
                  << started->time.toString("HH:mm:ss.zzz").toStdString() << ", ended "
                  << end->time.toString("HH:mm:ss.zzz").toStdString() << "\n";
    }

    if (script.back().isValid()) {
        // From the server's return to the next row out: at most one tick.
        const auto next = std::find_if(log.begin(), log.end(), [&](const Logged& l) {
            return isSentRow(l.event) && l.time > script.back();
        });
        ASSERT_NE(next, log.end()) << "no row went out after the server was back";
        const qint64 gapMs = script.back().msecsTo(next->time);
        EXPECT_LE(gapMs, kIntervalMs + kTickWorkMs);
        std::cout << "[ figures ] " << d.name << ": server back "
                  << script.back().toString("HH:mm:ss.zzz").toStdString() << ", next row out "
                  << next->time.toString("HH:mm:ss.zzz").toStdString() << " (" << gapMs
                  << " ms, tick " << kIntervalMs << " ms)\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Disturbed, ::testing::ValuesIn(disturbances()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
