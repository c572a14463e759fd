/*
 * Builds the help texts from the option and command tables, so a new table entry appears in them
 * without a change here. Each entry becomes a row with its words on the left and its help wrapped
 * in a fixed column on the right. The general help lists the global options, then each command
 * with its own options, then the fixed notes. The help of one command uses the same rows for that
 * command alone.
 */
#include "usage.h"

#include <span>

#include "connection.h"

namespace cli {

namespace {

// Where the help column begins, counted from 0; wrapped lines are indented by the same amount.
constexpr std::size_t kHelpColumn = 30;
constexpr std::size_t kLineWidth = 100;

// The help text in words, wrapped to the line width under its column.
void addWrapped(std::string& text, std::string_view help) {
    // Assumes that the caller has already filled the line up to the help column, as addRow does.
    std::size_t column = kHelpColumn;
    std::size_t at = 0;
    while (at < help.size()) {
        std::size_t end = help.find(' ', at);
        if (end == std::string_view::npos) end = help.size();
        const std::string_view word = help.substr(at, end - at);
        // The 1 is the space before the word: at column 95 a word of 4 letters ends at 100 and
        // fits, one of 5 wraps. The first word of a line never wraps, so an overlong word stands
        // whole instead of leaving empty lines.
        if (column > kHelpColumn && column + 1 + word.size() > kLineWidth) {
            text += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
        } else if (column > kHelpColumn) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // Skips the space; after the last word this passes the end of the text and stops the loop.
        at = end + 1;
    }
}

void addRow(std::string& text, const std::string& left, std::string_view help) {
    text += left;
    // At least two spaces part the columns: 28 characters on the left still share the line with
    // the help, 29 push it to the next line.
    text += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                           : "\n" + std::string(kHelpColumn, ' ');
    addWrapped(text, help);
    text += '\n';
}

std::string optionWords(const OptionDef& option) {
    std::string words = "--" + std::string(option.name);
    // An option without a value name is a plain switch and shows as its name alone.
    if (!option.value.empty()) words += " " + std::string(option.value);
    return words;
}

void addOptions(std::string& text, std::span<const OptionDef> options, std::string_view indent) {
    for (const OptionDef& option : options) {
        // The indent is part of the left text, so it counts towards the column width and the help
        // stays aligned at any depth.
        addRow(text, std::string(indent) + optionWords(option), option.help);
    }
}

std::string synopsis(const Command& command) {
    std::string words(command.name);
    if (!command.arguments.empty()) words += " " + std::string(command.arguments);
    return words;
}

// Fixed text with its own line breaks, not made from a table and not wrapped: it has to be changed
// by hand along with the exit codes.
constexpr std::string_view kExitCodes =
    "Exit codes: 0 the operation ran (read \"result\" for its outcome), 1 usage, 2 transport\n"
    "error, 3 protocol error (the server's error body follows on stderr), 4 type error,\n"
    "5 lookup error, 6 no event from a worker operation, 7 local file, 8 other failure.\n";

constexpr std::string_view kKeys =
    "Keys may come from the environment instead of the command line: EVOLUTION_GLOBAL_KEY,\n"
    "EVOLUTION_INSTANCE_KEY. The line wins over the environment, which wins over --ini.\n"
    "Keys are never printed; instance keys inside answers show as \"***\" unless --show-keys.\n";

}  // namespace

std::string generalHelp() {
    std::string text =
        "Usage: vexto-evolution [OPTIONS] COMMAND [ARGUMENTS] [COMMAND OPTIONS]\n\n"
        "Runs one operation of the Evolution API client and prints what it gave as one JSON\n"
        "document on stdout: \"result\", the operation's out-parameter text and \"event\".\n\n"
        "Options:\n";
    addOptions(text, globalOptions(), "  ");
    // This row is written here by hand and follows the rows from the table of global options.
    addRow(text, "  --help", "this text; after a command, that command's help");
    text += "\nCommands:\n";
    for (const Command& command : commands()) {
        addRow(text, "  " + synopsis(command), command.help);
        // Indented deeper than the command's own row, so that the options read as belonging to it.
        addOptions(text, command.options, "      ");
    }
    text += "\n";
    text += kExitCodes;
    text += kKeys;
    return text;
}

std::string commandHelp(const Command& command) {
    std::string text = "Usage: vexto-evolution [OPTIONS] " + synopsis(command);
    // The placeholder and the option list below share one condition, so a command without options
    // mentions neither.
    if (!command.options.empty()) text += " [COMMAND OPTIONS]";
    text += "\n\n" + std::string(command.help) + "\n";
    if (!command.options.empty()) {
        text += "\nCommand options:\n";
        addOptions(text, command.options, "  ");
    }
    text += "\nSee vexto-evolution --help for the connection options and the exit codes.\n";
    return text;
}

}  // namespace cli
