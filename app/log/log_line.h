// One event of the program's log as text: the line written to the log file, the
// line written to stderr, and the reading of a log line back into its fields.
//
// File line: TIME <TAB> PID <TAB> EVENT { <TAB> KEY=VALUE }
// Values are escaped (backslash, tab, line breaks, control characters), so one
// event is always one line and `cut -f` splits it into its fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct LogField {
    std::string key;
    std::string value;
};

struct LogEvent {
    std::string kind;  // start, state, row, locked, message, note, end
    std::vector<LogField> fields;

    // The value of the first field named `key`, or nullopt.
    std::optional<std::string> value(std::string_view key) const;
};

// The field whose value stands bare on stderr: a message's own words.
inline constexpr char kTextField[] = "text";

std::string escapeLogText(std::string_view text);
std::string unescapeLogText(std::string_view text);

// With its final line feed.
std::string fileLine(const std::string& time, long long pid, const LogEvent& event);
// Without a line feed: TIME, the event's kind (not for a message or a remark),
// then the fields, `key=value` but the text bare.
std::string consoleLine(const std::string& time, const LogEvent& event);

struct ParsedLogLine {
    std::string time;
    long long pid = 0;
    LogEvent event;
};

// nullopt for a line that is not one of ours (a torn file, a foreign line).
std::optional<ParsedLogLine> parseLogLine(std::string_view line);

}  // namespace app
