// The file's read-only attribute, which refuses an open for writing to everyone.
#include <windows.h>

#include "support/read_only.h"

namespace store_test {

ReadOnlyFile::ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
}

ReadOnlyFile::~ReadOnlyFile() { ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

}  // namespace store_test
