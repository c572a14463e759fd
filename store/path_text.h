// Paths and UTF-8, the same on every system: our texts are UTF-8, and a path made
// from one (or shown in one) must not pass through the system's 8-bit code page,
// which on Windows cannot hold every name ("Fatura Março.pdf" under another page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace store {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);
// A path as a person knows it, for the texts they read: whole (absolutePath), with the
// system's own separators (backslashes on Windows), in UTF-8.
std::string shownPath(const std::filesystem::path& path);

// `path` made absolute from the current folder, "." and ".." taken out by name (no link
// followed). A Windows share (\\servidor\pasta\...) stays a share: mingw-w64's standard
// library reads its name as a folder of the current drive (Z:\servidor\pasta\...).
std::filesystem::path absolutePath(const std::filesystem::path& path);

}  // namespace store
