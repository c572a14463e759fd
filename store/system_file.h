// The operating system seam of the engine: an open file owned by RAII, the few
// positioned reads and writes the engine needs, and the locks other programs see.
// One implementation per system: system_file_posix.cpp (descriptors, flock and open
// file description locks) and system_file_windows.cpp (handles, share modes and
// LockFileEx); nothing above this layer knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace store {

// A descriptor on Linux, a HANDLE on Windows; both use -1 for "none".
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

class SystemFile {
public:
    SystemFile() = default;
    // Opens for reading and writing, or read-only when the file does not allow writing,
    // shared with other programs: throws LockedError while another program holds the file
    // opened exclusively (and keeps it from doing so while we hold it open).
    // Throws StoreError naming the file when it cannot be opened at all.
    static SystemFile openShared(const std::filesystem::path& path);
    // Opens for reading and writing and keeps every other program out, as an engine's
    // USE ... EXCLUSIVE does: throws LockedError while another program has the file open.
    static SystemFile openExclusive(const std::filesystem::path& path);
    // Makes a new file, for reading and writing, and never one that exists: throws
    // AlreadyExistsError when the name is taken (also by another program a moment ago),
    // StoreError naming the file when it cannot be made.
    static SystemFile createNew(const std::filesystem::path& path);
    // Makes a new file as createNew does, kept from every other program until it is closed
    // (as an engine's USE ... EXCLUSIVE): another program opening it meanwhile is told it is
    // in exclusive use, never handed a half-written file.
    static SystemFile createNewHeld(const std::filesystem::path& path);
    // Gives the whole file `from` the name `to` in one step, never replacing a file called
    // `to` (AlreadyExistsError then, and `from` is left as it was): another program opening
    // `to` meanwhile finds no file or the whole one. A hard link where the file system has
    // them; on Linux a rename that refuses an existing target where it has not (FAT, exFAT,
    // some network mounts). Returns false, and changes nothing, where the file system can do
    // neither: the caller then makes the file in place with createNewHeld.
    static bool moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

    ~SystemFile();
    SystemFile(SystemFile&& other) noexcept;
    SystemFile& operator=(SystemFile&& other) noexcept;
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    FileHandle fd() const { return fd_; }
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

    FileHandle fd_ = kNoFile;
    bool writable_ = false;
    std::filesystem::path path_;
};

// Byte-range locks as other xBase engines take them: exclusive, on offsets that may lie far
// past the end of the file. Taken through `fd` (one per open file), they conflict with the
// locks other processes take and with those taken through another open of the same file in
// this process.

// Locks `length` bytes from `offset`, or returns false at once when someone else holds
// any of them. Throws StoreError when the system refuses for another reason.
bool tryLockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length);
void unlockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length) noexcept;
// True when someone else holds a lock on any of these bytes; keeps nothing (a system that
// cannot ask without taking, as Windows, takes and lets go at once).
bool bytesLockedElsewhere(FileHandle fd, std::uint64_t offset, std::uint64_t length);

// This process's id, for names no other process makes.
unsigned long currentProcessId() noexcept;

}  // namespace store
