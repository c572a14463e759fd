/*
 * Answers for standard error through ioctl and isatty; a failed width query gives 0.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal_system.h"

namespace cli {

int errorTerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

bool errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace cli
