// The evolution-sim command line, turned into the simulator's options.
#pragma once

#include <string>
#include <vector>

#include "evolution_sim/simulator.h"

namespace evolution_sim {

struct CommandLine {
    Options options;
    int port = 0;
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
CommandLine parse_command_line(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace evolution_sim
