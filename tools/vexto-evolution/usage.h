// The help texts, made from the tables of options and commands.
#pragma once

#include <string>

#include "commands.h"

namespace cli {

std::string generalHelp();
std::string commandHelp(const Command& command);

}  // namespace cli
