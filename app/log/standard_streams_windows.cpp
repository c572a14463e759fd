#include <windows.h>

#include <algorithm>

#include "standard_streams.h"
#include "store/windows_text.h"

namespace app {
namespace {

HANDLE handleOf(StandardStream stream) {
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console takes at most this many UTF-16 units in one call on older systems.
constexpr std::size_t kConsoleUnits = 8192;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool writeConsole(HANDLE console, std::wstring_view wide) {
    while (!wide.empty()) {
        std::size_t count = std::min(wide.size(), kConsoleUnits);
        // A pair of surrogates stays in one call, or the console shows two halves.
        if (count < wide.size() && isHighSurrogate(wide[count - 1])) --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data(), static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return false;
        }
        wide.remove_prefix(written);
    }
    return true;
}

bool writeBytes(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!::WriteFile(file, bytes.data(), count, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

// A console answers GetConsoleMode; a file or a pipe does not.
StreamEnd streamEnd(StandardStream stream) {
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return StreamEnd::None;
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) ? StreamEnd::Console : StreamEnd::Bytes;
}

bool isConsole(StandardStream stream) { return streamEnd(stream) == StreamEnd::Console; }

bool writeStandard(StandardStream stream, std::string_view utf8) {
    const HANDLE handle = handleOf(stream);
    switch (streamEnd(stream)) {
        case StreamEnd::Console:
            return writeConsole(handle, store::windows::wideFromUtf8(utf8));
        case StreamEnd::Bytes:
            return writeBytes(handle, utf8);
        case StreamEnd::None:
            break;
    }
    return false;
}

}  // namespace app
