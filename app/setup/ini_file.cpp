#include "ini_file.h"

#include <algorithm>

namespace app {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    IniFile file;
    std::string section;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            section =
                lowerCase(trimmed(line.substr(1, close == line.npos ? line.npos : close - 1)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        file.values_[section + '/' + lowerCase(trimmed(line.substr(0, equals)))] =
            valueOf(line.substr(equals + 1));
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
