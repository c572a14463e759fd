// Reading a document whole, as Windows opens files: the path is UTF-8 in our
// code and UTF-16 at the system; another program may hold the file open.
#include <windows.h>

#include <filesystem>

#include "errors.h"
#include "media.h"
#include "store/file_faults.h"
#include "store/path_text.h"
#include "store/windows_text.h"

namespace evolution {

namespace {

[[noreturn]] void fileFailure(const std::string& path, DWORD error) {
    throw FileError("Não foi possível ler o arquivo \"" + path +
                    "\": " + store::windows::errorText(error));
}

}  // namespace

std::optional<std::string> readFileIfExists(const std::string& path) {
    const std::wstring wide = store::windows::wideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        fileFailure(path, error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fileFailure(path, ERROR_DIRECTORY);
    const std::filesystem::path named = store::pathFromUtf8(path);
    if (store::fileCallFails(store::FileCall::Open, named))
        fileFailure(path, ERROR_NETNAME_DELETED);
    const store::windows::OwnedHandle file(::CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fileFailure(path, ::GetLastError());
    if (store::fileCallFails(store::FileCall::Read, named))
        fileFailure(path, ERROR_NETNAME_DELETED);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) fileFailure(path, ::GetLastError());
    // Exactly the size found at opening: the buffer is never regrown, which
    // would briefly hold a large file twice.
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr)) {
            fileFailure(path, ::GetLastError());
        }
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace evolution
