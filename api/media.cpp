#include "media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base64.h"
#include "client.h"
#include "errors.h"

namespace evolution {

namespace {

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

[[noreturn]] void fileFailure(const std::string& path, int error) {
    throw FileError("Não foi possível ler o arquivo \"" + path + "\": " + std::strerror(error));
}

struct MediaTypeRow {
    const char* mediaType;
    std::initializer_list<std::string_view> extensions;
};

// First matching row wins; whatever matches none is a document.
const MediaTypeRow kMediaTypes[] = {
    {"document", {".pdf", ".doc", ".docx", ".txt", ".xls", ".xlsx"}},
    {"image", {".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"}},
    {"audio", {".mp3", ".wav", ".ogg"}},
};
constexpr const char* kOtherMediaType = "document";

struct MimeTypeRow {
    std::string_view extension;
    std::string_view mimeType;
};

const MimeTypeRow kMimeTypes[] = {
    {".html", "text/html"},
    {".htm", "text/html"},
    {".txt", "text/plain"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".rar", "application/x-rar-compressed"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
    {".json", "application/json"},
};
constexpr const char* kOtherMimeType = "application/octet-stream";

}  // namespace

std::optional<std::string> readFileIfExists(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::nullopt;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) fileFailure(path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) fileFailure(path, errno);
    if (S_ISDIR(info.st_mode)) fileFailure(path, EISDIR);
    // Exactly the size found at opening: the buffer is never regrown, which
    // would briefly hold a large file twice.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fileFailure(path, errno);
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::string_view lastPathComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lowerExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string ObterTipoMidia(const std::string& path) {
    const std::string extension = lowerExtension(path);
    for (const MediaTypeRow& row : kMediaTypes) {
        for (const std::string_view listed : row.extensions) {
            if (listed == extension) return row.mediaType;
        }
    }
    return kOtherMediaType;
}

std::string ObterMimeType(const std::string& fileName) {
    // An extension always starts with its dot; a name without one looks up ".".
    const std::string found = lowerExtension(fileName);
    const std::string extension = found.empty() ? std::string(".") : found;
    for (const MimeTypeRow& row : kMimeTypes) {
        if (row.extension == extension) return std::string(row.mimeType);
    }
    return kOtherMimeType;
}

std::string LimparBase64(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (keep) clean += c;
    }
    return clean;
}

std::string TApiVaVovazo::FileToBase64(const std::string& FileName) {
    const std::optional<std::string> bytes = readFileIfExists(FileName);
    return bytes ? base64Encode(*bytes) : std::string();
}

}  // namespace evolution
