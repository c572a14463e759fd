// The operating system seam of the engine: a file descriptor owned by RAII, the few
// positioned reads and writes the engine needs, and the locks other programs see.
// Everything here is Linux; a Windows twin keeps these declarations (share modes at open,
// LockFileEx for the byte ranges) and nothing above this layer changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace store {

class PosixFile {
public:
    PosixFile() = default;
    // Opens for reading and writing, or read-only when the file does not allow writing,
    // shared with other programs: throws LockedError while another program holds the file
    // opened exclusively (and keeps it from doing so while we hold it open).
    // Throws StoreError naming the file when it cannot be opened at all.
    static PosixFile openShared(const std::filesystem::path& path);

    ~PosixFile();
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    std::uint64_t size() const;
    // Reads up to out.size() bytes at offset; returns how many were read (short at end of file).
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Reads exactly out.size() bytes or throws StoreError.
    void readExactly(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes all bytes or throws StoreError.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
    // Hints the kernel that the file is about to be read front to back.
    void adviseSequential() const;

private:
    void reset() noexcept;

    int fd_ = -1;
    bool writable_ = false;
    std::filesystem::path path_;
};

// Byte-range locks as other xBase engines take them: exclusive, on offsets that may lie far
// past the end of the file. Taken through `fd` (one per open file), they conflict with the
// locks other processes take and with those taken through another open of the same file in
// this process.

// Locks `length` bytes from `offset`, or returns false at once when someone else holds
// any of them. Throws StoreError when the system refuses for another reason.
bool tryLockBytes(int fd, std::uint64_t offset, std::uint64_t length);
void unlockBytes(int fd, std::uint64_t offset, std::uint64_t length) noexcept;
// True when someone else holds a lock on any of these bytes; keeps nothing (a system that
// cannot ask without taking, as Windows, takes and lets go at once).
bool bytesLockedElsewhere(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace store
