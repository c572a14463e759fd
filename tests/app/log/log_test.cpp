/*
 * Checks what the logging calls leave on stderr and in the log file, mostly by capturing the one
 * and reading back the other. The log's settings, secrets and problem listener belong to the whole
 * process, so the Log fixture sets them up before each test and resets them afterwards. The tests
 * cover the line format, the hiding of keys, the single report when the file cannot be written,
 * the cutting of long errors and the wording for a row's document. A capture of stderr must be
 * started before the calls it is to see.
 */
#include "app/log/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/log/log_events.h"

namespace {

std::string contentOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Log : public ::testing::Test {
protected:
    // Secrets left from an earlier test would turn parts of this one's text into ***.
    void SetUp() override {
        app::clearLogSecrets();
        use(dir.path());
    }
    // The listeners set in the tests capture local variables by reference, and those are gone by
    // now, so the listener has to be removed before anything else is logged. Switching the log off
    // also lets go of the folder before dir deletes it.
    void TearDown() override {
        app::setLogProblemListener(nullptr);
        app::clearLogSecrets();
        app::configureLog({false, {}, 0, 0});
    }
    // The cap of 1 << 20 bytes, 1 MiB, is far more than these tests write, so no rotation splits
    // what contentOf reads.
    void use(const QString& folder) { app::configureLog({true, folder.toStdString(), 1 << 20, 5}); }
    QString logPath() const { return dir.filePath(QLatin1String(app::kLogFileName)); }

    QTemporaryDir dir;
};

TEST_F(Log, EveryEventGoesToStderrAndToTheFileWithDateTimeAndOffset) {
    ::testing::internal::CaptureStderr();
    app::logStart("continuous dispatch", "12", "loja");
    app::logNote("message", QStringLiteral("VEXTO não conectado"));
    const std::string console = ::testing::internal::GetCapturedStderr();
    const std::string file = contentOf(logPath());

    // The offset must be numeric, such as -03:00; a Z for UTC would not match. The pid and the
    // kind follow, each ended by a tab.
    const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}\\t\\d+"
                       "\\t(start|message)\\t"));
    const QStringList lines =
        QString::fromStdString(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << file;
    for (const QString& text : lines)
        EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(
        lines[0].endsWith(QStringLiteral("mode=continuous dispatch\tcompany=12\tinstance=loja")));
    // The same fields as in the file, parted by spaces instead of tabs.
    EXPECT_NE(console.find("mode=continuous dispatch company=12 instance=loja"), std::string::npos);
    EXPECT_NE(console.find(" VEXTO não conectado\n"), std::string::npos) << console;
}

TEST_F(Log, NoKeyNorAnyPartOfOneReachesTheLog) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    app::addLogSecret(key);
    const std::string texts[] = {
        "apikey " + key + " refused",
        "echo of a part: " + key.substr(5, 12),
        "shortest part hidden: " + key.substr(20, app::kShortestSecretPart),
        "twice " + key + "/" + key,
    };
    ::testing::internal::CaptureStderr();
    for (const std::string& text : texts) app::logNote("message", QString::fromStdString(text));
    const std::string console = ::testing::internal::GetCapturedStderr();
    const std::string file = contentOf(logPath());
    // Slides a window of the shortest hidden length along the key. Any longer piece that leaked
    // would contain one of these windows, so checking this one length covers the longer ones as
    // well.
    for (std::size_t from = 0; from + app::kShortestSecretPart <= key.size(); ++from) {
        const std::string part = key.substr(from, app::kShortestSecretPart);
        EXPECT_EQ(file.find(part), std::string::npos) << part;
        EXPECT_EQ(console.find(part), std::string::npos) << part;
    }
    // A whole key becomes a single ***, not one for each part of it that matches.
    EXPECT_NE(file.find("apikey *** refused"), std::string::npos) << file;
    EXPECT_NE(file.find("twice ***/***"), std::string::npos) << file;
}

TEST_F(Log, ShortRunsThatHappenToMatchAKeyStay) {
    app::addLogSecret("abcdefghijklmnopqrstuv");
    // The text shares the seven letters abcdefg with the key, too short a run to be hidden. Hiding
    // such runs would spoil ordinary words and numbers.
    EXPECT_EQ(app::hideSecrets("id abcdefg and 5511987654321"), "id abcdefg and 5511987654321");
}

TEST_F(Log, TheNumberAndPathStayAsTheyAreEvenWhenTheyShareDigitsWithAKey) {
    app::addLogSecret("lojachave0123456789abc");
    ::testing::internal::CaptureStderr();
    // The number shares 12345678 with the key and the path shares 012345678. Both must stay
    // readable, because they tell which row and file the line is about; the error text in the same
    // call still has its key hidden.
    app::logHandledRow(2, true, "5511912345678", "HTTP 401 lojachave0123456789abc", true,
                       "/docs/012345678.pdf");
    const std::string console = ::testing::internal::GetCapturedStderr();
    const std::string file = contentOf(logPath());
    for (const std::string& text : {console, file}) {
        EXPECT_NE(text.find("5511912345678"), std::string::npos) << text;
        EXPECT_NE(text.find("/docs/012345678.pdf"), std::string::npos) << text;
        EXPECT_NE(text.find("HTTP 401 ***"), std::string::npos) << text;
    }
}

