#include <unistd.h>

#include <cerrno>

#include "journal_file.h"

namespace app {

bool flushToDisk(store::FileHandle file) noexcept {
    // The data and the size, not the time stamps: that is what a restart reads back.
    while (::fdatasync(static_cast<int>(file)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace app
