// What the fuzz targets share.
#pragma once

#include <filesystem>

namespace fuzz {

// A private folder for targets that need real files, removed when the process ends.
// Under /dev/shm when there is one, so that writing a file per input stays cheap.
const std::filesystem::path& scratchFolder();

}  // namespace fuzz
