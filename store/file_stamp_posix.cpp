/*
 * Builds file stamps from POSIX stat data, either by name alone or through one open descriptor
 * that also supplies the first bytes. Only regular files get a stamp, and failures come back as an
 * empty result, not an exception.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_stamp.h"

namespace store {

namespace {

FileStamp stampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Closes the descriptor on every way out.
struct Descriptor {
    // Negative when open failed; there is then nothing to close.
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// pread may return fewer bytes than asked, so it is repeated from the new position. A signal only
// causes another try, while 0 means the file ended too early.
bool readFully(int fd, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return stampFrom(info);
}

std::optional<FileStamp> stampAndHead(const std::filesystem::path& path,
                                      std::span<std::uint8_t> head) {
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    // fstat asks about the open descriptor, not the name, so stamp and bytes belong to the same
    // file even if the name is given to another one meanwhile.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if (!readFully(file.fd, head)) return std::nullopt;
    return stampFrom(info);
}

}  // namespace store
