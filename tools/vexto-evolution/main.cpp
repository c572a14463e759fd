// vexto-evolution: every operation of the Evolution API client from a terminal
// or a script. See README.md beside this file.
#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/log/standard_streams.h"
#include "app/setup/command_line.h"
#include "client.h"
#include "program.h"

int main(int argc, char** argv) {
    std::vector<std::string> words = app::commandLine(argc, argv);
    if (!words.empty()) words.erase(words.begin());  // the program's own name
    // The component hands worker events over through this thread's event queue.
    QCoreApplication application(argc, argv);
    // A Windows console shows the tables' accents only when given UTF-16.
    app::StandardStreamsThroughConsole console;
    const int code = cli::runProgram(words, std::cout, std::cerr);
    // A worker still inside the network library (its event came too late)
    // must not see the process being torn down around it.
    if (!evolution::waitForWorkers(std::chrono::seconds(1))) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(code);
    }
    return code;
}
