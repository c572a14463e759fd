// Command-line texts turned into the component's parameter types. A text that
// does not convert is a UsageError naming the argument.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "client.h"
#include "json.h"

namespace cli {

double coordinateArgument(const std::string& text, std::string_view name);
int integerArgument(const std::string& text, std::string_view name);
// A JSON array of objects whose members are named like the fields of
// TButtonTipo: [{"Tipo":"reply","Texto":"Yes","Id":"1"}].
std::vector<evolution::TButtonTipo> buttonsArgument(const std::string& text);
// Any JSON array: the list's sections, handed to the component as they are.
evolution::JsonValue sectionsArgument(const std::string& text);
// KEY=VALUE pairs, split at the first "=".
std::vector<evolution::TTypebotVariavel> variablesArgument(const std::vector<std::string>& pairs);
// The text itself, or all of `input` when the text is "-".
std::string textOrInput(const std::string& text, std::istream& input);

}  // namespace cli
