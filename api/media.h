// Files for media sends: reading a file whole, and the names taken from a path.
// The media type and MIME type tables themselves are declared in client.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace evolution {

// The whole file, or nothing when no file exists at `path` (symbolic links
// followed). A file that exists but cannot be read throws FileError.
std::optional<std::string> readFileIfExists(const std::string& path);

// The text after the last "/" (the whole text when there is none).
std::string_view lastPathComponent(std::string_view path);

// The extension of the last path component, lower-cased, from its last "."
// on (dot included); empty when that component has no dot.
std::string lowerExtension(std::string_view path);

}  // namespace evolution
