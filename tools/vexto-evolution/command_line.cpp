#include "command_line.h"

#include <algorithm>

namespace cli {

namespace {

const OptionDef* findOption(std::span<const OptionDef> defs, std::string_view name) {
    const auto it =
        std::find_if(defs.begin(), defs.end(), [&](const OptionDef& s) { return s.name == name; });
    return it == defs.end() ? nullptr : &*it;
}

class Parser {
public:
    Parser(const std::vector<std::string>& words, std::span<const OptionDef> globalOptions,
           const CommandOptionsLookup& commandOptions)
        : words_(words), global_(globalOptions), commandOptions_(commandOptions) {}

    ParsedLine run() {
        bool optionsEnded = false;
        for (index_ = 0; index_ < words_.size(); ++index_) {
            const std::string& word = words_[index_];
            // Only the first "--" is dropped; a later one finds optionsEnded set and is kept as a
            // positional word.
            if (!optionsEnded && word == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && (word == "-h" || word == "--help")) {
                line_.help = true;
            } else if (!optionsEnded && word.size() > 2 && word.starts_with("--")) {
                option(word.substr(2));
            } else {
                positional(word);
            }
        }
        return std::move(line_);
    }

private:
    void positional(const std::string& word) {
        if (!line_.command.empty()) {
            line_.positional.push_back(word);
            return;
        }
        commandOptionDefs_ = commandOptions_(word);
        // With --help an unknown word is reported by the help itself.
        if (commandOptionDefs_ == nullptr && !line_.help) {
            throw UsageError("comando desconhecido \"" + word + "\"");
        }
        line_.command = word;
    }

    void option(const std::string& text) {
        const std::size_t equals = text.find('=');
        const std::string name = text.substr(0, equals);
        const OptionDef* def = findOption(global_, name);
        OptionValues* target = &line_.global;
        if (def == nullptr && commandOptionDefs_ != nullptr) {
            def = findOption(*commandOptionDefs_, name);
            target = &line_.options;
        }
        if (def == nullptr) {
            throw UsageError(
                "opção desconhecida --" + name +
                (line_.command.empty() ? std::string() : " para o comando " + line_.command));
        }
        std::string value;
        if (def->value.empty()) {
            if (equals != std::string::npos) {
                throw UsageError("option --" + name + " não leva valor");
            }
        } else if (equals != std::string::npos) {
            value = text.substr(equals + 1);
        } else if (index_ + 1 < words_.size()) {
            value = words_[++index_];
        } else {
            throw UsageError("option --" + name + " precisa de um valor (" +
                             std::string(def->value) + ")");
        }
        std::vector<std::string>& values = (*target)[name];
        if (!values.empty() && !def->repeatable) {
            throw UsageError("option --" + name + " dada mais de uma vez");
        }
        values.push_back(std::move(value));
    }

    const std::vector<std::string>& words_;
    std::span<const OptionDef> global_;
    const CommandOptionsLookup& commandOptions_;
    const std::vector<OptionDef>* commandOptionDefs_ = nullptr;
    std::size_t index_ = 0;
    ParsedLine line_;
};

}  // namespace

ParsedLine parseCommandLine(const std::vector<std::string>& words,
                            std::span<const OptionDef> globalOptions,
                            const CommandOptionsLookup& commandOptions) {
    return Parser(words, globalOptions, commandOptions).run();
}

std::string optionValue(const OptionValues& values, std::string_view name,
                        const std::string& fallback) {
    const auto it = values.find(name);
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

bool hasOption(const OptionValues& values, std::string_view name) {
    return values.find(name) != values.end();
}

}  // namespace cli
