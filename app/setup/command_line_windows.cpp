#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "command_line.h"
#include "store/windows_text.h"

namespace app {

// Split as the C runtime splits it, so argument N is the same one either way.
std::vector<std::string> commandLine(int, char**) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!words) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(store::windows::utf8FromWide(words[i]));
    ::LocalFree(words);
    return arguments;
}

}  // namespace app
