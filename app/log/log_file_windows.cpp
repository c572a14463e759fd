#include <windows.h>

#include "app/texts/log_texts.h"
#include "log_file_os.h"
#include "store/windows_text.h"

namespace app::logos {

namespace {

using store::windows::wideFromUtf8;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Other processes may read, append to, rename and remove the file while it is
// open here (rotation renames it under the feet of every writer).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path, std::string& error) {
    close();
    // Append access only: the system moves to the end and writes as one step, so
    // lines of two processes follow each other and never mix.
    const HANDLE file =
        ::CreateFileW(wideFromUtf8(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = store::windows::lastErrorText();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

void AppendFile::close() {
    if (handle_ != -1) ::CloseHandle(handleOf(handle_));
    handle_ = -1;
}

bool AppendFile::append(std::string_view bytes, std::string& error) {
    DWORD written = 0;
    if (!::WriteFile(handleOf(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr)) {
        error = store::windows::lastErrorText();
        return false;
    }
    if (written == bytes.size()) return true;
    error = texto::kGravacaoIncompleta;
    return false;
}

long long AppendFile::size() const {
    LARGE_INTEGER size{};
    if (handle_ == -1 || !::GetFileSizeEx(handleOf(handle_), &size)) return -1;
    return size.QuadPart;
}

bool AppendFile::isAt(const std::string& path) const {
    if (handle_ == -1) return false;
    const store::windows::OwnedHandle there(
        ::CreateFileW(wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!there.valid()) return false;
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    const bool known = ::GetFileInformationByHandle(handleOf(handle_), &mine) &&
                       ::GetFileInformationByHandle(there.get(), &theirs);
    return known && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == theirs.nFileIndexHigh &&
           mine.nFileIndexLow == theirs.nFileIndexLow;
}

RotationLock::RotationLock(const std::string& lockPath) {
    const HANDLE file =
        ::CreateFileW(wideFromUtf8(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // rotate unguarded rather than not at all
    OVERLAPPED place{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) {
        ::CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

RotationLock::~RotationLock() {
    if (handle_ == -1) return;
    // Let go before closing: a lock left to the close can linger for other processes.
    OVERLAPPED place{};
    ::UnlockFileEx(handleOf(handle_), 0, 1, 0, &place);
    ::CloseHandle(handleOf(handle_));
}

bool renameFile(const std::string& from, const std::string& to) {
    return ::MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const std::string& path) { ::DeleteFileW(wideFromUtf8(path).c_str()); }

}  // namespace app::logos
