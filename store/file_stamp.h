// What the file system says about a file without reading its records: which file it is,
// how long, when last written. Comparing two stamps is how a caller notices, at the cost
// of a stat, that another program changed a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace store {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // a file replaced by another of the same name differs here
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`; nothing when there is no file or it cannot be looked at.
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// The stamp and the first bytes of the file, taken through one open of it; nothing when the
// file cannot be opened or holds fewer than `head.size()` bytes.
std::optional<FileStamp> stampAndHead(const std::filesystem::path& path,
                                      std::span<std::uint8_t> head);

}  // namespace store
