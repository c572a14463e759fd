// A file this process may read but not write, for as long as the object lives: what a user
// without write permission meets. One implementation per system.
#pragma once

#include <filesystem>

namespace store_test {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False where the system still lets this process open the file for writing (Wine run by
    // root writes a file whatever its read-only attribute says).
    bool refusesWriting() const;

private:
    std::filesystem::path path_;
    bool overrideDropped_ = false;
};

}  // namespace store_test
