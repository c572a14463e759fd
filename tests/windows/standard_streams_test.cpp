// The standard streams of a Windows program as support staff meet them: a
// console shows the accents whatever its code page, and a file or a pipe gets the
// same UTF-8 bytes as on Linux.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/log/log.h"
#include "app/log/standard_streams.h"
#include "store/windows_text.h"

namespace {

const std::string kLine =
    "Or\xC3\xA7"
    "amento aprovado - n\xC3\xA3o responda; sem n\xC3\xBAmero";
const std::wstring kShown = L"Or\u00E7amento aprovado - n\u00E3o responda; sem n\u00FAmero";

// Standard output handed to `handle` for the life of the object.
class OutputTo {
public:
    explicit OutputTo(HANDLE handle) : saved_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~OutputTo() { ::SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

private:
    HANDLE saved_;
};

// Written a byte at a time, each flushed: every accented character arrives in
// two pieces, as it may from any stream's buffer.
void writeInPieces(const std::string& text) {
    app::StandardStreamBuffer buffer(app::StandardStream::Output);
    std::ostream out(&buffer);
    for (char c : text) out.put(c).flush();
}

std::string fileBytes(const std::wstring& path) {
    store::windows::OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes(4096, '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

TEST(StandardStreams, AFileGetsTheUtf8BytesUnchanged) {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"vexto-standard-streams.txt";
    {
        store::windows::OwnedHandle file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file.valid());
        OutputTo redirect(file.get());
        EXPECT_EQ(app::streamEnd(app::StandardStream::Output), app::StreamEnd::Bytes);
        writeInPieces(kLine + "\n");
    }
    // No CR added before the LF: the same file as the Linux program writes.
    EXPECT_EQ(fileBytes(path), kLine + "\n");
    ::DeleteFileW(path.c_str());
}

TEST(StandardStreams, APipeGetsTheUtf8BytesUnchanged) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
    store::windows::OwnedHandle reader(readEnd);
    {
        store::windows::OwnedHandle writer(writeEnd);
        OutputTo redirect(writer.get());
        EXPECT_EQ(app::streamEnd(app::StandardStream::Output), app::StreamEnd::Bytes);
        writeInPieces(kLine);
    }
    std::string bytes(4096, '\0');
    DWORD read = 0;
    ASSERT_TRUE(
        ::ReadFile(reader.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    bytes.resize(read);
    EXPECT_EQ(bytes, kLine);
}

TEST(StandardStreams, NoStreamAtAllIsNoneAndWritesNothing) {
    OutputTo redirect(nullptr);
    EXPECT_EQ(app::streamEnd(app::StandardStream::Output), app::StreamEnd::None);
    EXPECT_FALSE(app::writeStandard(app::StandardStream::Output, kLine));
}

// The characters a console's screen holds from its first cell on.
std::wstring screenText(HANDLE screen, std::size_t count) {
    std::wstring cells(count, L'\0');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(count), COORD{0, 0},
                                  &read);
    cells.resize(read);
    return cells;
}

// A console of this process's own: a test run has none, or one it must not scribble on.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ::FreeConsole();
        ::AllocConsole();
        screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
        // Wine opens a console only where it can show its window: with no display
        // the suite runs without these cases, and the run under Xvfb insists.
        DWORD mode = 0;
        if (screen_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(screen_, &mode)) {
            const std::string why = "no console: " + store::windows::lastErrorText();
            if (std::getenv("VEXTO_NEEDS_CONSOLE") != nullptr) FAIL() << why;
            GTEST_SKIP() << why;
        }
        codePage_ = ::GetConsoleOutputCP();
    }
    void TearDown() override {
        if (codePage_ != 0) ::SetConsoleOutputCP(codePage_);
        if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
        ::FreeConsole();
    }
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    UINT codePage_ = 0;
};

TEST_F(Console, ShowsTheAccentsWhateverItsCodePage) {
    for (const UINT codePage : {850u, 1252u, 437u, 65001u}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(::SetConsoleOutputCP(codePage));
        ASSERT_TRUE(::SetConsoleCursorPosition(screen_, COORD{0, 0}));
        OutputTo redirect(screen_);
        EXPECT_EQ(app::streamEnd(app::StandardStream::Output), app::StreamEnd::Console);
        writeInPieces(kLine);
        EXPECT_EQ(screenText(screen_, kShown.size()), kShown);
    }
}

TEST_F(Console, TextLongerThanOneWriteStaysWhole) {
    // Beyond the pieces the writer hands the console at once; the screen's rows
    // hold it one after the other.
    std::string text;
    std::wstring shown;
    while (shown.size() < 12000) {
        text += "n\xC3\xA3o \xC3\xA7";
        shown += L"n\u00E3o \u00E7";
    }
    ASSERT_TRUE(::SetConsoleScreenBufferSize(screen_, COORD{100, 200}))
        << store::windows::lastErrorText();
    OutputTo redirect(screen_);
    ASSERT_TRUE(app::writeStandard(app::StandardStream::Output, text));
    const std::wstring onScreen = screenText(screen_, shown.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(shown.begin(), shown.end(), onScreen.begin(), onScreen.end()).first -
        shown.begin());
    EXPECT_EQ(same, shown.size()) << "the screen differs from character " << same << " on";
}

// The program started from a console says nothing there unless [Log] Console asks: the
// log's lines stay in its file.
TEST_F(Console, TheLogSaysNothingOnAConsoleUnlessAsked) {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    const HANDLE savedError = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, screen_);
    ASSERT_TRUE(::SetConsoleCursorPosition(screen_, COORD{0, 0}));
    EXPECT_TRUE(app::isConsole(app::StandardStream::Error));
    app::LogSettings settings{true, store::windows::utf8FromWide(folder), 1 << 20, 0};
    app::configureLog(settings);
    app::logNote("note", QStringLiteral("primeira nota"));
    const std::wstring quiet = screenText(screen_, 80);
    settings.console = true;
    app::configureLog(settings);
    app::logNote("note", QStringLiteral("segunda nota"));
    const std::wstring asked = screenText(screen_, 400);
    app::configureLog({false, {}, 0, 0});
    ::SetStdHandle(STD_ERROR_HANDLE, savedError);
    EXPECT_EQ(quiet.find(L"primeira"), std::wstring::npos);
    EXPECT_NE(asked.find(L"segunda nota"), std::wstring::npos);
}

}  // namespace
