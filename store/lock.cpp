#include "store/lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "store/table.h"

namespace store {

namespace {

constexpr std::uint64_t kLockBase = 0x7FFFFFFE;

bool trySetLock(int fd, std::uint64_t offset, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    request.l_pid = 0;  // required by open file description locks
    if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    throw StoreError(std::string("cannot lock: ") + std::strerror(errno));
}

}  // namespace

std::uint64_t lockOffsetOf(std::uint32_t recNo) { return kLockBase - recNo; }

RangeLock::RangeLock(int fd, std::uint64_t offset, const std::string& what,
                     std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    auto pause = std::chrono::milliseconds(5);
    while (!trySetLock(fd, offset, F_WRLCK)) {
        if (Clock::now() >= deadline) {
            throw LockedError(what + " is locked by another user or program");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    fd_ = fd;
    offset_ = offset;
}

RangeLock::~RangeLock() { release(); }

RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        offset_ = other.offset_;
    }
    return *this;
}

void RangeLock::release() noexcept {
    if (fd_ < 0) return;
    struct flock request {};
    request.l_type = F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset_);
    request.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &request);
    fd_ = -1;
}

}  // namespace store
