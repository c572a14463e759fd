#include "report.h"

#include <algorithm>

namespace cli {

using evolution::JsonValue;

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: C3 counts, A9 masked with C0
// gives 80 and does not, so the character counts once.
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += '?';
        else
            out += c;
    }
    return out;
}

// The JSON keeps the names and values that scripts read; the table a person reads shows
// them in words. One table for every report's columns and for the few values that are
// words of their own.
struct ShownWord {
    const char* json;
    const char* shown;
};
constexpr ShownWord kHeadings[] = {
    {"time", "hora"},          {"record", "registro"},    {"kind", "tipo"},
    {"number", "número"},      {"status", "status"},      {"error", "erro"},
    {"document", "documento"}, {"situation", "situação"}, {"changed", "alterado"},
    {"slot", "posição"},       {"state", "estado"},       {"written", "gravado"},
    {"tries", "tentativas"},   {"since", "desde"},        {"next", "próxima"},
    {"lookup", "consulta"},    {"path", "caminho"},       {"note", "observação"},
    {"dispatch", "envio"},
};
// Values that are words of a column's own small vocabulary (a document's state, a row's
// kind, what became of a sent document).
constexpr ShownWord kValues[] = {
    {"readable", "legível"}, {"unreadable", "ilegível"}, {"missing", "ausente"},
    {"folder", "pasta"},     {"text", "texto"},          {"document", "documento"},
    {"deleted", "apagado"},  {"kept", "mantido"},
};

template <std::size_t N>
std::string shownWord(const ShownWord (&table)[N], const std::string& word) {
    for (const ShownWord& entry : table) {
        if (word == entry.json) return entry.shown;
    }
    return word;
}

std::string cellText(const JsonValue& value) {
    if (value.isBool()) return value.boolValue() ? "sim" : "não";
    if (value.isString()) return shownWord(kValues, oneLine(value.text()));
    return oneLine(value.text());  // numbers; null shows empty
}

// `width` must be at least the cell's character count, or the unsigned subtraction wraps to a huge
// number.
void appendPadded(std::string& line, const std::string& cell, std::size_t width) {
    line += cell;
    line.append(width - characterCount(cell), ' ');
}

constexpr std::size_t kColumnGap = 2;
// A column narrowed further would show too little of anything to be read.
constexpr std::size_t kNarrowestColumn = 8;

std::size_t lineWidth(const std::vector<std::size_t>& widths) {
    std::size_t total = 0;
    for (std::size_t width : widths) total += width;
    return total + kColumnGap * (widths.size() - 1);
}

// Takes a column from the widest one at a time, so each keeps as much as it can.
// True when anything had to go; a line may still not fit when every column is
// at its narrowest.
bool narrowToFit(std::vector<std::size_t>& widths, std::size_t width) {
    bool narrowed = false;
    while (lineWidth(widths) > width) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        if (*widest <= kNarrowestColumn) break;
        --*widest;
        narrowed = true;
    }
    return narrowed;
}

// Under 80 columns itself, so that a standard console shows it on one line.
constexpr char kCutNote[] =
    "(\xE2\x80\xA6 marca o que foi cortado para caber; inteiro com > tabela.txt, ou em JSON)\n";

}  // namespace

JsonValue reportJson(const Report& report) {
    JsonValue list = JsonValue::array();
    for (const auto& row : report.rows) {
        JsonValue item = JsonValue::object();
        // Each row needs a value for every column, as row[i] is not checked.
        for (std::size_t i = 0; i < report.columns.size(); ++i) item.add(report.columns[i], row[i]);
        list.push(std::move(item));
    }
    return list;
}

std::string reportTable(const Report& report, std::size_t width) {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> headings;
    for (const std::string& column : report.columns)
        headings.push_back(shownWord(kHeadings, column));
    cells.push_back(std::move(headings));
    for (const auto& row : report.rows) {
        std::vector<std::string> line;
        for (const JsonValue& value : row) line.push_back(cellText(value));
        cells.push_back(std::move(line));
    }
    std::vector<std::size_t> widths(report.columns.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], characterCount(line[i]));
        }
    }
    const bool cut = width > 0 && !widths.empty() && narrowToFit(widths, width);
    std::string out;
    for (auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The "…" takes the last column a cut cell has.
            if (characterCount(line[i]) > widths[i]) line[i] = cutText(line[i], widths[i] - 1);
            if (i > 0) text += std::string(kColumnGap, ' ');
            appendPadded(text, line[i], i + 1 < line.size() ? widths[i] : characterCount(line[i]));
        }
        out += text + '\n';
    }
    if (cut) out += kCutNote;
    return out;
}

std::string cutText(const std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsCharacter(text[at])) continue;
        // The cut falls where one character too many begins, so none is split. "ação" cut to 2
        // stops at byte 3 and gives "aç…"; a text of exactly 2 characters comes back unchanged.
        if (seen == characters) return text.substr(0, at) + "\xE2\x80\xA6";
        ++seen;
    }
    return text;
}

}  // namespace cli
