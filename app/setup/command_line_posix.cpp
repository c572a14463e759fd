#include "command_line.h"

namespace app {

std::vector<std::string> commandLine(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace app
