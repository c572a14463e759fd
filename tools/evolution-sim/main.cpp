// evolution-sim: the local Evolution API server for the tests and the demo.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "evolution_sim/simulator.h"

int main(int argc, char** argv) {
    using namespace evolution_sim;
    CommandLine cl;
    try {
        cl = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "evolution-sim: " << e.what() << '\n' << kUsage;
        // Status 2 stands for a bad command line, 1 for a simulator that failed.
        return 2;
    }
    if (cl.help) {
        std::cout << kUsage;
        return 0;
    }

    // Block the stop signals in every thread; main waits for them below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // New threads inherit this mask, so it must be set before the simulator starts its own; in a
    // thread without it, SIGTERM would end the process before stop() could run.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    cl.options.log = [](std::string_view line) {
        // A string_view need not end in a zero byte, so the length is passed along.
        std::fprintf(stderr, "evolution-sim: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    try {
        Simulator simulator(std::move(cl.options));
        const int port = simulator.start(cl.port);
        std::printf("LISTENING %d\n", port);
        // Into a pipe, stdout is buffered in blocks, and a waiting parent would not see the port.
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop_signals, &received);
        std::fprintf(stderr, "evolution-sim: stopping (%s)\n",
                     received == SIGINT ? "SIGINT" : "SIGTERM");
        simulator.stop();
    } catch (const std::exception& e) {
        std::cerr << "evolution-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
