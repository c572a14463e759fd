#include <windows.h>

#include "terminal_system.h"

namespace cli {

namespace {

int widthOf(DWORD stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace

int errorTerminalWidth() { return widthOf(STD_ERROR_HANDLE); }

int outputTerminalWidth() { return widthOf(STD_OUTPUT_HANDLE); }

bool errorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace cli
