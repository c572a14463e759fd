/*
 * Drives app::LogFile past its size cap and reads back from disk what survived. The tests append
 * lines built by numberedLine, whose rising numbers turn a lost, repeated or reordered line into a
 * visible gap. logFilesOldestFirst gives the files in the order they must be read, linesOf splits
 * them, and parseLogLine shows whether a line came through whole. The last test repeats this with
 * two child processes on one path, so rotation has to hold between processes too. The fixture
 * gives each test a temporary folder of its own.
 */
#include "app/log/log_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/log/log_line.h"

namespace {

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

long long sizeOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).size(); }

// With time and pid fixed, the length changes only with the digits of n: counting the line feed,
// 40 bytes for n = 5 and 41 for n = 15.
std::string numberedLine(int n) {
    return app::fileLine("2026-03-05T14:07:31.042-03:00", 7, {"row", {{"n", std::to_string(n)}}});
}

class LogFiles : public ::testing::Test {
protected:
    std::string path() const { return dir.filePath("vexto-whatsapp.log").toStdString(); }
    QTemporaryDir dir;
};

TEST_F(LogFiles, RotateAtTheCapKeepingTheNewestFilesWholeAndInOrder) {
    const long long cap = 300;
    const int keep = 3;
    const int written = 60;
    app::LogFile log(path(), cap, keep);
    for (int n = 0; n < written; ++n) {
        std::string error;
        ASSERT_TRUE(log.append(numberedLine(n), error)) << error;
    }
    // The highest number marks the oldest file and the live file comes last, so three kept files
    // and the live one make four.
    const std::vector<std::string> files = app::logFilesOldestFirst(path());
    ASSERT_EQ(files.size(), static_cast<std::size_t>(keep + 1));
    EXPECT_EQ(files.front(), app::rotatedName(path(), keep));
    EXPECT_EQ(files.back(), path());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(app::rotatedName(path(), keep + 1))));

    // Every kept line whole, numbers rising without a gap up to the last one written.
    std::vector<int> numbers;
    for (const std::string& file : files) {
        EXPECT_LE(sizeOf(file), cap) << file;
        for (const std::string& line : linesOf(file)) {
            const auto parsed = app::parseLogLine(line);
            ASSERT_TRUE(parsed) << line;
            numbers.push_back(std::stoi(*parsed->event.value("n")));
        }
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), written - 1);
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    EXPECT_GT(numbers.front(), 0) << "the oldest lines were dropped with the oldest file";
}

TEST_F(LogFiles, KeepingNoOldFileStartsAfreshAtTheCap) {
    app::LogFile log(path(), 200, 0);
    std::string error;
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(log.append(numberedLine(n), error)) << error;
    EXPECT_EQ(app::logFilesOldestFirst(path()), std::vector<std::string>{path()});
    EXPECT_LE(sizeOf(path()), 200);
}

TEST_F(LogFiles, ALineLongerThanTheCapStillGoesInWhole) {
    app::LogFile log(path(), 100, 2);
    const std::string longLine =
        app::fileLine("T", 1, {"message", {{"text", std::string(500, 'x')}}});
    std::string error;
    ASSERT_TRUE(log.append(numberedLine(1), error));
    ASSERT_TRUE(log.append(longLine, error));
    ASSERT_TRUE(log.append(numberedLine(2), error));
    EXPECT_EQ(linesOf(app::rotatedName(path(), 1)),
              std::vector<std::string>{longLine.substr(0, longLine.size() - 1)});
}

TEST_F(LogFiles, TwoProcessesWritingAtOnceLeaveEveryLineWholeAndNoneLost) {
    // Small files and many kept: both writers rotate often, and nothing is dropped.
    const int perWriter = 1500;
    const QString cap = QStringLiteral("65536");
    const QString keep = QStringLiteral("200");
    QProcess first;
    QProcess second;
    // start() does not wait for the process to end, so starting both before waiting for either
    // lets them write at the same time. At about 255 bytes a line, 3000 lines make some 770 KB:
    // about a dozen files, far under the 200 kept.
    for (auto [process, tag] : {std::pair{&first, "A"}, std::pair{&second, "B"}}) {
        process->start(QStringLiteral(VEXTO_LOG_WRITER),
                       {QString::fromStdString(path()), cap, keep, QLatin1String(tag),
                        QString::number(perWriter)});
    }
    for (QProcess* process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    std::map<std::string, std::vector<int>> seen;
    for (const std::string& file : app::logFilesOldestFirst(path())) {
        for (const std::string& line : linesOf(file)) {
            const auto parsed = app::parseLogLine(line);
            ASSERT_TRUE(parsed) << "torn line in " << file << ": " << line.substr(0, 80);
            const std::string writer = parsed->event.value("writer").value_or("?");
            ASSERT_EQ(parsed->event.value("pad"), std::string(200, writer[0])) << line;
            seen[writer].push_back(std::stoi(*parsed->event.value("n")));
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    // Order is checked for each writer apart, since lines of the two may interleave in any way.
    for (const auto& [writer, numbers] : seen) {
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(perWriter)) << writer;
        for (int n = 0; n < perWriter; ++n) EXPECT_EQ(numbers[n], n) << writer;
    }
    EXPECT_GT(app::logFilesOldestFirst(path()).size(), 2u) << "the writers rotated";
}

}  // namespace
