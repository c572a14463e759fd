// The program's command line exactly as the operating system numbers it, taken
// before QApplication removes the options it recognises for itself. One file per
// system: command_line_posix.cpp (argv as the locale encodes it),
// command_line_windows.cpp (the UTF-16 command line, so any name survives).
#pragma once

#include <QStringList>

namespace app {

QStringList commandLine(int argc, char** argv);

}  // namespace app
