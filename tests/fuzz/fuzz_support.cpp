/*
 * Provides one temporary folder for the whole fuzzing process, made at the first request and
 * removed with its contents at normal exit; a run that aborts leaves it behind.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace fuzz {
namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vexto-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so pattern holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

}  // namespace fuzz
