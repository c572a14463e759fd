#include <windows.h>

#include <string>

#include "store/path_text.h"

namespace store {

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    // GetFullPathNameW knows every form Windows names a file by (C:\..., \\servidor\pasta\...,
    // relative ones), and takes "." and ".." out by name as the system itself would.
    const std::wstring& name = path.native();
    if (name.empty()) return path;
    std::wstring full(MAX_PATH, L'\0');
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD length =
            ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return std::filesystem::path(full);
        }
        full.assign(length, L'\0');  // the size it needs, its end mark included
    }
    return path;
}

}  // namespace store
