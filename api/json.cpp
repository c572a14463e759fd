/*
 * Builds, parses, writes and reads JsonValue trees. parseJson feeds nlohmann's SAX events to
 * JsonParser, which grows the tree in place and keeps numbers as text, so a parsed number goes
 * back out through Writer with its literal unchanged. Writer walks the tree recursively and can
 * switch to a second output string at one chosen value, which is how writeJsonAround splits a
 * text. The reading helpers look a member up first and then hand it to readText, valueText or
 * readFlag; a missing required member raises LookupError, a kind or value the reader refuses
 * raises TypeError.
 */
#include "json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "charset.h"
#include "errors.h"

namespace evolution {

// ---------------------------------------------------------------------------
// The value type

namespace {

// Walks one cursor over the JSON number grammar: optional minus, integer part, optional fraction,
// optional exponent. "-1.5e+3" passes; "", "-", "+1", ".5" and "1." fail.
bool isJsonNumberLiteral(std::string_view s) {
    std::size_t i = 0;
    // Advances the shared cursor past a run of digits and tells whether there was at least one.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // A leading zero stands alone, so "01" stops after the "0" and fails the end check below.
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Anything left over, such as a blank or a second dot, makes the literal invalid.
    return i == s.size();
}

}  // namespace

// Does not check the text: a caller passing Kind::Number must already hold a valid literal,
// because Writer copies it out as it is.
JsonValue::JsonValue(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

JsonValue JsonValue::boolean(bool value) {
    JsonValue v(Kind::Bool, {});
    v.bool_ = value;
    return v;
}

JsonValue JsonValue::integer(std::int64_t value) {
    return JsonValue(Kind::Number, std::to_string(value));
}

JsonValue JsonValue::real(double value) {
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value)) return JsonValue();
    std::array<char, 64> buffer{};
    // Without a precision, to_chars gives the shortest form that reads back the same, at most 24
    // characters for a double, so the buffer is large enough. 0.1 gives "0.1".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return number(std::string(buffer.data(), result.ptr));
}

JsonValue JsonValue::number(std::string literal) {
    if (!isJsonNumberLiteral(literal)) {
        throw std::invalid_argument("not a JSON number: " + literal);
    }
    return JsonValue(Kind::Number, std::move(literal));
}

JsonValue JsonValue::string(std::string text) { return JsonValue(Kind::String, std::move(text)); }

JsonValue JsonValue::array(std::vector<JsonValue> items) {
    JsonValue v(Kind::Array, {});
    v.items_ = std::move(items);
    return v;
}

JsonValue JsonValue::object(std::vector<Member> members) {
    JsonValue v(Kind::Object, {});
    v.members_ = std::move(members);
    return v;
}

const JsonValue* JsonValue::find(std::string_view name) const {
    // A linear scan in member order, so the first of duplicate names wins. The pointer leads into
    // members_ and may dangle once add() grows this object.
    for (const auto& [key, value] : members_) {
        if (key == name) return &value;
    }
    return nullptr;
}

JsonValue& JsonValue::add(std::string name, JsonValue value) {
    if (kind_ != Kind::Object) throw std::logic_error("JsonValue::add on a non-object");
    // Names are not checked for duplicates: a repeated one is stored and written too, but find()
    // keeps returning the earlier one.
    members_.emplace_back(std::move(name), std::move(value));
    return *this;
}

JsonValue& JsonValue::push(JsonValue value) {
    if (kind_ != Kind::Array) throw std::logic_error("JsonValue::push on a non-array");
    items_.push_back(std::move(value));
    return *this;
}

// Numbers compare by literal and members by order, so 1.0 differs from 1, and {"a":1,"b":2} from
// {"b":2,"a":1}.
bool operator==(const JsonValue& a, const JsonValue& b) {
    return a.kind_ == b.kind_ && a.bool_ == b.bool_ && a.text_ == b.text_ && a.items_ == b.items_ &&
           a.members_ == b.members_;
}

