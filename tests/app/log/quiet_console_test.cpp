// Started from a console, the program says nothing there unless [Log] Console asks: the
// log file has every line. Qt's own warnings go to the log, those that mean nothing to
// anyone nowhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "app/log/log.h"
#include "app/log/qt_messages.h"
#include "app/log/standard_streams.h"

namespace {

// stderr on a pseudo-terminal for the life of the object, as a console gives it.
class StderrOnATerminal {
public:
    // An early return leaves saved_ at -1, which ready() reports and the destructor respects.
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
    StderrOnATerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int terminal = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        // The copy must be taken before dup2, which closes the old stderr. The master is then made
        // non-blocking, so that shown() can find nothing to read without hanging.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~StderrOnATerminal() {
        // stderr goes back first, so nothing is still writing to the terminal when its master
        // closes.
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ready() const { return saved_ >= 0; }
    // What reached the terminal so far.
    std::string shown() const {
        std::string text;
        char buffer[4096];
        // Reading takes the text out of the terminal, so a second call returns what came after the
        // first. The loop ends at 0 or at the -1 of an empty non-blocking read.
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    int master_ = -1;
    int saved_ = -1;
};

// A file that cannot be opened reads as empty, so a log not yet created counts as one without the
// text looked for.
std::string fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class QuietConsole : public ::testing::Test {
protected:
    void TearDown() override { app::configureLog({false, {}, 0, 0}); }
    void use(bool console) {
        app::LogSettings settings{true, dir.path().toStdString(), 1 << 20, 5};
        settings.console = console;
        app::configureLog(settings);
    }
    std::string logText() const {
        return fileText(QDir(dir.path()).filePath(QLatin1String(app::kLogFileName)));
    }
    QTemporaryDir dir;
};

TEST_F(QuietConsole, AConsoleGetsNoLineUnlessAsked) {
    StderrOnATerminal terminal;
    ASSERT_TRUE(terminal.ready());
    // Without this, the silence checked below could just mean that stderr was not taken for a
    // console.
    ASSERT_TRUE(app::isConsole(app::StandardStream::Error));
    use(false);
    app::logNote("note", QStringLiteral("primeira"));
    EXPECT_EQ(terminal.shown(), "");
    EXPECT_NE(logText().find("primeira"), std::string::npos) << logText();

    use(true);
    app::logNote("note", QStringLiteral("segunda"));
    EXPECT_NE(terminal.shown().find("segunda"), std::string::npos);
}

TEST_F(QuietConsole, QtsWarningsGoToTheLogBeforeTheNextEventAndTheMeaninglessNowhere) {
    EXPECT_TRUE(app::isMeaninglessQtMessage(
        "qt.qpa.window", "SetProcessDpiAwarenessContext() failed: Acesso negado."));
    EXPECT_FALSE(app::isMeaninglessQtMessage("qt.qpa.fonts", "Unable to open font file"));
    use(false);
    app::routeQtMessagesToLog();
    ::testing::internal::CaptureStderr();
    // qWarning logs under Qt's default category, not qt.qpa.window as above, so this message has
    // to be recognised by its text.
    qWarning("SetProcessDpiAwarenessContext() failed: 5");
    qWarning("QFont: uma fonte que falta");
    // Puts Qt's own handler back. The warning already kept must outlast this and be written by the
    // logNote below.
    qInstallMessageHandler(nullptr);
    // Kept while Qt is at work, written with the program's next event.
    EXPECT_EQ(logText().find("uma fonte que falta"), std::string::npos);
    app::logNote("note", QStringLiteral("depois"));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    const std::string log = logText();
    // Kept warnings appear as events of kind qt.
    EXPECT_NE(log.find("\tqt\t"), std::string::npos) << log;
    EXPECT_NE(log.find("uma fonte que falta"), std::string::npos) << log;
    EXPECT_EQ(log.find("DpiAwareness"), std::string::npos) << log;
    EXPECT_EQ(stderrText.find("DpiAwareness"), std::string::npos) << stderrText;
}

}  // namespace
