#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "store/file_faults.h"
#include "store/file_texts.h"
#include "store/system_file.h"
#include "store/table.h"

namespace store {

namespace {

std::string systemText(int error) { return std::strerror(error); }

// How long a new file's maker waits for a program that opened it at once to let go.
constexpr int kMostHoldTries = 100;
constexpr useconds_t kHoldTryPauseUs = 10000;

// Engines on Linux stand for an exclusive open (USE ... EXCLUSIVE) with flock(LOCK_EX) on
// the whole file; a shared hold is what keeps us out of such a table and it out of ours.
void holdShared(const SystemFile& file) {
    while (::flock(file.fd(), LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            throw LockedError(inExclusiveUse(file.path()));
        }
        throw StoreError(cannotOpenShared(file.path(), systemText(errno)));
    }
}

// Open file description locks: they conflict with the classic per-process fcntl locks
// other engines take, and, unlike those, closing another descriptor of the same file in
// this process does not silently drop them.
struct flock byteRange(short type, std::uint64_t offset, std::uint64_t length) {
    // The word struct is needed because a function is also called flock. To fcntl a length of 0
    // means "to the end of the file, however far it grows", so pass the real length.
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = static_cast<off_t>(length);
    request.l_pid = 0;  // required by open file description locks
    return request;
}

}  // namespace

bool tryLockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
    failIfPlanned(FileCall::Lock, fd);
    struct flock request = byteRange(F_WRLCK, offset, length);
    if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
    throw StoreError(cannotLock(systemText(errno)));
}

void unlockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length) noexcept {
    struct flock request = byteRange(F_UNLCK, offset, length);
    ::fcntl(fd, F_OFD_SETLK, &request);
}

bool bytesLockedElsewhere(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
    failIfPlanned(FileCall::Lock, fd);
    struct flock request = byteRange(F_WRLCK, offset, length);
    if (::fcntl(fd, F_OFD_GETLK, &request) != 0) {
        throw StoreError(cannotTestLock(systemText(errno)));
    }
    return request.l_type != F_UNLCK;
}

unsigned long currentProcessId() noexcept { return static_cast<unsigned long>(::getpid()); }

SystemFile SystemFile::openShared(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Open, path);
    SystemFile file;
    file.path_ = path;
    file.fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    file.writable_ = file.fd_ >= 0;
    if (file.fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (file.fd_ < 0) throw StoreError(cannotOpen(path, systemText(errno)));
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw StoreError(notARegularFile(path));
    }
    holdShared(file);
    noteOpened(file.fd_, path);
    return file;
}

SystemFile SystemFile::openExclusive(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Open, path);
    SystemFile file;
    file.path_ = path;
    file.fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file.fd_ < 0) throw StoreError(cannotOpen(path, systemText(errno)));
    file.writable_ = true;
    while (::flock(file.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            throw LockedError(openElsewhere(path));
        }
        throw StoreError(cannotOpenExclusive(path, systemText(errno)));
    }
    noteOpened(file.fd_, path);
    return file;
}

SystemFile SystemFile::createNew(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Create, path);
    SystemFile file;
    file.path_ = path;
    file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd_ < 0) {
        if (errno == EEXIST) throw AlreadyExistsError(alreadyExists(path));
        throw StoreError(cannotCreate(path, systemText(errno)));
    }
    file.writable_ = true;
    noteOpened(file.fd_, path);
    return file;
}

SystemFile SystemFile::createNewHeld(const std::filesystem::path& path) {
    SystemFile file = createNew(path);
    // Another program can open the name between the creation and the hold; it finds an
    // empty file, which no engine takes for a table, and lets go of it at once.
    for (int tries = 0; ::flock(file.fd_, LOCK_EX | LOCK_NB) != 0; ++tries) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || tries >= kMostHoldTries) {
            const int error = errno;
            file.reset();
            ::unlink(path.c_str());
            throw StoreError(cannotCreate(path, systemText(error)));
        }
        ::usleep(kHoldTryPauseUs);
    }
    return file;
}

namespace {

// The errors of a file system without hard links (FAT, exFAT, CIFS and other mounts).
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK;
}

}  // namespace

// A hard link never replaces its target, where rename() would; renameat2 with
// RENAME_NOREPLACE refuses an existing target too, on the file systems that know it.
bool SystemFile::moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int linked =
        fileCallFails(FileCall::Link, to) ? (errno = EPERM, -1) : ::link(from.c_str(), to.c_str());
    if (linked == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) throw AlreadyExistsError(alreadyExists(to));
    if (!noHardLinks(errno)) throw StoreError(cannotCreate(to, systemText(errno)));
    const int renamed =
        fileCallFails(FileCall::Rename, to)
            ? (errno = EINVAL, -1)
            : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) return true;
    if (errno == EEXIST) throw AlreadyExistsError(alreadyExists(to));
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
    throw StoreError(cannotCreate(to, systemText(errno)));
}

SystemFile::~SystemFile() { reset(); }

SystemFile::SystemFile(SystemFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      path_(std::move(other.path_)) {}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
    if (this != &other) {
        // Closes our descriptor before the other one replaces it. Without the self check above,
        // assigning a file to itself would close it.
        reset();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        path_ = std::move(other.path_);
    }
    return *this;
}

void SystemFile::reset() noexcept {
    if (fd_ >= 0) {
        noteClosed(fd_);
        ::close(fd_);
        fd_ = -1;
    }
}

std::uint64_t SystemFile::size() const {
    failIfPlanned(FileCall::Read, fd_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        throw StoreError(cannotReadSize(path_, systemText(errno)));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t SystemFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    failIfPlanned(FileCall::Read, fd_);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw StoreError(cannotRead(path_, systemText(errno)));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void SystemFile::readExactly(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (readAt(offset, out) != out.size()) {
        throw StoreError(endsEarly(path_));
    }
}

void SystemFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    failIfPlanned(FileCall::Write, fd_);
    if (!writable_) throw StoreError(readOnly(path_));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw StoreError(cannotWrite(path_, systemText(errno)));
        }
        done += static_cast<std::size_t>(put);
    }
}

// Offset 0 with length 0 covers the whole file. The result is ignored because a refused hint
// changes no data.
void SystemFile::adviseSequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace store
