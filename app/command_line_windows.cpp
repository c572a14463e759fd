#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "command_line.h"

namespace app {

// argv would hold the arguments in the system's 8-bit code page, where a name
// outside it is lost; the UTF-16 command line, split as the C runtime splits it, keeps it.
QStringList commandLine(int, char**) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (!words) return arguments;
    for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(words[i]);
    ::LocalFree(words);
    return arguments;
}

}  // namespace app
