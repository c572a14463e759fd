/*
 * Makes a uniquely named folder with mkdtemp and deletes it, contents included, when the object is
 * destroyed.
 */
#include "scratch_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace bench {

ScratchFolder::ScratchFolder(const std::string& prefix, const std::filesystem::path& parent) {
    std::string pattern = (std::filesystem::absolute(parent) / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent.string());
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
