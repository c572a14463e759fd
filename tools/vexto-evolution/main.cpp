// vexto-evolution: every operation of the Evolution API client from a terminal
// or a script. See README.md beside this file.
#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "client.h"
#include "program.h"

namespace {

std::size_t threadsNow() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// A worker counts itself out just before its thread ends, and the thread's
// last steps (the TLS library's per-thread cleanup) still follow; the process
// must not end under them. True when every worker thread is gone in time.
bool workersGone(std::size_t threadsBefore, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!evolution::waitForWorkers(limit)) return false;
    while (threadsNow() > threadsBefore) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The component hands worker events over through this thread's event queue.
    QCoreApplication application(argc, argv);
    const std::size_t threadsBefore = threadsNow();
    const int code = cli::runProgram(words, std::cout, std::cerr);
    // A worker still inside the network library (its event came too late)
    // must not see the process being torn down around it.
    if (!workersGone(threadsBefore, std::chrono::seconds(1))) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(code);
    }
    return code;
}
