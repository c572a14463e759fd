#include <windows.h>

#include "journal_file.h"

namespace app {

bool flushToDisk(store::FileHandle file) noexcept {
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(file)) != 0;
}

}  // namespace app
