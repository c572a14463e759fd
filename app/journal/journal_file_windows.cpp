/*
 * Flushes through FlushFileBuffers; an injected fault and a refused system call both return false.
 */
#include <windows.h>

#include "journal_file.h"
#include "store/file_faults.h"

namespace app {

bool flushToDisk(store::FileHandle file) noexcept {
    if (store::fileCallFails(store::FileCall::Flush, file)) return false;
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(file)) != 0;
}

}  // namespace app
