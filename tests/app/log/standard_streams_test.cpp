// The standard streams in UTF-8: a character is never split between two writes
// (a Windows console would show two wrong ones), and a file gets the bytes as
// they are.
#include "app/log/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ostream>

namespace {

struct WholeCase {
    const char* what;
    std::string text;
    std::size_t whole;
};

TEST(StandardStreams, ACharacterCutAtTheEndWaitsForTheRest) {
    const WholeCase cases[] = {
        {"plain", "abc", 3},
        {"empty", "", 0},
        {"two bytes whole", "n\xC3\xA3", 3},
        {"two bytes cut", "n\xC3", 1},
        {"three bytes cut after one", "x\xE2", 1},
        {"three bytes cut after two", "x\xE2\x80", 1},
        {"three bytes whole", "x\xE2\x80\xA6", 4},
        {"four bytes cut after three", "\xF0\x9F\xA4", 0},
        {"four bytes whole", "\xF0\x9F\xA4\x9E", 4},
        {"a stray continuation byte goes as it is", "a\x80", 2},
        {"a byte no character starts with goes as it is", "a\xFF", 2},
    };
    for (const WholeCase& c : cases) {
        EXPECT_EQ(app::wholeCharacters(c.text), c.whole) << c.what;
    }
}

// Standard output sent to a file for the life of the object.
class OutputIntoFile {
public:
    explicit OutputIntoFile(const QString& path) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int file =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~OutputIntoFile() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(StandardStreams, AFileGetsTheBytesAsTheyAreWhateverThePieces) {
    const std::string text =
        "Or\xC3\xA7"
        "amento aprovado - n\xC3\xA3o responda\n"
        "sem n\xC3\xBAmero \xF0\x9F\xA4\x9E\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    {
        OutputIntoFile redirect(path);
        app::StandardStreamBuffer buffer(app::StandardStream::Output);
        std::ostream out(&buffer);
        // One byte at a time, flushed after each: every character arrives split.
        for (char c : text) out.put(c).flush();
        EXPECT_EQ(app::streamEnd(app::StandardStream::Output), app::StreamEnd::Bytes);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), text);
}

}  // namespace
