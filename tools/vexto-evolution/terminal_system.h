// The terminal behind standard error, as the system tells: one file per system
// (terminal_posix.cpp, terminal_windows.cpp).
#pragma once

namespace cli {

// Its width in columns; 0 when standard error is not a terminal or cannot tell.
int errorTerminalWidth();
// The same for standard output: where --tabela's tables go.
int outputTerminalWidth();
// True when standard error is a terminal (not a file or a pipe).
bool errorIsTerminal();

}  // namespace cli
