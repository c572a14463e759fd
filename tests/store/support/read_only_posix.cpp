// The file loses its write bits. Run as root, this thread also gives up the power to
// override file permissions (CAP_DAC_OVERRIDE, per thread), so that the open for writing is
// refused as it is for a user; it is taken back afterwards.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/read_only.h"

namespace store_test {

namespace {

bool setOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    const bool had = (data[0].effective & bit) != 0;
    if (on) {
        data[0].effective |= bit & data[0].permitted;
    } else {
        data[0].effective &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0 && had;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    overrideDropped_ = setOverride(false);
}

bool ReadOnlyFile::refusesWriting() const {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (overrideDropped_) setOverride(true);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
}

}  // namespace store_test
