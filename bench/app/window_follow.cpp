// What following the record costs the deliveries window's GUI thread: a record of 100 000
// lines and a queue of 10 000 handled rows in sight, then rounds in which a row is handled
// and receipts arrive (one line appended, three lines' status changed). The feed's thread
// reads and computes each time; the figure is the longest the GUI thread was held in one go
// while a round came into sight (taking the view in and painting it), the median of the rounds.
//
//   app_window_follow [work folder]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/resend.h"
#include "app/window/deliveries_source.h"
#include "app/window/deliveries_window.h"
#include "queue_file.h"
#include "report.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr int kRounds = 20;
constexpr double kGoalMs = 20.0;

app::HandledRow handledRow(std::uint32_t record, std::int64_t when) {
    app::HandledRow row;
    row.docenvRecord = record;
    row.whatsapp = "(11) 98765-4321";
    row.number = "5511987654321";
    row.msgdoc = "Sua fatura de janeiro está disponível";
    row.messageId = "3EB0" + std::to_string(100000 + record);
    row.handledS = when;
    row.sentS = when;
    return row;
}

// One line written by the record's writer, then copied: 100 000 lines one by one take long.
void growRecord(const fs::path& file, int rows) {
    QFile table(QString::fromStdString(file.string()));
    if (!table.open(QIODevice::ReadWrite)) return;
    const QByteArray image = table.readAll();
    const int header = static_cast<uchar>(image[8]) | static_cast<uchar>(image[9]) << 8;
    const int length = static_cast<uchar>(image[10]) | static_cast<uchar>(image[11]) << 8;
    const QByteArray one = image.mid(header, length);
    QByteArray all = image.left(header);
    all.reserve(header + qsizetype(rows) * length + 1);
    for (int n = 0; n < rows; ++n) all += one;
    all += char(0x1A);
    for (int b = 0; b < 4; ++b) all[4 + b] = char((rows >> (8 * b)) & 0xFF);
    table.resize(0);
    table.seek(0);
    table.write(all);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    bench::ScratchFolder folder("window-follow-", work);
    bench::makeQueue(folder.path() / "DOCENV.dbf", 10000, bench::QueueRows::AllSent);
    store::Environment env;
    env.registerAlias("Bench", folder.path());
    auto record = std::make_unique<app::DeliveryRecord>(env, "Bench");
    app::DeliveryRecord& writer = *record;
    app::Deliveries deliveries(std::move(record), app::StatusPolls{}, {});
    deliveries.handled(handledRow(1, 1798790400));
    writer.close();
    growRecord(folder.path() / app::kDeliveryRecordFile, kRows);

    auto links = std::make_shared<app::ResendLinks>();
    app::DeliveriesWindow window(app::deliveriesSourceOf(env, "Bench", links),
                                 [&env, links](const app::DeliveryRow& row, bool again) {
                                     return app::resendInto(env, "Bench", *links, row, again);
                                 },
                                 nullptr,
                                 {[] { return std::optional<QSize>(); }, [](const QSize&) {}});
    int arrivals = 0;
    window.refreshed = [&] { ++arrivals; };
    window.resize(1000, 560);
    window.show();
    // The GUI thread's longest single hold while `done` is not yet true.
    const auto longestHoldMs = [&](const std::function<bool()>& done) {
        double longest = 0;
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000) {
            QElapsedTimer hold;
            hold.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, double(hold.nsecsElapsed()) / 1e6);
        }
        // The paint that follows the view taken in.
        for (int n = 0; n < 5; ++n) {
            QElapsedTimer hold;
            hold.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, double(hold.nsecsElapsed()) / 1e6);
        }
        return longest;
    };
    longestHoldMs([&] { return window.model().total() >= kRows; });

    std::vector<double> holds;
    std::vector<double> readsMs;
    for (int round = 0; round < kRounds; ++round) {
        const int before = arrivals;
        const auto start = std::chrono::steady_clock::now();
        deliveries.handled(handledRow(kRows + 1 + round, 1798790400 + round));
        for (int n = 0; n < 3; ++n) {
            app::DeliveryRow line;
            line.recNo = static_cast<std::uint32_t>(kRows - round * 3 - n);
            line.messageId = "3EB0100001";
            line.status = "DELIVERY_ACK";
            line.words = "entregue";
            writer.update(line);
        }
        writer.close();
        holds.push_back(longestHoldMs([&] { return arrivals > before; }));
        readsMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(holds.begin(), holds.end());
    std::sort(readsMs.begin(), readsMs.end());
    const double median = holds[holds.size() / 2];
    const double most = holds.back();
    const double seen = readsMs[readsMs.size() / 2];
    std::printf(
        "deliveries window following %d lines: the GUI thread held at most %.2f ms a "
        "refresh (median of %d rounds; the worst %.2f ms); a change in sight after "
        "%.0f ms (median)\n",
        kRows, median, kRounds, most, seen);
    bench::report({"deliveries window: a refresh of 100 000 lines followed (GUI thread)",
                   bench::fixed(median, 2) + " ms (worst " + bench::fixed(most, 2) +
                       " ms; in sight after " + bench::fixed(seen, 0) + " ms)",
                   "the feed's thread reads and sorts; the GUI thread takes the view in", median,
                   "ms", "<= " + bench::fixed(kGoalMs, 0) + " ms", median <= kGoalMs,
                   "build-release/bin/app_window_follow"});
    return 0;
}
