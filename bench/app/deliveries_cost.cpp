// What the record of handled rows costs, in three figures:
//  - a handled row: the record's line written when the row is marked (the only work the record
//    adds to a row's way: the send, the mark and the journal are the same with it and without
//    it), on a record already holding `rows` lines, on a real disk;
//  - the receipts followed: 1000 messages a day for three days against a server that answers
//    as phones do (most read at once, some with read receipts off, some never delivered),
//    counted in status requests per message;
//  - the window: a record of 100 000 rows read and shown.
//
//   app_deliveries_cost [work folder]
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/record_reader.h"
#include "app/window/deliveries_window.h"
#include "process.h"
#include "report.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr double kExtraGoalMs = 2.0;
constexpr double kRequestsGoal = 10.0;
constexpr double kWindowGoalMs = 300.0;
constexpr int kWindowRows = 100000;
constexpr std::int64_t kDayS = 86400;

app::HandledRow handledRow(std::uint32_t record, std::int64_t when) {
    return {record,
            "(11) 98765-4321",
            "5511987654321",
            "Sua fatura de janeiro está disponível",
            "",
            "3EB0" + std::to_string(100000 + record),
            "",
            when,
            false,
            "loja",
            "",
            when,
            "",
            {}};
}

// Runs each poll at once on the caller's thread: the cost of following, not of waiting.
class InlinePoller : public app::ReceiptPoller {
public:
    bool start(const std::string& messageId, app::StatusPoll poll) override {
        answer_ = std::make_pair(messageId, poll(messageId));
        return true;
    }
    std::optional<std::pair<std::string, app::StatusAnswer>> take() override {
        return std::exchange(answer_, std::nullopt);
    }
    bool waitForAnswer(std::chrono::milliseconds) override { return answer_.has_value(); }

private:
    std::optional<std::pair<std::string, app::StatusAnswer>> answer_;
};

void writeRecord(const fs::path& folder, int rows, store::Environment& env) {
    env.registerAlias("Bench", folder);
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "Bench"),
                               app::StatusPolls{}, {});
    for (int n = 1; n <= rows; ++n) deliveries.handled(handledRow(n, 1798790400 + n));
}

void rowCost(const fs::path& work) {
    bench::ScratchFolder folder("deliveries-rows-", work);
    store::Environment env;
    env.registerAlias("Bench", folder.path());
    app::Deliveries deliveries(std::make_unique<app::DeliveryRecord>(env, "Bench"),
                               app::StatusPolls{}, {});
    std::vector<double> wallMs;
    for (std::uint32_t n = 1; n <= 2000; ++n) {
        const auto start = std::chrono::steady_clock::now();
        deliveries.handled(handledRow(n, 1798790400 + n));
        wallMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    const double median = bench::median(wallMs);
    std::printf("record line per handled row, 2000 rows: median %.3f ms\n", median);
    bench::report({"handled row: what the record adds", bench::fixed(median, 3) + " ms",
                   "the same row without the record: +0 ms", median, "ms added",
                   "<= " + bench::fixed(kExtraGoalMs, 0) + " ms more", median <= kExtraGoalMs,
                   "build-release/bin/app_deliveries_cost"});
}

// A phone's answers: the status it shows at each second after the send.
struct Phone {
    std::int64_t deliveredAfterS = -1;  // -1: never
    std::int64_t readAfterS = -1;       // -1: never (receipts off, or not read)
};

void followCost() {
    std::mt19937 random(37);
    std::uniform_real_distribution<double> unit(0, 1);
    std::map<std::string, Phone> phones;
    std::int64_t now = 0;
    std::map<std::string, int> requests;
    std::vector<std::int64_t> sentAt;
    fs::path folder = fs::temp_directory_path() / "vexto-deliveries-follow";
    fs::remove_all(folder);
    fs::create_directories(folder);
    store::Environment env;
    env.registerAlias("Bench", folder);
    const app::StatusPoll poll = [&](const std::string& id) {
        ++requests[id];
        const Phone& p = phones[id];
        const std::int64_t age = now - sentAt[std::stoul(id.substr(4)) - 100001];
        const char* status = p.readAfterS >= 0 && age >= p.readAfterS             ? "READ"
                             : p.deliveredAfterS >= 0 && age >= p.deliveredAfterS ? "DELIVERY_ACK"
                                                                                  : "SERVER_ACK";
        return app::StatusAnswer{status, {}};
    };
    app::Deliveries deliveries(
        std::make_unique<app::DeliveryRecord>(env, "Bench"),
        [&](const std::string&) { return poll; },
        app::FollowSettings{4 * 3600, [&] { return now; }, {}}, 90,
        std::make_unique<InlinePoller>());
    constexpr int kMessages = 3000;  // 1000 a day for three days
    for (int n = 0; n < kMessages; ++n) sentAt.push_back(n * kDayS / 1000);
    std::size_t next = 0;
    // The dispatcher's moments between rows, every 5 s, for six days.
    for (now = 0; now < 6 * kDayS; now += 5) {
        while (next < sentAt.size() && sentAt[next] <= now) {
            app::HandledRow row = handledRow(static_cast<std::uint32_t>(next + 1), now);
            const double kind = unit(random);
            Phone phone;
            if (kind < 0.80)
                phone = {5 + std::int64_t(unit(random) * 600),
                         60 + std::int64_t(unit(random) * 7200)};
            else if (kind < 0.95)
                phone = {5 + std::int64_t(unit(random) * 3600), -1};  // receipts off
            phones[row.messageId] = phone;
            deliveries.handled(row);
            ++next;
        }
        deliveries.betweenRows();
    }
    int most = 0;
    long total = 0;
    for (const auto& [id, count] : requests) {
        total += count;
        most = std::max(most, count);
    }
    const double perMessage = double(total) / kMessages;
    std::printf("receipts followed: %d messages, %ld requests, %.2f per message, at most %d\n",
                kMessages, total, perMessage, most);
    bench::report({"receipts: status requests per message (3 days)",
                   bench::fixed(perMessage, 2) + " (most " + std::to_string(most) + ")",
                   "1000 messages a day, 80 % read, 15 % receipts off, 5 % never delivered",
                   double(most), "requests", "<= 10 per message", most <= kRequestsGoal,
                   "build-release/bin/app_deliveries_cost"});
    fs::remove_all(folder);
}

void windowCost(const fs::path& work) {
    bench::ScratchFolder folder("deliveries-window-", work);
    store::Environment env;
    writeRecord(folder.path(), kWindowRows, env);
    std::vector<double> wallMs;
    for (int round = 0; round < 3; ++round) {
        app::DeliveriesSource source;
        source.readRecord = [&env] {
            return app::RecordReader(env.folderOf("Bench"), env.oemCodePage()).read().rows;
        };
        app::DeliveriesWindow window(
            source, [](const app::DeliveryRow&, bool) { return app::Resent{}; }, nullptr,
            {[] { return std::optional<QSize>(); }, [](const QSize&) {}});
        QElapsedTimer timer;
        timer.start();
        window.refreshNow();
        window.show();
        QApplication::processEvents();
        wallMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double median = bench::median(wallMs);
    std::printf("window with %d rows opened: median %.1f ms\n", kWindowRows, median);
    bench::report({"deliveries window: 100 000 rows opened", bench::fixed(median, 1) + " ms", "-",
                   median, "ms", "<= 300 ms", median <= kWindowGoalMs,
                   "build-release/bin/app_deliveries_cost"});
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    rowCost(work);
    followCost();
    windowCost(work);
    return 0;
}
