// A folder of its own for one benchmark run, removed on every way out.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

class ScratchFolder {
public:
    // A new folder named `prefix` plus six random characters inside `parent`.
    explicit ScratchFolder(const std::string& prefix, const std::filesystem::path& parent =
                                                          std::filesystem::temp_directory_path());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace bench
