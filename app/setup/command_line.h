// The program's command line exactly as the operating system numbers it, in UTF-8,
// taken before QApplication removes the options it recognises for itself. One file
// per system: command_line_posix.cpp (argv as it is: Linux passes UTF-8),
// command_line_windows.cpp (the UTF-16 command line, where argv would hold the
// system's 8-bit code page and lose any character outside it).
#pragma once

#include <string>
#include <vector>

namespace app {

std::vector<std::string> commandLine(int argc, char** argv);

}  // namespace app
