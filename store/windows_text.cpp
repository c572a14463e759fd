/*
 * Converts text between UTF-8 and UTF-16, turns system error codes into UTF-8 messages through the
 * same conversion, and closes an owned file handle on destruction.
 */
#include "store/windows_text.h"

#include <windows.h>

namespace store::windows {

std::wstring wideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // With no output buffer the call only returns the length needed; the input size is passed
    // explicitly, so no terminator is needed or counted.
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

std::string errorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    // FormatMessageW allocated this buffer itself, so it goes back through LocalFree, once the
    // text has been copied out.
    if (buffer) ::LocalFree(buffer);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return "system error " + std::to_string(code);
    return utf8FromWide(text);
}

std::string lastErrorText() { return errorText(::GetLastError()); }

OwnedHandle::~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
}

bool OwnedHandle::valid() const { return handle_ != INVALID_HANDLE_VALUE; }

}  // namespace store::windows
