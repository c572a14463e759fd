// Text at the Windows API: UTF-16 there, UTF-8 everywhere in our code; and a
// handle that closes itself. Built on Windows only; shared by the Windows side of
// every seam.
#pragma once

#include <string>
#include <string_view>

namespace store::windows {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);
// The system's own words for an error code (GetLastError()), in UTF-8.
std::string errorText(unsigned long code);
// The same for the last error of this thread.
std::string lastErrorText();

// A file handle closed on every way out; INVALID_HANDLE_VALUE stands for none.
class OwnedHandle {
public:
    explicit OwnedHandle(void* handle) : handle_(handle) {}
    ~OwnedHandle();
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    void* get() const { return handle_; }
    bool valid() const;

private:
    void* handle_;
};

}  // namespace store::windows
