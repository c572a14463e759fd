#include <unistd.h>

#include <cerrno>

#include "journal_file.h"
#include "store/file_faults.h"

namespace app {

bool flushToDisk(store::FileHandle file) noexcept {
    if (store::fileCallFails(store::FileCall::Flush, file)) return false;
    // The data and the size, not the time stamps: that is what a restart reads back.
    while (::fdatasync(static_cast<int>(file)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace app
