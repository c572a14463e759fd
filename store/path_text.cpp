/*
 * Converts between UTF-8 text and paths through char8_t strings, which std::filesystem reads as
 * UTF-8 on every system.
 */
#include "store/path_text.h"

namespace store {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string shownPath(const std::filesystem::path& path) {
    std::filesystem::path shown = absolutePath(path);
    // A folder given as "empresa/." reads "empresa", not "empresa/".
    if (!shown.has_filename() && shown.has_relative_path()) shown = shown.parent_path();
    // make_preferred changes `shown` in place: "/" becomes "\" on Windows, and nothing changes on
    // Linux.
    return utf8Of(shown.make_preferred());
}

}  // namespace store
