// JSON as the client sees it: one value type, a parser, a compact writer and
// the three ways of reading an answer's members.
//
// Parsing:  std::optional<JsonValue> answer = parseJson(response.text);
//           // no value (std::nullopt) when the text is not JSON; never throws.
//           // Object members keep their order, numbers keep their literal
//           // ("1.50" stays "1.50", "1e3" stays "1e3", "-0" stays "-0").
// Building: JsonValue body = JsonValue::object({
//               {"number", JsonValue::string(numero)},
//               {"options", JsonValue::object({{"delay", JsonValue::integer(1200)}})},
//           });
// Writing:  std::string bytes = writeJson(body);  // compact, "/" as "\/", UTF-8 as is
// Reading:  const JsonValue* obj = objectOrNothing(answer);    // TypeError if not an object
//           std::string id = requiredText(obj, "id");          // LookupError if absent
//           std::optional<std::string> s = optionalText(obj, "state");
//           std::string t = valueText(*member);                // never fails
//           bool b = requiredFlag(obj, "exists");               // "true"/"1"/true...
// A null `obj` stands for "no value": required reads on it fail with a
// LookupError naming the member, optional reads report the member absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace evolution {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;  // null

    static JsonValue null() { return JsonValue(); }
    static JsonValue boolean(bool value);
    static JsonValue integer(std::int64_t value);
    // Shortest text that reads back as the same double; null when not finite.
    static JsonValue real(double value);
    // A number given by its literal, which must be a valid JSON number.
    static JsonValue number(std::string literal);
    static JsonValue string(std::string text);
    static JsonValue array(std::vector<JsonValue> items = {});
    static JsonValue object(std::vector<Member> members = {});

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isObject() const { return kind_ == Kind::Object; }

    // The boolean; false for every other kind.
    bool boolValue() const { return bool_; }
    // A string's text or a number's literal; empty for every other kind.
    const std::string& text() const { return text_; }
    // An array's elements; empty for every other kind.
    const std::vector<JsonValue>& items() const { return items_; }
    // An object's members in their order; empty for every other kind.
    const std::vector<Member>& members() const { return members_; }

    // First member with this name; nullptr when absent or not an object.
    const JsonValue* find(std::string_view name) const;

    // Builders; they throw std::logic_error on a value of another kind.
    JsonValue& add(std::string name, JsonValue value);  // object: appends a member
    JsonValue& push(JsonValue value);                   // array: appends an element

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    friend class JsonParser;
    JsonValue(Kind kind, std::string text);

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<Member> members_;
};

// Name of a kind as it appears in error messages.
std::string_view kindName(JsonValue::Kind kind);

// --- parsing and writing -----------------------------------------------------

// The value of a JSON text, or no value when the text is not JSON (also when it
// is empty, has trailing garbage, or nests deeper than the client accepts).
std::optional<JsonValue> parseJson(std::string_view text);

// Compact JSON: no blanks; in strings \" \\ \/ \b \t \n \f \r, other control
// characters as \u00XX, everything else (UTF-8 included) as itself. Invalid
// UTF-8 in a string is written as U+FFFD.
std::string writeJson(const JsonValue& value);
void appendJson(std::string& out, const JsonValue& value);
// The quoted, escaped form of one string.
void appendJsonString(std::string& out, std::string_view text);

// The text of `root` split around the string value `hole` (compared by
// address): before ends with the hole's opening quote, after starts with its
// closing quote. Lets a caller stream a huge string between the two.
struct JsonSplit {
    std::string before;
    std::string after;
};
JsonSplit writeJsonAround(const JsonValue& root, const JsonValue& hole);

// --- reading answers ---------------------------------------------------------

// The answer as an object: nullptr when there is no value, TypeError when it
// is a value of another kind.
const JsonValue* objectOrNothing(const std::optional<JsonValue>& answer);
// The answer as an object or an array; TypeError when it is anything else or
// no value.
const JsonValue& requireObject(const std::optional<JsonValue>& answer);
const JsonValue& requireArray(const std::optional<JsonValue>& answer);
// A value inside the answer (an element, a member) that must be of `kind`;
// TypeError naming `what` otherwise.
const JsonValue& requireKind(const JsonValue& value, JsonValue::Kind kind, std::string_view what);

// A member of `object` (nullptr = no value to look in).
const JsonValue* optionalMember(const JsonValue* object, std::string_view name);
const JsonValue& requiredMember(const JsonValue* object, std::string_view name);
// A required member that must itself be an object (LookupError / TypeError).
const JsonValue& requiredObject(const JsonValue* object, std::string_view name);

// Read as text: string → its text, number → its literal, boolean → "true" or
// "false", null → ""; an object or an array is a TypeError. `name` is only
// used in the error message.
std::string readText(const JsonValue& value, std::string_view name);
// Value text: like readText, but null → "null", object and array → "".
std::string valueText(const JsonValue& value);
// Read as a flag: a boolean; a string or number whose text is "true"/"false"
// in any case or an integer (0 = false); anything else is a TypeError.
bool readFlag(const JsonValue& value, std::string_view name);

std::string requiredText(const JsonValue* object, std::string_view name);
std::optional<std::string> optionalText(const JsonValue* object, std::string_view name);
std::string requiredValueText(const JsonValue* object, std::string_view name);
std::optional<std::string> optionalValueText(const JsonValue* object, std::string_view name);
bool requiredFlag(const JsonValue* object, std::string_view name);
std::optional<bool> optionalFlag(const JsonValue* object, std::string_view name);

}  // namespace evolution