std::string_view kindName(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Bool:
            return "booleano";
        case JsonValue::Kind::Number:
            return "número";
        case JsonValue::Kind::String:
            return "texto";
        case JsonValue::Kind::Array:
            return "array";
        case JsonValue::Kind::Object:
            return "objeto";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Deeper answers are refused rather than risk the stack in the recursive
// writer and destructor; no real answer comes near this.
constexpr std::size_t kMaxDepth = 512;

}  // namespace

// Builds a JsonValue from nlohmann's SAX events. nlohmann hands over the
// literal of non-integer numbers; integers arrive as values, whose decimal
// text is the literal, except that "-0" arrives as a signed zero while "0"
// arrives unsigned.
class JsonParser {
public:
    using json = nlohmann::json;

    // In every handler, true lets nlohmann go on and false stops the parse, which parseJson turns
    // into no value. put() never returns null, so placing a value always continues.
    bool null() { return put(JsonValue()) != nullptr; }
    bool boolean(bool value) { return put(JsonValue::boolean(value)) != nullptr; }
    bool number_integer(json::number_integer_t value) {
        // A zero can only come here from "-0", and to_string would lose its sign.
        return putNumber(value == 0 ? std::string("-0") : std::to_string(value));
    }
    bool number_unsigned(json::number_unsigned_t value) { return putNumber(std::to_string(value)); }
    // Integers too large for 64 bits also come this way, so their digits survive although the
    // double passed along would round them.
    bool number_float(json::number_float_t, const json::string_t& literal) {
        return putNumber(literal);
    }
    bool string(json::string_t& value) {
        return put(JsonValue::string(std::move(value))) != nullptr;
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JsonValue::object()); }
    bool key(json::string_t& name) {
        // Held until the value's own event, where put() moves it into the new member. That happens
        // before a nested object reports its first key, so one slot is enough for any depth.
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    // Moves the tree out, so it is meant to be called once, after a successful parse.
    JsonValue take() { return std::move(root_); }

private:
    // nlohmann has already checked the literal.
    bool putNumber(std::string literal) {
        return put(JsonValue(JsonValue::Kind::Number, std::move(literal))) != nullptr;
    }

    bool open(JsonValue container) {
        // Checked before the container is placed: 512 nested containers are accepted, the 513th
        // ends the parse.
        if (open_.size() >= kMaxDepth) return false;
        JsonValue* placed = put(std::move(container));
        open_.push_back(placed);
        return true;
    }

    bool close() {
        // nlohmann reports an end only for a container it has started, so the stack is not empty
        // here.
        open_.pop_back();
        return true;
    }

    // Places a value in the innermost open container (or as the root) and
    // returns where it now lives. Only the innermost container grows, so
    // the pointers to the outer ones stay valid.
    JsonValue* put(JsonValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JsonValue* parent = open_.back();
        if (parent->isObject()) {
            return &parent->members_.emplace_back(std::move(key_), std::move(value)).second;
        }
        return &parent->items_.emplace_back(std::move(value));
    }

    JsonValue root_;
    // The containers still open, outermost first. They point into root_, so the parser must stay
    // where it is while parsing.
    std::vector<JsonValue*> open_;
    std::string key_;
};

