// The file's read-only attribute, which refuses an open for writing to everyone.
#include <windows.h>

#include "support/read_only.h"

namespace store_test {

ReadOnlyFile::ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
}

bool ReadOnlyFile::refusesWriting() const {
    const HANDLE handle =
        ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return true;
    ::CloseHandle(handle);
    return false;
}

ReadOnlyFile::~ReadOnlyFile() { ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

}  // namespace store_test
