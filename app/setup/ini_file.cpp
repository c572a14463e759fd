#include "ini_file.h"

#include <algorithm>
#include <set>

#include "ini_text.h"

namespace app {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next line of `text`, taken off it; a run of CR and LF ends a line.
std::string_view nextLine(std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    const std::string_view line = text.substr(0, end);
    while (end < text.size() && isLineEnd(text[end])) ++end;
    text.remove_prefix(end);
    return line;
}

// The name of a section header: up to its last ']'; nothing for a line that is no
// header ("[T" without its ']').
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::size_t close = line.rfind(']');
    if (line.front() != '[' || close == std::string_view::npos || close == 0) return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return lower;
}

// True when only blanks, or blanks and a comment, follow a closing quote.
bool isCommentAfter(std::string_view rest) {
    rest = trimmed(rest);
    return rest.empty() || rest.front() == ';';
}

std::string_view withoutComment(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == ';' && (at == 0 || isBlank(text[at - 1]))) return text.substr(0, at);
    }
    return text;
}

// A value in quotes keeps everything inside them, blanks and ';' included.
std::string valueOf(std::string_view raw) {
    raw = trimmed(raw);
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
        const std::size_t close = raw.find(raw.front(), 1);
        if (close != std::string_view::npos && isCommentAfter(raw.substr(close + 1))) {
            return std::string(raw.substr(1, close - 1));
        }
    }
    return std::string(trimmed(withoutComment(raw)));
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
    const std::string decoded = iniTextAsUtf8(bytes);
    std::string_view text = decoded;
    IniFile file;
    std::string section;
    std::set<std::string> sections{section};
    bool repeated = false;  // a section given before: Windows reads only the first
    while (!text.empty()) {
        const std::string_view line = trimmed(nextLine(text));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (const std::optional<std::string_view> name = sectionName(line)) {
            section = lowerCase(*name);
            repeated = !sections.insert(section).second;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || repeated) continue;
        file.values_.emplace(section + '/' + lowerCase(trimmed(line.substr(0, equals))),
                             valueOf(line.substr(equals + 1)));
    }
    return file;
}

std::optional<std::string> IniFile::value(std::string_view sectionAndKey) const {
    const auto found = values_.find(lowerCase(sectionAndKey));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string pathAsWritten(std::string_view value) {
    std::string path;
    std::size_t at = value.find_first_not_of('\\');
    if (at == std::string_view::npos) at = value.size();
    path.assign(std::min<std::size_t>(at, 2), '\\');
    while (at < value.size()) {
        path += value[at];
        if (value[at] == '\\')
            at = std::min(value.find_first_not_of('\\', at), value.size());
        else
            ++at;
    }
    return path;
}

}  // namespace app
