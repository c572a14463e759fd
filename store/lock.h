// Byte-range locks at the offsets Visual FoxPro uses, so that other xBase engines that lock
// the same way and other processes of ours never interleave their writes with ours.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace store {

// Offset locked for record `recNo` (1-based); record 0 stands for the header (appends).
std::uint64_t lockOffsetOf(std::uint32_t recNo);

// Holds one 1-byte write lock on a file until destroyed or released.
// Open file description locks: they conflict with the classic fcntl locks of other
// processes, and, unlike those, closing another descriptor of the same file in this
// process does not silently drop them.
class RangeLock {
public:
    RangeLock() = default;
    // Retries for about `patience`, then throws LockedError whose text says `what`.
    RangeLock(int fd, std::uint64_t offset, const std::string& what,
              std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
    ~RangeLock();
    RangeLock(RangeLock&& other) noexcept;
    RangeLock& operator=(RangeLock&& other) noexcept;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release() noexcept;

private:
    int fd_ = -1;
    std::uint64_t offset_ = 0;
};

}  // namespace store
