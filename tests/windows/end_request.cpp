// Tells a running Windows program that the session is ending, for the shutdown tests under
// Wine (built for Windows only):
//   end-request session-end C:\FULL\PATH\PROGRAM.exe
// posts WM_QUERYENDSESSION, then WM_ENDSESSION (log off), to each thread of the programs run
// from that file, and of no other (tests running beside it have copies of their own). Ends
// with status 0 once posted, 2 when no such program runs or nothing took the messages.
//   end-request close|minimize C:\FULL\PATH\PROGRAM.exe
// posts WM_CLOSE (a person closing the window), or the system menu's minimise, to the
// programs' visible top-level windows instead.
// (Ctrl+C and a console's close need the program's console, which it has none of under Wine.)
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring imageOf(DWORD process) {
    const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return {};
    wchar_t path[MAX_PATH * 4];
    DWORD length = sizeof(path) / sizeof(path[0]);
    const bool read = ::QueryFullProcessImageNameW(handle, 0, path, &length) != 0;
    ::CloseHandle(handle);
    return read ? std::wstring(path, length) : std::wstring();
}

std::vector<DWORD> processesRunning(const std::wstring& image) {
    std::vector<DWORD> found;
    const std::wstring name = image.substr(image.find_last_of(L"\\/") + 1);
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0 &&
            _wcsicmp(imageOf(entry.th32ProcessID).c_str(), image.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

std::vector<DWORD> threadsOf(DWORD process) {
    std::vector<DWORD> found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) found.push_back(entry.th32ThreadID);
    }
    ::CloseHandle(snapshot);
    return found;
}

// The messages reach the program's event loop as the session's end reaches a program whose
// windows are not the system's own (a tray program); threads without a message queue
// refuse them.
bool endSession(DWORD process) {
    bool posted = false;
    for (const DWORD thread : threadsOf(process)) {
        if (::PostThreadMessageW(thread, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) {
            posted = ::PostThreadMessageW(thread, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF) || posted;
        }
    }
    return posted;
}

struct WindowMessage {
    DWORD process;
    UINT message;
    WPARAM wParam;
    bool posted = false;
};

BOOL CALLBACK postToWindow(HWND window, LPARAM context) {
    auto* message = reinterpret_cast<WindowMessage*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == message->process && ::IsWindowVisible(window) &&
        ::GetWindow(window, GW_OWNER) == nullptr) {
        message->posted =
            ::PostMessageW(window, message->message, message->wParam, 0) || message->posted;
    }
    return TRUE;
}

bool postToWindows(DWORD process, UINT message, WPARAM wParam) {
    WindowMessage context{process, message, wParam};
    ::EnumWindows(postToWindow, reinterpret_cast<LPARAM>(&context));
    return context.posted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc == 3 ? argv[1] : L"";
    if (verb != L"session-end" && verb != L"close" && verb != L"minimize") {
        std::fprintf(stderr,
                     "usage: end-request session-end|close|minimize C:\\FULL\\PATH\\PROGRAM.exe\n");
        return 2;
    }
    const std::vector<DWORD> processes = processesRunning(argv[2]);
    if (processes.empty()) {
        std::fprintf(stderr, "end-request: no such program running\n");
        return 2;
    }
    bool asked = true;
    for (const DWORD process : processes) {
        if (verb == L"close") {
            asked = postToWindows(process, WM_CLOSE, 0) && asked;
        } else if (verb == L"minimize") {
            asked = postToWindows(process, WM_SYSCOMMAND, SC_MINIMIZE) && asked;
        } else {
            asked = endSession(process) && asked;
        }
    }
    if (!asked)
        std::fprintf(stderr, "end-request: no thread of it took the messages (%lu)\n",
                     ::GetLastError());
    return asked ? 0 : 2;
}
