/*
 * Turns a LogEvent into text and back. fileLine joins time, process id, kind and the key=value
 * fields with tabs and ends the line with a line feed; parseLogLine undoes this. Both rest on the
 * escaping: tabs and line breaks inside a text are written as backslash codes, so a raw tab can
 * only separate columns and a raw line feed can only end the line. consoleLine uses the same
 * escaping for a shorter form meant for people, which parseLogLine does not read.
 */
#include "log_line.h"

#include <charconv>
#include <cstdio>

namespace app {
namespace {

constexpr char kSeparator = '\t';

// Characters outside ASCII that still end a line for some readers.
struct WideBreak {
    std::string_view utf8;
    std::string_view escaped;
};
constexpr WideBreak kWideBreaks[] = {
    {"\xC2\x85", "\\u0085"},
    {"\xE2\x80\xA8", "\\u2028"},
    {"\xE2\x80\xA9", "\\u2029"},
};

bool takeWideBreak(std::string_view text, std::size_t& at, std::string& out) {
    for (const WideBreak& wide : kWideBreaks) {
        if (text.substr(at).starts_with(wide.utf8)) {
            out += wide.escaped;
            // Stops on the sequence's last byte, because the caller's loop adds one more: a
            // three-byte break at 10 leaves `at` at 12, and the loop goes on at 13.
            at += wide.utf8.size() - 1;
            return true;
        }
    }
    return false;
}

void escapeByte(unsigned char c, std::string& out) {
    switch (c) {
        // The backslash has to be escaped too, or a text holding a backslash and an "n" would come
        // back as a line feed.
        case '\\':
            out += "\\\\";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    // Other control bytes become two hex digits, 0x1b giving \x1b; the buffer holds those four
    // characters and the closing zero. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
    // readable.
    if (c < 0x20 || c == 0x7f) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
        return;
    }
    out += static_cast<char>(c);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<unsigned> hexNumber(std::string_view text, int digits) {
    // Too few characters, or one that is no hex digit, gives no value; the caller then keeps the
    // text as it stands.
    if (text.size() < static_cast<std::size_t>(digits)) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(text[static_cast<std::size_t>(i)]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// \x escapes stand for single bytes, \u escapes for characters of the first plane.
void appendUtf8(unsigned value, std::string& out) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        // Three bytes carry 4, 6 and 6 bits: 0x2028 becomes E2 80 A8. Four hex digits reach 0xFFFF
        // at most, so no fourth byte is needed.
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Gives one column more than there are tabs, empty ones included, so an empty line yields one
// empty column. The views point into `line`, which must outlive them.
std::vector<std::string_view> splitColumns(std::string_view line) {
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    for (std::size_t at = line.find(kSeparator); at != std::string_view::npos;
         at = line.find(kSeparator, start)) {
        columns.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    columns.push_back(line.substr(start));
    return columns;
}

}  // namespace

std::optional<std::string> LogEvent::value(std::string_view key) const {
    // With a repeated key the first field wins.
    for (const LogField& field : fields) {
        if (field.key == key) return field.value;
    }
    return std::nullopt;
}

std::string escapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (takeWideBreak(text, at, out)) continue;
        escapeByte(static_cast<unsigned char>(text[at]), out);
    }
    return out;
}

std::string unescapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A backslash at the very end starts no escape and is kept.
        if (text[at] != '\\' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        const char code = text[at + 1];
        const int digits = code == 'x' ? 2 : code == 'u' ? 4 : 0;
        if (digits > 0) {
            // `at + 2` is at most the text's size here, where substr gives an empty view instead
            // of throwing.
            const std::optional<unsigned> value = hexNumber(text.substr(at + 2), digits);
            if (value) {
                if (code == 'x') {
                    out += static_cast<char>(*value);
                } else {
                    appendUtf8(*value, out);
                }
                // Skips the code letter and its digits, and the loop's own step the backslash: for
                // \x1b at 0, `at` becomes 3 and reading resumes at 4.
                at += 1 + digits;
                continue;
            }
        }
        const char plain = code == 't' ? '\t' : code == 'n' ? '\n' : code == 'r' ? '\r' : code;
        if (plain == code && code != '\\') out += '\\';  // not an escape of ours: as it stands
        out += plain;
        ++at;
    }
    return out;
}

std::string fileLine(const std::string& time, long long pid, const LogEvent& event) {
    std::string line = escapeLogText(time);
    line += kSeparator;
    line += std::to_string(pid);
    line += kSeparator;
    line += escapeLogText(event.kind);
    for (const LogField& field : event.fields) {
        line += kSeparator;
        line += escapeLogText(field.key);
        // The equals sign is not escaped, so a key must not contain one. A value may, since the
        // parser splits at the first: note=a=b gives "note" and "a=b".
        line += '=';
        line += escapeLogText(field.value);
    }
    line += '\n';
    return line;
}

std::string consoleLine(const std::string& time, const LogEvent& event) {
    std::string line = escapeLogText(time);
    // A message or a remark reads best as its own words.
    if (event.kind != "message" && event.kind != "note") line += ' ' + escapeLogText(event.kind);
    for (const LogField& field : event.fields) {
        line += ' ';
        // The main text goes without its key. No line feed is added, unlike in fileLine.
        if (field.key != kTextField) line += escapeLogText(field.key) + '=';
        line += escapeLogText(field.value);
    }
    return line;
}

std::optional<ParsedLogLine> parseLogLine(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    // Columns are split before anything is unescaped; the other way round, a tab restored inside a
    // value would count as a separator.
    const std::vector<std::string_view> columns = splitColumns(line);
    if (columns.size() < 3 || columns[0].empty() || columns[2].empty()) return std::nullopt;
    ParsedLogLine parsed;
    parsed.time = unescapeLogText(columns[0]);
    const std::string_view pid = columns[1];
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), parsed.pid);
    // The whole column has to be a number: "12a" stops at the "a" and the line is refused, as is
    // an empty column.
    if (error != std::errc() || end != pid.data() + pid.size()) return std::nullopt;
    parsed.event.kind = unescapeLogText(columns[2]);
    for (std::size_t i = 3; i < columns.size(); ++i) {
        const std::size_t equals = columns[i].find('=');
        // One column without an equals sign refuses the whole line, so a caller never gets part of
        // an event.
        if (equals == std::string_view::npos) return std::nullopt;
        parsed.event.fields.push_back({unescapeLogText(columns[i].substr(0, equals)),
                                       unescapeLogText(columns[i].substr(equals + 1))});
    }
    return parsed;
}

}  // namespace app
