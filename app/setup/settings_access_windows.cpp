#include "settings_access_windows.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <QDir>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "app/texts/messages.h"
#include "settings.h"

namespace app {
namespace {

// One security identifier, built from Windows' own table of well-known ones.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        valid = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    bool matches(PSID sid) const { return valid && EqualSid(const_cast<BYTE*>(bytes), sid); }

    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    bool valid = false;
};

// A domain's Users group (S-1-5-21-…-513), of whichever domain: every account of it.
bool isDomainUsers(PSID sid) {
    constexpr DWORD kDomainUsersRid = 513;
    constexpr BYTE kNtAuthority[6] = {0, 0, 0, 0, 0, 5};
    if (!IsValidSid(sid)) return false;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    const BYTE count = *GetSidSubAuthorityCount(sid);
    return std::equal(std::begin(kNtAuthority), std::end(kNtAuthority), authority->Value) &&
           count == 5 && *GetSidSubAuthority(sid, 0) == SECURITY_NT_NON_UNIQUE &&
           *GetSidSubAuthority(sid, count - 1) == kDomainUsersRid;
}

// The readers the warning is about, each with every group its token holds that an
// access list may name: a member of Users is also an authenticated user and one of
// Everyone, so an entry for either of those speaks for it as well; whoever sits at the
// desk is also INTERACTIVE, and a domain account is one of its domain's Users.
struct WideReader {
    std::vector<WELL_KNOWN_SID_TYPE> groups;
    bool ofADomain = false;
};

const std::vector<WideReader>& wideReaders() {
    static const std::vector<WideReader> readers = {
        {{WinWorldSid}},
        {{WinWorldSid, WinAuthenticatedUserSid}},
        {{WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid}},
        {{WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid}},
        {{WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid}, true},
        {{WinWorldSid, WinBuiltinGuestsSid}},
    };
    return readers;
}

// The rights that include reading a file's contents, as an entry may spell them.
constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

struct ReaderGroups {
    std::vector<WellKnownSid> wellKnown;
    bool ofADomain = false;
};

bool namesAny(PSID sid, const ReaderGroups& groups) {
    for (const WellKnownSid& group : groups.wellKnown) {
        if (group.matches(sid)) return true;
    }
    return groups.ofADomain && isDomainUsers(sid);
}

// Whether a token holding `groups` (and nothing else the list names) may read: the first
// allowing or denying entry about reading for one of them decides, as Windows checks.
bool mayRead(const ACL& acl, const ReaderGroups& groups) {
    for (DWORD index = 0; index < acl.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(&acl), index, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only handed down to what the folder holds does not apply to itself.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        if (!allows && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
        // Both kinds lay out their mask and identifier alike.
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((ace->Mask & kReadRights) == 0) continue;
        if (namesAny(const_cast<DWORD*>(&ace->SidStart), groups)) return allows;
    }
    return false;
}

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

bool grantsReadToOthers(void* securityDescriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(securityDescriptor, &present, &acl, &defaulted)) return false;
    if (!present || acl == nullptr) return true;
    for (const WideReader& reader : wideReaders()) {
        ReaderGroups groups{{}, reader.ofADomain};
        for (WELL_KNOWN_SID_TYPE type : reader.groups) groups.wellKnown.emplace_back(type);
        if (mayRead(*acl, groups)) return true;
    }
    return false;
}

bool readableByOthers(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::unique_ptr<void, LocalFreeDeleter> owned(descriptor);
    return grantsReadToOthers(descriptor);
}

QString readableByOthersWarning() { return QString::fromUtf8(texto::kAvisoPermissaoWindows); }

}  // namespace app
