#include "settings_access_windows.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <QDir>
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

// The readers the warning is about, each with every group its token holds that an
// access list may name: a member of Users is also an authenticated user and one of
// Everyone, so an entry for either of those speaks for it as well.
const std::vector<std::vector<WELL_KNOWN_SID_TYPE>>& wideReaders() {
    static const std::vector<std::vector<WELL_KNOWN_SID_TYPE>> readers = {
        {WinWorldSid},
        {WinWorldSid, WinAuthenticatedUserSid},
        {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid},
        {WinWorldSid, WinBuiltinGuestsSid},
    };
    return readers;
}

// The rights that include reading a file's contents, as an entry may spell them.
constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

bool namesAny(PSID sid, const std::vector<WellKnownSid>& groups) {
    for (const WellKnownSid& group : groups) {
        if (group.matches(sid)) return true;
    }
    return false;
}

// Whether a token holding `groups` (and nothing else the list names) may read: the first
// allowing or denying entry about reading for one of them decides, as Windows checks.
bool mayRead(const ACL& acl, const std::vector<WellKnownSid>& groups) {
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
    for (const std::vector<WELL_KNOWN_SID_TYPE>& reader : wideReaders()) {
        std::vector<WellKnownSid> groups;
        for (WELL_KNOWN_SID_TYPE type : reader) groups.emplace_back(type);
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
