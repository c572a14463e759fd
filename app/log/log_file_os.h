// The operating system's share of the log file: an append-only file where every
// write lands whole at the end, even with other processes appending to the same
// file, and a lock that lets one process at a time rotate the files. One file per
// system: log_file_posix.cpp, log_file_windows.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app::logos {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Creates the file when missing; every later write goes to its end.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return handle_ >= 0; }
    void close();
    // One write of all the bytes; a short write is a failure.
    bool append(std::string_view bytes, std::string& error);
    // -1 when it cannot be told.
    long long size() const;
    // False once the file was renamed or removed: someone rotated it.
    bool isAt(const std::string& path) const;

private:
    std::intptr_t handle_ = -1;  // a descriptor on Linux, a HANDLE on Windows
};

// Held from construction to destruction; other processes wait for it.
class RotationLock {
public:
    explicit RotationLock(const std::string& lockPath);
    ~RotationLock();
    RotationLock(const RotationLock&) = delete;
    RotationLock& operator=(const RotationLock&) = delete;

private:
    std::intptr_t handle_ = -1;  // a descriptor on Linux, a HANDLE on Windows
};

// Replaces `to` when it exists.
bool renameFile(const std::string& from, const std::string& to);
void removeFile(const std::string& path);

}  // namespace app::logos