std::optional<JsonValue> parseJson(std::string_view text) {
    JsonParser builder;
    try {
        // False covers bad syntax, trailing text and the depth limit alike; the caller cannot tell
        // them apart.
        if (!nlohmann::json::sax_parse(text, &builder)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return builder.take();
}

// ---------------------------------------------------------------------------
// Writing

namespace {

class Writer {
public:
    // Without a hole, everything goes to `out`. With one, `afterHole` must be given too, since
    // output moves there once the hole is reached.
    Writer(std::string& out, const JsonValue* hole = nullptr, std::string* afterHole = nullptr)
        : out_(&out), hole_(hole), afterHole_(afterHole) {}

    void write(const JsonValue& v) {
        // Compared by address, so an equal string elsewhere in the tree is written normally. The
        // hole's own text is skipped: only its two quotes are written, one to each output.
        if (&v == hole_) {
            *out_ += '"';
            out_ = afterHole_;
            *out_ += '"';
            return;
        }
        switch (v.kind()) {
            case JsonValue::Kind::Null:
                *out_ += "null";
                break;
            case JsonValue::Kind::Bool:
                *out_ += v.boolValue() ? "true" : "false";
                break;
            case JsonValue::Kind::Number:
                *out_ += v.text();
                break;
            case JsonValue::Kind::String:
                appendJsonString(*out_, v.text());
                break;
            case JsonValue::Kind::Array:
                writeArray(v);
                break;
            case JsonValue::Kind::Object:
                writeObject(v);
                break;
        }
    }

private:
    void writeArray(const JsonValue& v) {
        *out_ += '[';
        bool first = true;
        for (const auto& item : v.items()) {
            if (!first) *out_ += ',';
            first = false;
            write(item);
        }
        *out_ += ']';
    }

    void writeObject(const JsonValue& v) {
        *out_ += '{';
        bool first = true;
        for (const auto& [name, value] : v.members()) {
            if (!first) *out_ += ',';
            first = false;
            appendJsonString(*out_, name);
            *out_ += ':';
            write(value);
        }
        *out_ += '}';
    }

    // A pointer rather than a reference because the hole redirects it; the enclosing arrays and
    // objects then write their remaining commas and closing brackets to the second string.
    std::string* out_;
    const JsonValue* hole_;
    std::string* afterHole_;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            // Only the offending byte is replaced, and scanning resumes at the next one, so valid
            // text after it is kept.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void appendJson(std::string& out, const JsonValue& value) { Writer(out).write(value); }

std::string writeJson(const JsonValue& value) {
    std::string out;
    appendJson(out, value);
    return out;
}

// With root {"a":"x","b":1} and the value of "a" as hole, before is {"a":" and after is ","b":1}.
// The "x" is in neither, so whatever is put between them must already be escaped.
JsonSplit writeJsonAround(const JsonValue& root, const JsonValue& hole) {
    if (!hole.isString()) throw std::logic_error("writeJsonAround: the hole must be a string");
    JsonSplit split;
    Writer(split.before, &hole, &split.after).write(root);
    // Reaching the hole writes at least its closing quote to `after`, so an empty one means the
    // hole was never met, for instance because a copy was passed.
    if (split.after.empty()) throw std::logic_error("writeJsonAround: hole not inside root");
    return split;
}

// ---------------------------------------------------------------------------
// Reading answers

namespace {

// Always throws. An empty name stands for the answer itself and leaves the "em" part out of the
// message.
[[noreturn]] void wrongKind(std::string_view name, std::string_view expected,
                            JsonValue::Kind actual) {
    std::string message = "Tipo JSON inesperado";
    if (!name.empty()) message += " em \"" + std::string(name) + "\"";
    message +=
        ": esperado " + std::string(expected) + ", recebido " + std::string(kindName(actual));
    throw TypeError(message);
}

// Folds only ASCII letters, independent of the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Whether `text` is an integer (optional sign, then digits), and if so
// whether it is zero. Any length: the flag only needs zero or not.
std::optional<bool> integerIsZero(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    bool zero = true;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (c != '0') zero = false;
    }
    return zero;
}

}  // namespace

// The result points into `answer`, which must outlive it.
const JsonValue* objectOrNothing(const std::optional<JsonValue>& answer) {
    if (!answer) return nullptr;
    if (!answer->isObject()) wrongKind({}, "objeto", answer->kind());
    return &*answer;
}

namespace {

const JsonValue& requireAnswerKind(const std::optional<JsonValue>& answer, JsonValue::Kind kind) {
    // No value means the text was not JSON, which gets its own message, apart from JSON of the
    // wrong kind.
    if (!answer) {
        throw TypeError("Resposta do servidor não é JSON: esperado " + std::string(kindName(kind)));
    }
    if (answer->kind() != kind) wrongKind({}, kindName(kind), answer->kind());
    return *answer;
}

}  // namespace

const JsonValue& requireObject(const std::optional<JsonValue>& answer) {
    return requireAnswerKind(answer, JsonValue::Kind::Object);
}

const JsonValue& requireArray(const std::optional<JsonValue>& answer) {
    return requireAnswerKind(answer, JsonValue::Kind::Array);
}

const JsonValue& requireKind(const JsonValue& value, JsonValue::Kind kind, std::string_view what) {
    if (value.kind() != kind) wrongKind(what, kindName(kind), value.kind());
    return value;
}

const JsonValue* optionalMember(const JsonValue* object, std::string_view name) {
    return object ? object->find(name) : nullptr;
}

// Only absence counts as missing: a member that is present but null is returned.
const JsonValue& requiredMember(const JsonValue* object, std::string_view name) {
    const JsonValue* member = optionalMember(object, name);
    if (!member) throw LookupError(std::string(name));
    return *member;
}

const JsonValue& requiredObject(const JsonValue* object, std::string_view name) {
    const JsonValue& member = requiredMember(object, name);
    if (!member.isObject()) wrongKind(name, "objeto", member.kind());
    return member;
}

std::string readText(const JsonValue& value, std::string_view name) {
    if (value.isArray() || value.isObject()) wrongKind(name, "texto", value.kind());
    // Unlike the value text, a null reads as no text at all.
    return value.isNull() ? std::string() : valueText(value);
}

std::string valueText(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Bool:
            return value.boolValue() ? "true" : "false";
        case JsonValue::Kind::Number:
        case JsonValue::Kind::String:
            return value.text();
        case JsonValue::Kind::Array:
        case JsonValue::Kind::Object:
            return {};
    }
    return {};
}

// Words are tried before integers. "TRUE" and "2" are true, "0" is false; "", "1.0" and null raise
// TypeError.
bool readFlag(const JsonValue& value, std::string_view name) {
    if (value.isBool()) return value.boolValue();
    if (value.isString() || value.isNumber()) {
        if (equalsIgnoringCase(value.text(), "true")) return true;
        if (equalsIgnoringCase(value.text(), "false")) return false;
        if (const auto zero = integerIsZero(value.text())) return !*zero;
        throw TypeError("Valor \"" + value.text() + "\" em \"" + std::string(name) +
                        "\" não é um booleano");
    }
    wrongKind(name, "booleano", value.kind());
}

std::string requiredText(const JsonValue* object, std::string_view name) {
    return readText(requiredMember(object, name), name);
}

// An absent member gives no value, while a null one gives an empty string, so callers can tell the
// two apart.
std::optional<std::string> optionalText(const JsonValue* object, std::string_view name) {
    const JsonValue* member = optionalMember(object, name);
    if (!member) return std::nullopt;
    return readText(*member, name);
}

std::string requiredValueText(const JsonValue* object, std::string_view name) {
    return valueText(requiredMember(object, name));
}

// Here a null member gives "null" and an object or array an empty string, so a present member
// never raises an error.
std::optional<std::string> optionalValueText(const JsonValue* object, std::string_view name) {
    const JsonValue* member = optionalMember(object, name);
    if (!member) return std::nullopt;
    return valueText(*member);
}

bool requiredFlag(const JsonValue* object, std::string_view name) {
    return readFlag(requiredMember(object, name), name);
}

std::optional<bool> optionalFlag(const JsonValue* object, std::string_view name) {
    const JsonValue* member = optionalMember(object, name);
    if (!member) return std::nullopt;
    // Absence is the only case that gives no value; a null member still raises TypeError in
    // readFlag.
    return readFlag(*member, name);
}

}  // namespace evolution
