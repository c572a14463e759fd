/*
 * Makes a path absolute, then normalises its text; if the first step fails, the given path is
 * normalised instead.
 */
#include "store/path_text.h"

namespace store {

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace store
