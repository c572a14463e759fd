/*
 * Turns a record number into the bytes the xBase engines lock for it, and holds such bytes as a
 * set. A lock scheme picks rows from one table of engines, whose functions and ranges give the
 * offsets; the lock object then tries the resulting set repeatedly until it has all of it or its
 * time runs out. It stores the file handle without owning it, so the file must stay open until the
 * lock is released.
 */
#include "store/lock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>
#include <utility>

#include "store/dbf_format.h"
#include "store/system_file.h"
#include "store/table.h"

namespace store {

namespace {

constexpr std::uint64_t kVisualFoxProBase = 0x7FFFFFFE;
constexpr std::uint64_t kFoxProBase = 0x40000000;
constexpr std::uint64_t kClipperBase = 1000000000;

// Offsets count down from the header byte: record 1 is at 0x7FFFFFFD. The layout is not read, so
// lockOffsetOf can pass an empty one.
std::uint64_t visualFoxProByte(const TableLayout&, std::uint32_t recNo) {
    return kVisualFoxProBase - recNo;
}

// Record 0 is split off because headerLockRanges passes an empty layout, which can place no
// record. A record stored at file offset 1000 gives 0x400003E8, so the layout must be the table's
// own.
std::uint64_t foxProByte(const TableLayout& layout, std::uint32_t recNo) {
    return recNo == 0 ? kFoxProBase : kFoxProBase + layout.recordOffset(recNo);
}

std::uint64_t clipperByte(const TableLayout&, std::uint32_t recNo) { return kClipperBase + recNo; }

struct SchemePlaces {
    LockScheme scheme;
    std::string_view name;
    std::uint64_t (*recordByte)(const TableLayout&, std::uint32_t recNo);
    ByteRange wholeFile;
};

// Each whole-file range leaves out its scheme's header byte. The first one ends at 0x77FFFFFF +
// 0x07FFFFFF - 1 = 0x7FFFFFFD, which is record 1, just below the header.
constexpr std::array<SchemePlaces, 3> kSchemes = {{
    {LockScheme::VisualFoxPro, "vfp", visualFoxProByte, {0x77FFFFFF, 0x07FFFFFF}},
    {LockScheme::FoxPro, "foxpro", foxProByte, {0x40000001, 0x3FFFFFFD}},
    {LockScheme::Clipper, "clipper", clipperByte, {1000000001, 1000000000}},
}};

bool inForce(LockScheme chosen, const SchemePlaces& places) {
    return chosen == LockScheme::All || chosen == places.scheme;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void releaseFirst(FileHandle fd, const std::vector<ByteRange>& ranges, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) unlockBytes(fd, ranges[i].offset, ranges[i].length);
}

// All of `ranges`, or none of them.
bool tryLockAll(FileHandle fd, const std::vector<ByteRange>& ranges) {
    std::size_t taken = 0;
    try {
        while (taken < ranges.size() &&
               tryLockBytes(fd, ranges[taken].offset, ranges[taken].length)) {
            ++taken;
        }
    } catch (...) {
        // The range that threw was not counted in taken, so just the ones before it are given
        // back.
        releaseFirst(fd, ranges, taken);
        throw;
    }
    if (taken == ranges.size()) return true;
    releaseFirst(fd, ranges, taken);
    return false;
}

}  // namespace

std::optional<LockScheme> lockSchemeNamed(std::string_view name) {
    // Tested apart because kSchemes has no row for it.
    if (sameIgnoringCase(name, "all")) return LockScheme::All;
    for (const SchemePlaces& places : kSchemes) {
        if (sameIgnoringCase(name, places.name)) return places.scheme;
    }
    return std::nullopt;
}

std::vector<ByteRange> recordLockRanges(LockScheme scheme, const TableLayout& layout,
                                        std::uint32_t recNo) {
    std::vector<ByteRange> ranges;
    for (const SchemePlaces& places : kSchemes) {
        if (inForce(scheme, places)) ranges.push_back({places.recordByte(layout, recNo), 1});
    }
    return ranges;
}

std::vector<ByteRange> headerLockRanges(LockScheme scheme) {
    return recordLockRanges(scheme, TableLayout{}, 0);
}

std::vector<ByteRange> fileLockRanges(LockScheme scheme) {
    std::vector<ByteRange> ranges;
    for (const SchemePlaces& places : kSchemes) {
        if (inForce(scheme, places)) ranges.push_back(places.wholeFile);
    }
    return ranges;
}

std::uint64_t lockOffsetOf(std::uint32_t recNo) { return visualFoxProByte({}, recNo); }

// Stops at the first range found locked. The answer may be out of date as soon as it is returned,
// so it cannot replace taking the lock.
bool lockedElsewhere(FileHandle fd, const std::vector<ByteRange>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [fd](const ByteRange& range) {
        return bytesLockedElsewhere(fd, range.offset, range.length);
    });
}

RangeLock::RangeLock(FileHandle fd, std::vector<ByteRange> ranges, const std::string& what,
                     std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        try {
            if (tryLockAll(fd, ranges)) break;
        } catch (const LockedError&) {
            throw;
        } catch (const StoreError& refused) {
            // The system's refusal names no file: the text says which row or header it was.
            throw StoreError(what + " não pôde ser travado: " + refused.what());
        }
        // Tested after an attempt, so a patience of 0 still gets one try. The pauses between tries
        // run 5, 10, 20, 40, then 50 ms.
        if (Clock::now() >= deadline) {
            throw LockedError(what + " está travado por outro usuário ou programa");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // Stored only once the whole set is held; when the constructor throws, tryLockAll has already
    // given back what it took.
    fd_ = fd;
    ranges_ = std::move(ranges);
}

RangeLock::RangeLock(FileHandle fd, std::uint64_t offset, const std::string& what,
                     std::chrono::milliseconds patience)
    : RangeLock(fd, std::vector<ByteRange>{{offset, 1}}, what, patience) {}

RangeLock::~RangeLock() { release(); }

// The source is left with handle -1, so its destructor unlocks nothing and the bytes are released
// once.
RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), ranges_(std::move(other.ranges_)) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
    if (this != &other) {
        // The old ranges must be unlocked before they are overwritten, or nothing would remember
        // them.
        release();
        fd_ = std::exchange(other.fd_, -1);
        ranges_ = std::move(other.ranges_);
    }
    return *this;
}

void RangeLock::release() noexcept {
    if (fd_ < 0) return;
    releaseFirst(fd_, ranges_, ranges_.size());
    fd_ = -1;
    ranges_.clear();
}

}  // namespace store
