#include "usage.h"

#include <span>

#include "connection.h"

namespace cli {

namespace {

constexpr std::size_t kHelpColumn = 30;
constexpr std::size_t kLineWidth = 79;
// Where a usage line too long for one line goes on.
constexpr std::size_t kUsageIndent = 7;

// Words from `column` on, each line that would pass the width broken before the
// word and continued under `indent`: a standard console is 80 columns wide, and
// a line of 80 would leave it an empty line of its own.
void addWrapped(std::string& text, std::string_view words, std::size_t column, std::size_t indent) {
    const std::size_t start = column;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view word = words.substr(at, end - at);
        if (column > start && column + 1 + word.size() > kLineWidth) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > start) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        at = end + 1;
    }
}

void addRow(std::string& text, const std::string& left, std::string_view help) {
    text += left;
    text += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                           : "\n" + std::string(kHelpColumn, ' ');
    addWrapped(text, help, kHelpColumn, kHelpColumn);
    text += '\n';
}

std::string optionWords(const OptionDef& option) {
    std::string words = "--" + std::string(option.name);
    if (!option.value.empty()) words += " " + std::string(option.value);
    return words;
}

void addOptions(std::string& text, std::span<const OptionDef> options, std::string_view indent) {
    for (const OptionDef& option : options) {
        addRow(text, std::string(indent) + optionWords(option), option.help);
    }
}

std::string synopsis(const Command& command) {
    std::string words(command.name);
    if (!command.arguments.empty()) words += " " + std::string(command.arguments);
    return words;
}

// Paragraphs of the general help, wrapped to the line width when shown.
constexpr std::string_view kIntroduction =
    "Runs one operation of the Evolution API client and prints what it gave as one JSON "
    "document on stdout: \"result\", the operation's out-parameter text and \"event\".";

constexpr std::string_view kExitCodes =
    "Exit codes: 0 the operation ran (read \"result\" for its outcome), 1 usage, 2 transport "
    "error, 3 protocol error (the server's error body follows on stderr), 4 type error, "
    "5 lookup error, 6 no event from a worker operation, 7 local file, 8 other failure.";

constexpr std::string_view kKeys =
    "Keys may come from the environment instead of the command line: EVOLUTION_GLOBAL_KEY, "
    "EVOLUTION_INSTANCE_KEY. The line wins over the environment, which wins over --ini. "
    "Keys are never printed; instance keys inside answers show as \"***\" unless --show-keys.";

void addParagraph(std::string& text, std::string_view paragraph) {
    addWrapped(text, paragraph, 0, 0);
    text += '\n';
}

}  // namespace

std::string generalHelp() {
    std::string text = "Usage: vexto-evolution [OPTIONS] COMMAND [ARGUMENTS] [COMMAND OPTIONS]\n\n";
    addParagraph(text, kIntroduction);
    text += "\nOptions:\n";
    addOptions(text, globalOptions(), "  ");
    addRow(text, "  --help", "this text; after a command, that command's help");
    text += "\nCommands:\n";
    for (const Command& command : commands()) {
        addRow(text, "  " + synopsis(command), command.help);
        addOptions(text, command.options, "      ");
    }
    text += "\n";
    addParagraph(text, kExitCodes);
    addParagraph(text, kKeys);
    return text;
}

std::string commandHelp(const Command& command) {
    std::string text;
    std::string usage = "Usage: vexto-evolution [OPTIONS] " + synopsis(command);
    if (!command.options.empty()) usage += " [COMMAND OPTIONS]";
    addWrapped(text, usage, 0, kUsageIndent);
    text += "\n\n";
    addParagraph(text, command.help);
    if (!command.options.empty()) {
        text += "\nCommand options:\n";
        addOptions(text, command.options, "  ");
    }
    text += "\nSee vexto-evolution --help for the connection options and the exit codes.\n";
    return text;
}

}  // namespace cli
