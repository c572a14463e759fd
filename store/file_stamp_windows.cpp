/*
 * Builds file stamps from an open Windows handle, for stampOf with access to attributes only and
 * for stampAndHead with read access. Both go through stampFrom, which refuses directories, and
 * failures come back as an empty result.
 */
#include <windows.h>

#include "store/file_stamp.h"
#include "store/windows_text.h"

namespace store {

namespace {

// All three share modes are given so that this short look does not stop other programs from
// opening, writing, renaming or deleting the file.
HANDLE openToLook(const std::filesystem::path& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<FileStamp> stampFrom(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns steps from 1601-01-01.
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::int64_t ticks = (std::int64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                               info.ftLastWriteTime.dwLowDateTime;
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // One tick past the 1970 offset gives 100 ns; earlier times come out negative.
    stamp.modifiedNs = (ticks - kFrom1601To1970) * 100;
    return stamp;
}

}  // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    const windows::OwnedHandle file(openToLook(path, FILE_READ_ATTRIBUTES));
    if (!file.valid()) return std::nullopt;
    return stampFrom(file.get());
}

std::optional<FileStamp> stampAndHead(const std::filesystem::path& path,
                                      std::span<std::uint8_t> head) {
    const windows::OwnedHandle file(openToLook(path, GENERIC_READ));
    if (!file.valid()) return std::nullopt;
    // Taken before the bytes are read, so a change made during the read can still show up against
    // a later stamp.
    auto stamp = stampFrom(file.get());
    if (!stamp) return std::nullopt;
    std::size_t done = 0;
    while (done < head.size()) {
        // OVERLAPPED carries the read position here; the handle was opened without the overlapped
        // flag, so ReadFile still waits for the data.
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(done);
        DWORD got = 0;
        if (!::ReadFile(file.get(), head.data() + done, static_cast<DWORD>(head.size() - done),
                        &got, &place) ||
            got == 0) {
            return std::nullopt;
        }
        done += got;
    }
    return stamp;
}

}  // namespace store
