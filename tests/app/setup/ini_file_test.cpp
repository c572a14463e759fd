// The settings file as people write it on Windows, and as the files written for
// the older reader (which took a backslash as an escape) still read.
#include "app/setup/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ini_cases.h"

namespace {

struct ValueCase {
    const char* what;
    const char* file;
    std::optional<std::string> value;  // of [S] V; nullopt: the file has none
    bool path;                         // read as a path (CAFile, [Log] Folder)
};

const ValueCase kValueCases[] = {
    {"a drive path", "[S]\nV=C:\\VEXTO\\ca.pem\n", "C:\\VEXTO\\ca.pem", true},
    {"a \\t that is part of a path", "[S]\nV=Z:\\tmp\\wux\\certs\\ca.pem\n",
     "Z:\\tmp\\wux\\certs\\ca.pem", true},
    {"a network path", "[S]\nV=\\\\servidor\\erp\\log\n", "\\\\servidor\\erp\\log", true},
    {"a path from the root of the drive", "[S]\nV=\\VEXTO\\log\n", "\\VEXTO\\log", true},
    {"the doubled backslashes of before", "[S]\nV=C:\\\\VEXTO\\\\ca.pem\n", "C:\\VEXTO\\ca.pem",
     true},
    {"a network path doubled as before", "[S]\nV=\\\\\\\\servidor\\\\erp\n", "\\\\servidor\\erp",
     true},
    {"forward slashes", "[S]\nV=C:/VEXTO/ca.pem\n", "C:/VEXTO/ca.pem", true},
    {"a quoted path with blanks", "[S]\nV=\"C:\\Program Files\\VEXTO\\ca.pem\"\n",
     "C:\\Program Files\\VEXTO\\ca.pem", true},
    {"quoted and doubled as before", "[S]\nV=\"C:\\\\a b\\\\c\"\n", "C:\\a b\\c", true},
    {"single quotes", "[S]\nV='C:\\x'  ; why\n", "C:\\x", true},
    {"a folder ending in a backslash", "[S]\nV=C:\\logs\\\nW=x\n", "C:\\logs\\", true},
    {"a comma in a path", "[S]\nV=C:\\Dados, 2024\\log\n", "C:\\Dados, 2024\\log", true},
    {"a text setting keeps its backslashes", "[S]\nV=a\\\\b\\tc\n", "a\\\\b\\tc", false},
    {"a comment after a blank", "[S]\nV=/etc/ssl/ca.pem   ; the company's CA\n", "/etc/ssl/ca.pem",
     false},
    {"a ';' inside a word", "[S]\nV=a;b\n", "a;b", false},
    {"a ';' in quotes", "[S]\nV=\"a ; b\"  ; why\n", "a ; b", false},
    {"a quote inside the value", "[S]\nV=a\"b\"c\n", "a\"b\"c", false},
    {"an unclosed quote", "[S]\nV=\"abc\n", "\"abc", false},
    {"blanks around", "[S]\nV =  \t spaced out \t \n", "spaced out", false},
    {"empty", "[S]\nV=\n", "", false},
    {"keys and sections in any case", "[s]\nv=lower\n", "lower", false},
    {"the first of two, as Windows takes it", "[S]\nV=first\nV=second\n", "first", false},
    {"Windows line ends and a byte-order mark", "\xEF\xBB\xBF[S]\r\nV=crlf\r\n", "crlf", false},
    {"a comment line", "[S]\n;V=semi\n", std::nullopt, false},
    {"a hash comment line", "[S]\n#V=hash\n", std::nullopt, false},
    {"in another section", "[S]\n[T]\nV=x\n", std::nullopt, false},
    {"before any section", "V=x\n[S]\n", std::nullopt, false},
    {"a line without '='", "[S]\nV\n", std::nullopt, false},
    {"UTF-8 kept", "[S]\nV=C:\\Gest\xC3\xA3o\\ca.pem\n", "C:\\Gest\xC3\xA3o\\ca.pem", true},
};

TEST(IniFile, ValuesAreTakenAsWritten) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.what);
        const app::IniFile ini = app::IniFile::parse(c.file);
        std::optional<std::string> value = ini.value("S/V");
        if (value && c.path) value = app::pathAsWritten(*value);
        EXPECT_EQ(value, c.value);
    }
}

// The same table is read by Windows itself in the Windows suite (tests/windows).
TEST(IniFile, FilesAreReadAsWindowsReadsThem) {
    for (const ini_cases::IniCase& c : ini_cases::kCases) {
        SCOPED_TRACE(c.what);
        const app::IniFile ini = app::IniFile::parse(c.bytes);
        EXPECT_EQ(ini.value(std::string(c.section) + "/" + c.key), c.value);
    }
}

TEST(IniFile, ALineAfterAFolderEndingInABackslashIsItsOwn) {
    const app::IniFile ini = app::IniFile::parse("[S]\nV=C:\\logs\\\nW=x\n");
    EXPECT_EQ(ini.value("S/W"), "x");
}

}  // namespace
