// The commands, one per public operation of the component, as data: name,
// arguments, help text and the function that runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "session.h"

namespace cli {

struct Invocation {
    std::vector<std::string> args;
    OptionValues options;
};

using Runner = void (*)(Session&, const Invocation&);

struct Command {
    std::string_view name;
    // Positional arguments as the help shows them; optional ones in brackets.
    std::string_view arguments;
    std::string_view help;
    std::vector<OptionDef> options;
    Runner run;
    // Works without the server (no --dialect auto question first).
    bool offline = false;
    // Takes the server's global key (GlobalAPI), not the instance's.
    bool globalKey = false;
};

const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

// How many positional arguments the command takes, at least and at most.
std::size_t leastArguments(const Command& command);
std::size_t mostArguments(const Command& command);

}  // namespace cli
