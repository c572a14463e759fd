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

// Paragraphs of the general help, wrapped to the line width when shown.
constexpr std::string_view kIntroduction =
    "Executa uma operação do cliente da Evolution API e mostra o que ela deu como um "
    "documento JSON no stdout: \"result\", o texto de retorno da operação e \"event\".";

constexpr std::string_view kExitCodes =
    "Códigos de saída: 0 a operação foi executada (leia \"result\" para o resultado), 1 uso, "
    "2 erro de comunicação, 3 erro de protocolo (o corpo de erro do servidor segue no stderr), "
    "4 erro de tipo, 5 erro de busca, 6 nenhum evento de uma operação em segundo plano, "
    "7 arquivo local, 8 outra falha.";

constexpr std::string_view kKeys =
    "As chaves podem vir do ambiente em vez da linha de comando: EVOLUTION_GLOBAL_KEY, "
    "EVOLUTION_INSTANCE_KEY. A linha vale mais que o ambiente, que vale mais que --ini. "
    "As chaves nunca são mostradas; as chaves de instância nas respostas aparecem como "
    "\"***\", a não ser com --show-keys.";

void addParagraph(std::string& text, std::string_view paragraph) {
    addWrapped(text, paragraph, 0, 0);
    text += '\n';
}

}  // namespace

std::string generalHelp() {
    std::string text = "Uso: vexto-evolution [OPÇÕES] COMANDO [ARGUMENTOS] [OPÇÕES DO COMANDO]\n\n";
    addParagraph(text, kIntroduction);
    text += "\nOpções:\n";
    addOptions(text, globalOptions(), "  ");
    addRow(text, "  --help", "este texto; depois de um comando, a ajuda desse comando");
    text += "\nComandos:\n";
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
    std::string usage = "Uso: vexto-evolution [OPÇÕES] " + synopsis(command);
    if (!command.options.empty()) usage += " [OPÇÕES DO COMANDO]";
    addWrapped(text, usage, 0, kUsageIndent);
    text += "\n\n";
    addParagraph(text, command.help);
    if (!command.options.empty()) {
        text += "\nOpções do comando:\n";
        addOptions(text, command.options, "  ");
    }
    text += "\nVeja vexto-evolution --help para as opções de conexão e os códigos de saída.\n";
    return text;
}

}  // namespace cli
