#include "arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

#include "command_line.h"

namespace cli {

using evolution::JsonValue;

namespace {

template <class Number>
Number numberArgument(const std::string& text, std::string_view name, std::string_view what) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        throw UsageError(std::string(name) + " deve ser " + std::string(what) + ", e não \"" +
                         text + "\"");
    }
    return value;
}

// Pairs a JSON member name with the field it fills, so buttonOf can assign through a lookup.
struct ButtonField {
    std::string_view name;
    std::string evolution::TButtonTipo::*field;
};

// Names match case-sensitively. A new entry also belongs in the list inside buttonOf's error
// message, which is written by hand.
constexpr std::array kButtonFields = {
    ButtonField{"Tipo", &evolution::TButtonTipo::Tipo},
    ButtonField{"Texto", &evolution::TButtonTipo::Texto},
    ButtonField{"Id", &evolution::TButtonTipo::Id},
    ButtonField{"Codigo", &evolution::TButtonTipo::Codigo},
    ButtonField{"Url", &evolution::TButtonTipo::Url},
    ButtonField{"PhoneNumber", &evolution::TButtonTipo::PhoneNumber},
};

JsonValue jsonArrayArgument(const std::string& text, std::string_view name) {
    std::optional<JsonValue> value = evolution::parseJson(text);
    if (!value || !value->isArray()) {
        throw UsageError(std::string(name) + " deve ser um array JSON");
    }
    return std::move(*value);
}

evolution::TButtonTipo buttonOf(const JsonValue& item) {
    if (!item.isObject()) throw UsageError("cada botão deve ser um objeto JSON");
    evolution::TButtonTipo button;
    for (const auto& [name, value] : item.members()) {
        const std::string& member = name;  // a structured binding cannot be captured in C++17
        const auto it = std::find_if(kButtonFields.begin(), kButtonFields.end(),
                                     [&](const ButtonField& f) { return f.name == member; });
        if (it == kButtonFields.end()) {
            throw UsageError("membro de botão desconhecido \"" + name +
                             "\" (Tipo, Texto, Id, Codigo, Url, PhoneNumber)");
        }
        if (!value.isString())
            throw UsageError("o membro de botão \"" + name + "\" deve ser um texto");
        button.*(it->field) = value.text();
    }
    return button;
}

}  // namespace

double coordinateArgument(const std::string& text, std::string_view name) {
    const auto value = numberArgument<double>(text, name, "um número decimal como -23.5505");
    if (!std::isfinite(value)) throw UsageError(std::string(name) + " deve ser um número finito");
    return value;
}

int integerArgument(const std::string& text, std::string_view name) {
    return numberArgument<int>(text, name, "um número inteiro");
}

std::vector<evolution::TButtonTipo> buttonsArgument(const std::string& text) {
    const JsonValue array = jsonArrayArgument(text, "BOTOES");
    std::vector<evolution::TButtonTipo> buttons;
    for (const JsonValue& item : array.items()) buttons.push_back(buttonOf(item));
    return buttons;
}

JsonValue sectionsArgument(const std::string& text) { return jsonArrayArgument(text, "SECOES"); }

std::vector<evolution::TTypebotVariavel> variablesArgument(const std::vector<std::string>& pairs) {
    std::vector<evolution::TTypebotVariavel> variables;
    for (const std::string& pair : pairs) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("--variavel leva CHAVE=VALOR, e não \"" + pair + "\"");
        }
        variables.push_back({pair.substr(0, equals), pair.substr(equals + 1)});
    }
    return variables;
}

std::string textOrInput(const std::string& text, std::istream& input) {
    if (text != "-") return text;
    // Stream buffer iterators skip no whitespace, so line breaks are kept, including a final one.
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

}  // namespace cli
