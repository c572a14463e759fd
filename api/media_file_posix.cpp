// Reading a document whole, as Linux opens files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "errors.h"
#include "media.h"
#include "store/file_faults.h"
#include "store/path_text.h"

namespace evolution {

namespace {

// Owns one descriptor and closes it on every way out, the throws of fileFailure included. Copying
// is deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The error code arrives by value, so building the text here cannot disturb the errno the caller
// saw.
[[noreturn]] void fileFailure(const std::string& path, int error) {
    throw FileError("Não foi possível ler o arquivo \"" + path + "\": " + std::strerror(error));
}

}  // namespace

std::optional<std::string> readFileIfExists(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::nullopt;
    const std::filesystem::path named = store::pathFromUtf8(path);
    if (store::fileCallFails(store::FileCall::Open, named)) fileFailure(path, EIO);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) fileFailure(path, errno);
    if (store::fileCallFails(store::FileCall::Read, named)) fileFailure(path, EIO);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) fileFailure(path, errno);
    // Linux lets a directory be opened read-only, so it is refused here, before its st_size sizes
    // the buffer.
    if (S_ISDIR(info.st_mode)) fileFailure(path, EISDIR);
    // Exactly the size found at opening: the buffer is never regrown, which
    // would briefly hold a large file twice.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    // One read may return less than asked: 10 bytes can arrive as 6, then 4 at offset 6.
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        // A signal came before any byte was read; `filled` is unchanged, so the same request is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fileFailure(path, errno);
        // The file shrank after fstat; without this exit the loop would never end.
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // Drops the unfilled zero bytes after an early end.
    bytes.resize(filled);
    return bytes;
}

}  // namespace evolution
