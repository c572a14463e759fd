// The journal's file calls: the system's part (making a written slot durable before the
// next step starts; one file per system: journal_file_posix.cpp with fdatasync and
// journal_file_windows.cpp with FlushFileBuffers), and the counted calls the journal makes
// through it, so that a test run can make any one of them fail as a full disk, a lost
// network share or a refused lock would.
#pragma once

#include <cstdint>
#include <span>

#include "store/system_file.h"

namespace app {

// True when everything written through `file` is on the disk (or the system says so).
bool flushToDisk(store::FileHandle file) noexcept;

// The journal's every write, flush and lock goes through these. With
// VEXTO_TEST_JOURNAL_FAULT=N in the environment the N-th of them, counted from the start of
// the run, fails: a write or a lock throws StoreError, a flush returns false; with N+ that
// one and every later one fails (a disk that stays full). Unset, each call costs one
// comparison more than the call it makes.
void writeJournal(const store::SystemFile& file, std::uint64_t offset,
                  std::span<const std::uint8_t> bytes);
bool flushJournal(store::FileHandle file) noexcept;
bool tryLockJournal(store::FileHandle file, std::uint64_t offset, std::uint64_t length);
bool journalLockedElsewhere(store::FileHandle file, std::uint64_t offset, std::uint64_t length);

// Whether this run fails one call, and whether it has failed it already.
bool journalFaultPlanned() noexcept;
bool journalFaultInjected() noexcept;

}  // namespace app
