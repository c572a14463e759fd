// Splits the words of the command line into options and positional arguments.
// Options are "--name value", "--name=value" or a bare "--name" flag, anywhere
// before a "--"; everything else (a lone "-" and negative numbers included) is
// positional. The first positional word names the command.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A wrong command line: reported with exit code 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionDef {
    std::string_view name;   // without the leading "--"
    std::string_view value;  // name of the value in the help; empty for a flag
    std::string_view help;
    bool repeatable = false;
};

using OptionValues = std::map<std::string, std::vector<std::string>, std::less<>>;

struct ParsedLine {
    OptionValues global;
    std::string command;
    std::vector<std::string> positional;
    OptionValues options;  // the command's own
    bool help = false;
};

// The options a command accepts; nullptr when there is no such command.
using CommandOptionsLookup = std::function<const std::vector<OptionDef>*(std::string_view command)>;

ParsedLine parseCommandLine(const std::vector<std::string>& words,
                            std::span<const OptionDef> globalOptions,
                            const CommandOptionsLookup& commandOptions);

// The single value of an option, or `fallback` when it was not given.
std::string optionValue(const OptionValues& values, std::string_view name,
                        const std::string& fallback = {});
bool hasOption(const OptionValues& values, std::string_view name);

}  // namespace cli
