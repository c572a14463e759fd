// How a written slot of the journal is made durable before the next step starts: one file
// per system, journal_file_posix.cpp with fdatasync and journal_file_windows.cpp with
// FlushFileBuffers. Like the journal's writes and locks (store::SystemFile), the flush is a
// file call a test build can fail (store/file_faults.h).
#pragma once

#include "store/system_file.h"

namespace app {

// True when everything written through `file` is on the disk (or the system says so).
bool flushToDisk(store::FileHandle file) noexcept;

}  // namespace app
