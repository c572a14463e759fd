/*
 * Carries out SystemFile and the byte-range locks with Win32 handles. The opening functions fill a
 * local SystemFile and return it, so once fd_ is set an exception closes the handle through the
 * destructor. Who may share a file is settled by the share mode given to CreateFileW, with no
 * separate lock step as on Linux. Reads, writes and locks carry their own offset in an OVERLAPPED,
 * so none depends on the handle's current position.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "store/file_faults.h"
#include "store/file_texts.h"
#include "store/system_file.h"
#include "store/table.h"
#include "store/windows_text.h"

namespace store {

namespace {

// INVALID_HANDLE_VALUE is -1 as a number, the same as kNoFile, so the casts in both directions
// keep "none" intact.
HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Win32 takes a 64-bit offset as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

DWORD low(std::uint64_t value) { return static_cast<DWORD>(value & 0xFFFFFFFFu); }
DWORD high(std::uint64_t value) { return static_cast<DWORD>(value >> 32); }

// Engines on Windows open a table for exclusive use (USE ... EXCLUSIVE) without sharing;
// we share reading and writing, so such an open and ours keep each other out.
HANDLE openWith(const std::filesystem::path& path, DWORD access) {
    // FILE_SHARE_DELETE is left out, so the file cannot be deleted or renamed while this handle is
    // open.
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new file, never one that exists, shared with others as `share` says.
HANDLE createdNew(const std::filesystem::path& path, DWORD share) {
    // CREATE_NEW tests for the name and makes the file in one step, so two programs cannot both
    // succeed.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        throw AlreadyExistsError(alreadyExists(path));
    }
    throw StoreError(cannotCreate(path, windows::errorText(error)));
}

}  // namespace

bool tryLockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
    failIfPlanned(FileCall::Lock, fd);
    OVERLAPPED place = at(offset);
    // Unlike the Linux locks, these stop other handles from reading or writing the locked bytes; a
    // lock placed past the end of the file leaves the data itself readable.
    if (::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     low(length), high(length), &place)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    // These two mean the range is held already, an ordinary answer for the caller; other errors
    // are thrown.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    throw StoreError(cannotLock(windows::errorText(error)));
}

void unlockBytes(FileHandle fd, std::uint64_t offset, std::uint64_t length) noexcept {
    // Windows releases a range only as it was locked: offset and length must match the lock call,
    // and part of a range cannot be let go.
    OVERLAPPED place = at(offset);
    ::UnlockFileEx(handleOf(fd), 0, low(length), high(length), &place);
}

// Windows cannot ask who holds a range; taking it and letting go at once tells.
bool bytesLockedElsewhere(FileHandle fd, std::uint64_t offset, std::uint64_t length) {
    failIfPlanned(FileCall::Lock, fd);
    if (!tryLockBytes(fd, offset, length)) return true;
    unlockBytes(fd, offset, length);
    return false;
}

unsigned long currentProcessId() noexcept { return ::GetCurrentProcessId(); }

SystemFile SystemFile::openShared(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Open, path);
    SystemFile file;
    file.path_ = path;
    HANDLE handle = openWith(path, GENERIC_READ | GENERIC_WRITE);
    // Set from the first attempt alone: a handle from the read-only attempt below leaves it false,
    // and writeAt then refuses.
    file.writable_ = handle != INVALID_HANDLE_VALUE;
    // Only a denied access is worth a second try. A sharing violation goes straight on to become
    // LockedError.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = openWith(path, GENERIC_READ);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        // When both attempts failed, this is the error of the second.
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) throw LockedError(inExclusiveUse(path));
        throw StoreError(cannotOpen(path, windows::errorText(error)));
    }
    // Stored before the type test, so that the throw for a pipe or a device also closes the
    // handle.
    file.fd_ = reinterpret_cast<FileHandle>(handle);
    if (::GetFileType(handle) != FILE_TYPE_DISK) throw StoreError(notARegularFile(path));
    noteOpened(file.fd_, path);
    return file;
}

SystemFile SystemFile::openExclusive(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Open, path);
    SystemFile file;
    file.path_ = path;
    // Share mode 0 fails while any other handle to the file is open for reading or writing, and
    // refuses later ones. There is no read-only attempt here: a file that denies writing gives
    // StoreError.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) throw LockedError(openElsewhere(path));
        throw StoreError(cannotOpen(path, windows::errorText(error)));
    }
    file.fd_ = reinterpret_cast<FileHandle>(handle);
    file.writable_ = true;
    noteOpened(file.fd_, path);
    return file;
}

SystemFile SystemFile::createNew(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Create, path);
    SystemFile file;
    file.path_ = path;
    // createdNew throws instead of returning an invalid handle, so no test is needed here.
    file.fd_ = reinterpret_cast<FileHandle>(createdNew(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
    file.writable_ = true;
    noteOpened(file.fd_, path);
    return file;
}

// Created without sharing: every other open is refused until this one is closed.
SystemFile SystemFile::createNewHeld(const std::filesystem::path& path) {
    failIfPlanned(FileCall::Create, path);
    SystemFile file;
    file.path_ = path;
    // Creation and hold are one call, so the waiting loop of the Linux twin has no counterpart.
    file.fd_ = reinterpret_cast<FileHandle>(createdNew(path, 0));
    file.writable_ = true;
    noteOpened(file.fd_, path);
    return file;
}

// Without MOVEFILE_REPLACE_EXISTING the move refuses a target that exists (on FAT too).
bool SystemFile::moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const bool faulted = fileCallFails(FileCall::Rename, to);
    // A planned fault skips the move, leaving `from` as it was. MOVEFILE_COPY_ALLOWED is not given
    // either, so a target on another volume is an error and not a slow copy that others could see
    // half done.
    if (!faulted && ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // The planned fault poses as a file system that cannot do the move, which leads to the false
    // return below.
    const DWORD error = faulted ? ERROR_NOT_SUPPORTED : ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        throw AlreadyExistsError(alreadyExists(to));
    }
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return false;
    throw StoreError(cannotCreate(to, windows::errorText(error)));
}

SystemFile::~SystemFile() { reset(); }

// The source is left with kNoFile, so its destructor closes nothing.
SystemFile::SystemFile(SystemFile&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)),
      writable_(other.writable_),
      path_(std::move(other.path_)) {}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
    // Without this test a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, kNoFile);
        writable_ = other.writable_;
        path_ = std::move(other.path_);
    }
    return *this;
}

void SystemFile::reset() noexcept {
    if (fd_ != kNoFile) {
        // Noted before the close, because Windows may give the same handle value to another open
        // as soon as it is free.
        noteClosed(fd_);
        ::CloseHandle(handleOf(fd_));
        fd_ = kNoFile;
    }
}

std::uint64_t SystemFile::size() const {
    failIfPlanned(FileCall::Read, fd_);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(fd_), &size)) {
        throw StoreError(cannotReadSize(path_, windows::lastErrorText()));
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t SystemFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    failIfPlanned(FileCall::Read, fd_);
    std::size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED place = at(offset + done);
        // ReadFile counts in 32 bits, so large reads go in pieces of at most 1 GiB: 2.5 GiB takes
        // pieces of 1, 1 and 0.5.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handleOf(fd_), out.data() + done, want, &got, &place)) {
            // With an OVERLAPPED, a read starting at or past the end fails with this error; it
            // ends the loop just as zero bytes would, and the caller gets a short count.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw StoreError(cannotRead(path_, windows::lastErrorText()));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

void SystemFile::readExactly(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (readAt(offset, out) != out.size()) {
        throw StoreError(endsEarly(path_));
    }
}

void SystemFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    failIfPlanned(FileCall::Write, fd_);
    if (!writable_) throw StoreError(readOnly(path_));
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED place = at(offset + done);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        // A write that reports success but stores nothing counts as a failure, since the loop
        // would otherwise never advance.
        if (!::WriteFile(handleOf(fd_), bytes.data() + done, want, &put, &place) || put == 0) {
            throw StoreError(cannotWrite(path_, windows::lastErrorText()));
        }
        done += put;
    }
}

// Windows reads ahead on its own for a file read front to back.
void SystemFile::adviseSequential() const {}

}  // namespace store
