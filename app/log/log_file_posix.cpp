/*
 * Does the log's file work with POSIX calls: appending, asking for the size, telling whether a
 * path still names the open file, and locking a rotation. AppendFile and RotationLock each own one
 * descriptor, with -1 for none, and close it when destroyed. Failures come back as return values
 * and texts, not as exceptions.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/texts/log_texts.h"
#include "log_file_os.h"

namespace app::logos {

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path, std::string& error) {
    close();
    // O_APPEND: the kernel moves to the end and writes as one step, so lines of
    // two processes follow each other and never mix.
    handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (handle_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void AppendFile::close() {
    if (handle_ >= 0) ::close(handle_);
    // Back to -1, so a second close, such as the destructor's, does nothing.
    handle_ = -1;
}

bool AppendFile::append(std::string_view bytes, std::string& error) {
    ssize_t written = -1;
    do {
        // EINTR means no byte was written yet, so trying again cannot double the line.
        written = ::write(handle_, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(bytes.size())) return true;
    // A short write sets no errno, hence the fixed text. The rest is not sent in a second write,
    // since another process's line could land between the two.
    error = written < 0 ? std::strerror(errno) : texto::kGravacaoIncompleta;
    return false;
}

long long AppendFile::size() const {
    struct stat info {};
    if (handle_ < 0 || ::fstat(handle_, &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

bool AppendFile::isAt(const std::string& path) const {
    struct stat mine {};
    struct stat there {};
    if (handle_ < 0 || ::fstat(handle_, &mine) != 0 || ::stat(path.c_str(), &there) != 0) {
        return false;
    }
    // Device and inode together identify a file, whatever its name; after a rotation the path
    // leads to another inode or to nothing.
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

RotationLock::RotationLock(const std::string& lockPath) {
    handle_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle_ < 0) return;  // rotate unguarded rather than not at all
    // Only an interrupted wait is repeated; after any other error the rotation goes on without the
    // lock.
    while (::flock(handle_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

RotationLock::~RotationLock() {
    if (handle_ >= 0) ::close(handle_);  // closing releases the lock
}

bool renameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) { std::remove(path.c_str()); }

}  // namespace app::logos
