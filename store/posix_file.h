// A file descriptor owned by RAII, and the few positioned reads and writes the engine needs.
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
    // Opens for reading and writing, or read-only when the file does not allow writing.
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

}  // namespace store
