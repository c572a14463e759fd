// The table of settings files read by Windows' own reader, GetPrivateProfileStringW, and
// by the program's: the same value from both, but where the program differs on purpose.
#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/setup/ini_file.h"
#include "ini_cases.h"

namespace {

// A default no file holds: the key is not there.
constexpr wchar_t kMissing[] = L"\x1 missing";

std::wstring wide(const char* utf8) { return QString::fromUtf8(utf8).toStdWString(); }

std::optional<std::string> windowsValue(const QString& path, const char* section, const char* key) {
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), kMissing, buffer, 1024,
                             QDir::toNativeSeparators(path).toStdWString().c_str());
    if (std::wstring(buffer) == kMissing) return std::nullopt;
    return QString::fromStdWString(buffer).toStdString();
}

TEST(IniProfile, WindowsReadsTheTableAsTheProgramDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const ini_cases::IniCase& c : ini_cases::kCases) {
        SCOPED_TRACE(c.what);
        // A file of its own each: Windows keeps the last file it read in memory.
        const QString path = dir.filePath(QStringLiteral("case%1.ini").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        file.close();
        EXPECT_EQ(windowsValue(path, c.section, c.key), c.windows ? c.windows : c.value);
        const app::IniFile ini = app::IniFile::parse(c.bytes);
        EXPECT_EQ(ini.value(std::string(c.section) + "/" + c.key), c.value);
    }
}

}  // namespace
