// The system's part of the dispatch journal: making a written slot durable before the
// next step starts. One file per system: journal_file_posix.cpp (fdatasync) and
// journal_file_windows.cpp (FlushFileBuffers).
#pragma once

#include "store/system_file.h"

namespace app {

// True when everything written through `file` is on the disk (or the system says so).
bool flushToDisk(store::FileHandle file) noexcept;

}  // namespace app