// The preparation is a function because the parameters are built before any fixture, when there is
// no temporary folder to work on yet.
struct UnwritableCase {
    const char* what;
    // Makes the log folder unusable, whoever runs the test; returns the folder to use.
    std::function<QString(const QTemporaryDir&)> prepare;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time, next to the one from Log.
class UnwritableLog : public Log, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableLog, IsSaidOnceAndNothingElseStops) {
    const QString folder = GetParam().prepare(dir);
    use(folder);
    int told = 0;
    QString toldText;
    // Set after use(folder), so the one report counted here has to come from writing a row, not
    // from configuring the log.
    app::setLogProblemListener([&](const QString& text) {
        ++told;
        toldText = text;
    });
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_THROW(app::logHandledRow(i + 1, false, "5511987654321", "3EB0", false, ""));
    }
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(toldText.contains(QString::fromStdString(app::logFilePath())))
        << toldText.toStdString();
    std::size_t said = 0;
    // Starting again at at + 1 steps past the match just found; from at itself the search would
    // find the same one for ever.
    for (std::size_t at = console.find("o log não"); at != std::string::npos;
         at = console.find("o log não", at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1u) << console;
    // The fifth row comes after the failure was reported, so finding it shows that stderr still
    // gets the events.
    EXPECT_NE(console.find("record=5 kind=text"), std::string::npos) << "stderr goes on";
}

// Each place fails in its own way: /dev/full opens but refuses the bytes, the missing folder
// leaves nowhere to create the file, and a folder cannot be opened for writing as a file. None
// relies on permissions, which would not stop root.
INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableLog,
    ::testing::Values(UnwritableCase{"disk full",
                                     [](const QTemporaryDir& d) {
                                         QFile::link(QStringLiteral("/dev/full"),
                                                     d.filePath(QLatin1String(app::kLogFileName)));
                                         return d.path();
                                     }},
                      UnwritableCase{"folder missing",
                                     [](const QTemporaryDir& d) {
                                         return d.filePath(QStringLiteral("no/such"));
                                     }},
                      UnwritableCase{"log name taken by a folder",
                                     [](const QTemporaryDir& d) {
                                         QDir(d.path()).mkdir(QLatin1String(app::kLogFileName));
                                         return d.path();
                                     }}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// "one" fails and is reported, "two" fails in silence, "three" is written and ends the trouble,
// and "four" fails and is reported anew, which makes two.
TEST_F(Log, ItIsSaidAgainOnlyAfterTheLogWorkedMeanwhile) {
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    use(blocked);  // missing folder
    int told = 0;
    app::setLogProblemListener([&](const QString&) { ++told; });
    app::logNote("note", QStringLiteral("one"));
    app::logNote("note", QStringLiteral("two"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    app::logNote("note", QStringLiteral("three"));
    // On Linux a file kept open would go on taking writes after its folder is gone, so the second
    // report also depends on the log going back to the path for each event.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    app::logNote("note", QStringLiteral("four"));
    EXPECT_EQ(told, 2);
}

TEST_F(Log, AHugeErrorPageIsCutToItsStart) {
    // The opening is 31 bytes long, so the page has 100031. That is the size the cut line must
    // name, not the size of what was kept.
    const std::string page = "HTTP/1.1 502 Bad Gateway <html>" + std::string(100000, 'x');
    ::testing::internal::CaptureStderr();
    app::logHandledRow(1, false, "5511987654321", page, true, "");
    ::testing::internal::GetCapturedStderr();
    const std::string file = contentOf(logPath());
    // The bound is for the whole line, with time, number and the other fields included.
    EXPECT_LT(file.size(), 2200u);
    EXPECT_NE(file.find("error=HTTP/1.1 502 Bad Gateway <html>xxx"), std::string::npos);
    EXPECT_NE(file.find("... (100031 bytes)"), std::string::npos) << file.substr(file.size() - 60);
}

TEST_F(Log, SwitchedOffWritesStderrOnly) {
    app::configureLog({false, dir.path().toStdString(), 1 << 20, 5});
    ::testing::internal::CaptureStderr();
    app::logNote("note", QStringLiteral("only here"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("only here"), std::string::npos);
    // SetUp had already pointed the log at this folder, so this also shows that configuring it
    // creates no file until an event is written.
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(app::logFilePath().empty());
}

TEST_F(Log, RowLinesSayWhatBecomesOfTheDocumentAndWhy) {
    const QString present = dir.filePath(QStringLiteral("nota.pdf"));
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::string missing = dir.filePath(QStringLiteral("sumiu.pdf")).toStdString();
    ::testing::internal::CaptureStderr();
    // The fifth argument says whether the row failed: the text before it is logged as id when
    // false and as error when true. Rows 1 and 2 name the same file, and row 2 can say "kept" only
    // if it is still there, so logHandledRow must report the deletion without doing it.
    app::logHandledRow(1, true, "5511987654321", "3EB0A", false, present.toStdString());
    app::logHandledRow(2, true, "5511987654321", "HTTP 500", true, present.toStdString());
    app::logHandledRow(3, true, "5511987654321", "HTTP 400", true, missing);
    app::logHandledRow(4, false, "5511987654321", "3EB0B", false, "");
    ::testing::internal::GetCapturedStderr();
    const QStringList lines =
        QString::fromStdString(contentOf(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("id=3EB0A\tpath=") + present +
                                  QStringLiteral("\tdocument=deleted\twhy=enviado")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("document=kept\twhy=o envio falhou")));
    EXPECT_TRUE(
        lines[2].endsWith(QStringLiteral("document=missing\twhy=nenhum arquivo no caminho")));
    // A text row ends after its id, with no path, document or why.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("kind=text\tnumber=5511987654321\tid=3EB0B")));
}

}  // namespace
