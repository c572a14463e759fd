// Who may read the settings file on Windows: the decision on access lists written in
// SDDL, and on files given those lists.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/setup/settings.h"
#include "app/setup/settings_access_windows.h"

namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using Descriptor = std::unique_ptr<void, LocalFreeDeleter>;

Descriptor fromSddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        ADD_FAILURE() << "not a descriptor: " << QString::fromStdWString(sddl).toStdString()
                      << " (error " << GetLastError() << ")";
    }
    return Descriptor(descriptor);
}

// This process's user, as SDDL names it: the owner of the files the tests make.
std::wstring currentUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"OW";
    BYTE buffer[256] = {};
    DWORD size = 0;
    std::wstring text = L"OW";
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

// The owner and the administrators, as a program folder set up with care gives them.
std::wstring ownerAndAdministrators() {
    return L"(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + currentUser() + L")";
}

struct DaclCase {
    const char* what;
    std::wstring sddl;
    bool readableByOthers;
};

TEST(SettingsAccessList, ReadForEveryoneUsersAuthenticatedInteractiveDomainOrGuestsIsNoticed) {
    const std::wstring mine = ownerAndAdministrators();
    const DaclCase cases[] = {
        {"owner and administrators", L"D:P" + mine, false},
        {"Users read", L"D:P" + mine + L"(A;;FR;;;BU)", true},
        {"Users read and execute, as folders hand down", L"D:P" + mine + L"(A;ID;0x1200a9;;;BU)",
         true},
        {"Everyone read", L"D:P" + mine + L"(A;;FR;;;WD)", true},
        {"Authenticated Users modify", L"D:P" + mine + L"(A;;0x1301bf;;;AU)", true},
        {"guests read", L"D:P" + mine + L"(A;;FR;;;BG)", true},
        {"Users by generic read", L"D:P" + mine + L"(A;;GR;;;BU)", true},
        {"Everyone by generic all", L"D:P" + mine + L"(A;;GA;;;WD)", true},
        {"Users may only write", L"D:P" + mine + L"(A;;FW;;;BU)", false},
        {"Users may only read the attributes", L"D:P" + mine + L"(A;;0x100080;;;BU)", false},
        {"Users read, handed down only", L"D:P" + mine + L"(A;OICIIO;FR;;;BU)", false},
        {"Users denied before allowed", L"D:P(D;;FR;;;BU)" + mine + L"(A;;FR;;;BU)", false},
        {"Everyone denied, which covers Users", L"D:P(D;;FR;;;WD)" + mine + L"(A;;FR;;;BU)", false},
        {"Users denied, guests still allowed", L"D:P(D;;FR;;;BU)" + mine + L"(A;;FR;;;BG)", true},
        {"Users denied only writing", L"D:P(D;;FW;;;BU)" + mine + L"(A;;FR;;;BU)", true},
        {"another single user", L"D:P" + mine + L"(A;;FR;;;S-1-5-21-1-2-3-1001)", false},
        {"whoever sits at the desk (INTERACTIVE)", L"D:P" + mine + L"(A;;FR;;;IU)", true},
        {"a domain's users", L"D:P" + mine + L"(A;;FR;;;S-1-5-21-1-2-3-513)", true},
        {"a domain's administrators", L"D:P" + mine + L"(A;;FR;;;S-1-5-21-1-2-3-512)", false},
        {"INTERACTIVE denied, Users still allowed over the network",
         L"D:P(D;;FR;;;IU)" + mine + L"(A;;FR;;;BU)", true},
        {"an empty list", L"D:P", false},
        {"no list at all lets everyone in", L"O:BA", true},
    };
    for (const DaclCase& c : cases) {
        const Descriptor descriptor = fromSddl(c.sddl);
        ASSERT_NE(descriptor, nullptr) << c.what;
        EXPECT_EQ(app::grantsReadToOthers(descriptor.get()), c.readableByOthers) << c.what;
    }
}

TEST(SettingsAccessList, ANullListLetsEveryoneIn) {
    // Made by hand: Wine reads "D:NO_ACCESS_CONTROL" as an empty list, not a NULL one.
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_TRUE(app::grantsReadToOthers(&descriptor));
}

// A file whose access list is exactly `dacl`, nothing inherited.
bool writeFileWithDacl(const QString& path, const std::wstring& dacl) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("[Evolution]\n") < 0) return false;
    file.close();
    const Descriptor descriptor = fromSddl(dacl);
    if (!descriptor) return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted)) return false;
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

// Wine keeps a file's access list as its mode bits, and reads them back as entries for the
// owner and for Everyone: of the wide readers only Everyone survives the round trip, so the
// files here are given that; the other groups are tried on the descriptors above.
TEST(SettingsAccessList, TheFilesOwnListDecidesTheWarning) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    app::Settings withKey;
    withKey.chaveInstanciaPadrao = "abcdefghij0123456789kl";
    const app::Settings withoutKeys;
    const DaclCase cases[] = {
        {"owner and administrators", L"D:P" + ownerAndAdministrators(), false},
        {"Everyone read", L"D:P" + ownerAndAdministrators() + L"(A;;FR;;;WD)", true},
    };
    int index = 0;
    for (const DaclCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("vexto-whatsapp-%1.ini").arg(++index));
        ASSERT_TRUE(writeFileWithDacl(path, c.sddl))
            << c.what << " (error " << GetLastError() << ")";
        EXPECT_EQ(app::readableByOthers(path), c.readableByOthers) << c.what;
        EXPECT_EQ(app::keysReadableByOthers(withKey, path), c.readableByOthers) << c.what;
        EXPECT_FALSE(app::keysReadableByOthers(withoutKeys, path)) << c.what << ": no key";
    }
    EXPECT_FALSE(app::readableByOthers(dir.filePath(QStringLiteral("nenhum.ini"))))
        << "a file that is not there";
}

TEST(SettingsAccessList, TheWarningGivesWindowsAdvice) {
    const QString warning = app::readableByOthersWarning();
    EXPECT_TRUE(warning.contains(QString::fromUtf8("aba Segurança"))) << warning.toStdString();
    EXPECT_FALSE(warning.contains(QLatin1String("chmod"))) << warning.toStdString();
}

}  // namespace
