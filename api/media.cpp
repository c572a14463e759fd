/*
 * Turns a file path into the labels and content that a media send needs. Both lookups cut the path
 * down to its last component, take the lower-cased extension from that and walk a constant table
 * from the top, returning a fallback when no row fits. Base64 text is either encoded here from a
 * whole file or, when the caller already has some, filtered down to its alphabet. No state is kept
 * between calls.
 */
#include "media.h"

#include <filesystem>

#include "base64.h"
#include "client.h"
#include "errors.h"

namespace evolution {

namespace {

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

// The view points into the caller's text and must not outlive it. A path ending in its separator
// gives an empty view: "/tmp/" has its last slash at 4, and substr(5) of five characters is empty,
// not an error.
std::string_view lastPathComponent(std::string_view path) {
    // Windows takes either slash; elsewhere a backslash is part of a name.
    constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';
    const std::size_t slash = path.find_last_of(kBackslashSeparates ? "/\\" : "/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last component is searched, so a dot in a folder name does not count: "/a.b/file" gives
// an empty text. "x.tar.GZ" gives ".gz", and ".profile" counts as extension from its first
// character.
std::string lowerExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot));
    // Only ASCII letters change, whatever the locale; the bytes of a UTF-8 character pass through
    // untouched.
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

// Drops whatever is outside the standard alphabet and its padding sign, such as the line breaks of
// wrapped text: "QUJD\r\nRA==" becomes "QUJDRA==".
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

// A missing file gives an empty text, while the FileError of a file that cannot be read passes
// through to the caller.
std::string TApiVaVovazo::FileToBase64(const std::string& FileName) {
    const std::optional<std::string> bytes = readFileIfExists(FileName);
    return bytes ? base64Encode(*bytes) : std::string();
}

}  // namespace evolution
