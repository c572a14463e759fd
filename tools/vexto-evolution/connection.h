// Where the component's settings come from, lowest priority first: the
// program's settings file (--ini), the environment (keys only, so they need not
// show in the process list), then the options of the command line.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "client.h"
#include "command_line.h"

namespace cli {

inline constexpr const char* kGlobalKeyVariable = "EVOLUTION_GLOBAL_KEY";
inline constexpr const char* kInstanceKeyVariable = "EVOLUTION_INSTANCE_KEY";

// The options that may stand anywhere on the line, before or after the command.
std::span<const OptionDef> globalOptions();

struct RunSettings {
    // Ask the server for its version (and so the dialect) before the command.
    bool autoDialect = false;
    // Print instance keys that answers carry instead of hiding them.
    bool showKeys = false;
    // How long a worker operation may take to deliver its event.
    std::chrono::milliseconds eventWait{0};
    // The keys handed to the component, never to appear in any output.
    std::vector<std::string> secrets;
};

// "V1", "V2" or "Unknown", as the component names its dialects.
const char* dialectName(evolution::TVersionOption version);

// Configures `client` from the settings file, the environment and `options`;
// a file that cannot be read or a value out of place is a UsageError.
RunSettings configureClient(evolution::TApiVaVovazo& client, const OptionValues& options);

}  // namespace cli
