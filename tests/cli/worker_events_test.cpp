// The worker operations: the program waits for their event, and does what was
// asked with it (write the QR picture, draw it, save the profile picture).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "cli_harness.h"
#include "terminal_qr.h"

namespace cli_test {
namespace {

// The simulator is shared by the whole suite, but gtest builds a new fixture object for each test,
// so folder_ is a fresh directory every time and is removed with its contents when the test ends.
class WorkerEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ =
            std::make_unique<SimProcess>(SimOptions{"v2", {"cli:open", "pairing:connecting"}, {}});
    }
    static void TearDownTestSuite() { sim_.reset(); }

    Outcome run(const std::string& instance, const std::vector<std::string>& args,
                Environment env = {}) {
        // An ASSERT macro returns without a value, which a function returning Outcome does not
        // allow, so a failed start is recorded here and the run goes on.
        EXPECT_TRUE(sim_->started());
        // merge() adds only the names that env does not have yet, so a variable set by the test
        // wins over the one from keysFor(). The parameter is taken by value, which leaves the
        // caller's map alone.
        env.merge(keysFor(instance));
        return runCli(joined(connectionArgs(*sim_, instance), args), env);
    }

    QTemporaryDir folder_;
    static inline std::unique_ptr<SimProcess> sim_;
};

// The modules a half-block drawing shows, border included.
cli::ModuleGrid modulesDrawn(const std::string& drawing) {
    // Undoes drawHalfBlocks() by turning each line into two rows of modules. The text must hold
    // nothing but the drawing: any other line would be read as two more rows. A last line without
    // a newline is ignored.
    std::vector<std::vector<bool>> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = drawing.find('\n', start)) != std::string::npos; start = end + 1) {
        // Going through QString makes each block character a single QChar, where the UTF-8 text
        // has three bytes, so positions in the line are columns.
        const QString line = QString::fromStdString(drawing.substr(start, end - start));
        std::vector<bool> top, bottom;
        for (const QChar c : line) {
            top.push_back(c == QChar(0x2588) || c == QChar(0x2580));
            bottom.push_back(c == QChar(0x2588) || c == QChar(0x2584));
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    cli::ModuleGrid grid{static_cast<int>(rows.empty() ? 0 : rows.front().size()), {}};
    // The grid is square, so the width from the first row also gives the height. A 25-module code
    // with its border is 29 wide and takes 15 lines, which decode to 30 rows; the last one is cut
    // off.
    rows.resize(static_cast<std::size_t>(grid.size));  // drop the padding of an odd height
    for (const auto& row : rows) grid.dark.insert(grid.dark.end(), row.begin(), row.end());
    return grid;
}

TEST_F(WorkerEvents, QrCodeIsWrittenAndDrawnAsTheEventCarriedIt) {
    const std::string png = folder_.filePath("qr.png").toStdString();
    // COLUMNS tells the program how wide the terminal is: 80 here leaves room for the drawing,
    // while the next test sets 20.
    const Outcome outcome =
        run("pairing", {"obter-qrcode", "--png", png, "--terminal"}, {{"COLUMNS", "80"}});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const nlohmann::json document = outcome.document();
    EXPECT_EQ(document.value("png", ""), png);
    const std::string event = document.value("event", "");
    ASSERT_TRUE(event.starts_with("data:image/png;base64,")) << event;

    // The file holds the picture of the event.
    QImage written(QString::fromStdString(png));
    QImage sent;
    // The prefix "data:image/png;base64," is 22 characters long; the picture's data starts right
    // after it.
    sent.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(event.substr(22))));
    ASSERT_FALSE(written.isNull());
    // Both pictures are converted to one format first, so that only their pixels decide whether
    // they are equal.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
              sent.convertToFormat(QImage::Format_RGB32));

    // The drawing shows the same modules inside a light border of two.
    const std::optional<cli::ModuleGrid> modules = cli::readModules(sent);
    ASSERT_TRUE(modules.has_value());
    const cli::ModuleGrid drawn = modulesDrawn(outcome.err);
    // The border adds two modules on each side, hence 4. This has to be an ASSERT, because the
    // loop below uses the drawn size to index the modules of the picture.
    ASSERT_EQ(drawn.size, modules->size + 4) << outcome.err;
    for (int y = 0; y < drawn.size; ++y) {
        for (int x = 0; x < drawn.size; ++x) {
            // In the border inside is false, so the && never evaluates modules->at() with a
            // negative or too large index, and the module is expected to be light.
            const bool inside = x >= 2 && y >= 2 && x < drawn.size - 2 && y < drawn.size - 2;
            EXPECT_EQ(drawn.at(x, y), inside && modules->at(x - 2, y - 2)) << x << "," << y;
        }
    }
}

// Having no room to draw is not a failure: the code stays 0 and the document still carries the
// event. The last check makes sure that no part of the drawing was printed next to the remark.
TEST_F(WorkerEvents, QrCodeTooWideForTheTerminalIsNotDrawn) {
    const Outcome outcome = run("pairing", {"obter-qrcode", "--terminal"}, {{"COLUMNS", "20"}});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(outcome.document().value("event", "").starts_with("data:image/png;base64,"));
    EXPECT_NE(outcome.err.find("o terminal tem 20; não foi desenhado"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("\u2580"), std::string::npos);
}

// The number is typed with punctuation and without a country code, but the file is named after its
// normalised form: "(11) 98765-4321" becomes 5511987654321. The picture goes into foto_perfil
// under the folder given with --pasta.
TEST_F(WorkerEvents, ProfilePictureIsSavedUnderTheFolderAsked) {
    const std::string folder = folder_.path().toStdString();
    const Outcome outcome =
        run("cli", {"obter-foto-perfil", "(11) 98765-4321", "--salvar", "--pasta", folder});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const std::string expected = folder + "/foto_perfil/5511987654321.jpg";
    EXPECT_EQ(outcome.document()["event"].value("Filepath", ""), expected) << outcome.out;
    QFile saved(QString::fromStdString(expected));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // JPEG data begins with the bytes FF D8, so this tells a real picture from, say, an error text
    // saved under a .jpg name.
    EXPECT_TRUE(saved.readAll().startsWith("\xff\xd8")) << "not a JPEG";
}

}  // namespace
}  // namespace cli_test
