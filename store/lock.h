// Byte-range locks at the offsets other xBase engines use, so that the business
// application, whatever engine it runs on, and other copies of this program never
// interleave their writes with ours.
//
// Each engine locks one byte per record, one for the header (taken to append), and a long
// range for the whole file, each at its own offsets:
//   Visual FoxPro (table with a structural index): record N at 0x7FFFFFFE - N, header at
//     0x7FFFFFFE, file from 0x77FFFFFF for 0x07FFFFFF bytes;
//   FoxPro (table without one): record N at 0x40000000 plus the record's own place in the
//     file, header at 0x40000000, file from 0x40000001 for 0x3FFFFFFD bytes;
//   Clipper: record N at 1 000 000 000 + N, header at 1 000 000 000, file from
//     1 000 000 001 for 1 000 000 000 bytes.
// By default we take the byte of every scheme at once, so none of them can get in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/system_file.h"

namespace store {

struct TableLayout;

// Whose locks we take: every engine's (the default), or one engine's where a site knows
// which engine the business application runs on.
enum class LockScheme { All, VisualFoxPro, FoxPro, Clipper };

// "all", "vfp", "foxpro" or "clipper", without regard to case; nullopt for anything else.
std::optional<LockScheme> lockSchemeNamed(std::string_view name);

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 1;
};

// The bytes to lock for record `recNo` (1-based; 0 stands for the header) of a table of
// `layout`, one per scheme in force.
std::vector<ByteRange> recordLockRanges(LockScheme scheme, const TableLayout& layout,
                                        std::uint32_t recNo);
// The header bytes (recNo 0 above), which need no layout.
std::vector<ByteRange> headerLockRanges(LockScheme scheme);
// The ranges an engine locks for the whole file (FLOCK), one per scheme in force. Every
// record byte of a scheme lies inside that scheme's range.
std::vector<ByteRange> fileLockRanges(LockScheme scheme);

// Visual FoxPro's byte for record `recNo` (0 = header).
std::uint64_t lockOffsetOf(std::uint32_t recNo);

// Holds write locks on a set of byte ranges of one open file until destroyed or released.
// The set is taken whole or not at all: while one range is held by someone else, none is
// kept, so we never block an engine over a lock we cannot complete.
class RangeLock {
public:
    RangeLock() = default;
    // Retries for about `patience`, then throws LockedError whose text says `what`.
    RangeLock(FileHandle fd, std::vector<ByteRange> ranges, const std::string& what,
              std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
    // One byte at `offset`.
    RangeLock(FileHandle fd, std::uint64_t offset, const std::string& what,
              std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
    ~RangeLock();
    RangeLock(RangeLock&& other) noexcept;
    RangeLock& operator=(RangeLock&& other) noexcept;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release() noexcept;

private:
    FileHandle fd_ = kNoFile;
    std::vector<ByteRange> ranges_;
};

// True when another process (or another open of the file) holds a lock on any of `ranges`.
bool lockedElsewhere(FileHandle fd, const std::vector<ByteRange>& ranges);

}  // namespace store
