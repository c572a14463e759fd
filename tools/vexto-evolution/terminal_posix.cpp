#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal_system.h"

namespace cli {

namespace {

int widthOf(int descriptor) {
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

}  // namespace

int errorTerminalWidth() { return widthOf(STDERR_FILENO); }

int outputTerminalWidth() { return widthOf(STDOUT_FILENO); }

bool errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace cli
