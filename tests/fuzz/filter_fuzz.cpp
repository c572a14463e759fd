// Filter expressions: any text compiles against a queue-like table or fails with a
// StoreError; a compiled filter evaluates on a row without crashing, and selects the rows
// the same expression selects with its character fields read through the general
// evaluation (the differential check of tests/store/filter_test.cpp, on any text).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/codepage.h"
#include "store/dbf_format.h"
#include "store/filter.h"
#include "store/table.h"

namespace {

store::FieldDef field(const char* name, char type, std::uint32_t offset, std::uint32_t length,
                      std::uint8_t decimals = 0) {
    store::FieldDef f;
    f.name = name;
    f.type = type;
    f.offset = offset;
    f.length = length;
    f.decimals = decimals;
    return f;
}

// STATUS C(1), WHATSAPP C(20), MSGDOC M(10), DATA D, VALOR N(12,2), ATIVO L.
struct QueueTable {
    store::TableLayout layout;
    std::vector<std::uint8_t> record;
    // Answers for any block number with the same text, so a filter on the memo needs no memo file.
    // The text ends in 0x1A, the end mark of a dBase memo.
    std::function<std::string(const store::FieldDef&, std::uint32_t)> readMemo =
        [](const store::FieldDef&, std::uint32_t) { return std::string("memo text\x1A"); };

    QueueTable() {
        layout.version = 0x83;
        layout.memo = store::MemoKind::Dbt;
        // Offsets start at 1 because byte 0 of a DBF record is the deletion mark, and they follow
        // on without gaps: VALOR takes 12 bytes from 40, so ATIVO sits at 52 and the record is 53
        // long.
        layout.fields = {field("STATUS", 'C', 1, 1),     field("WHATSAPP", 'C', 2, 20),
                         field("MSGDOC", 'M', 22, 10),   field("DATA", 'D', 32, 8),
                         field("VALOR", 'N', 40, 12, 2), field("ATIVO", 'L', 52, 1)};
        layout.recordLength = 53;
        // Blanks mark the record as not deleted and pad short values: WHATSAPP gets 13 digits and
        // keeps 7 blanks.
        record.assign(layout.recordLength, ' ');
        put("STATUS", "P");
        put("WHATSAPP", "5511987654321");
        put("MSGDOC", "         1");
        put("DATA", "20240315");
        put("VALOR", "      123.45");
        put("ATIVO", "T");
    }

    // The name must be in the layout and the value must fit the field, since neither is checked
    // here.
    void put(const char* name, const std::string& value) {
        const store::FieldDef* f = layout.find(name);
        std::copy(value.begin(), value.end(), record.begin() + f->offset);
    }
};

bool wordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A field name starts here: not inside a longer word, nor after an alias ("DOCENV->").
bool wordStarts(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    if (wordCharacter(text[at - 1])) return false;
    return !(at >= 2 && text[at - 1] == '>' && text[at - 2] == '-');
}

// The same expression with every character field, outside quotes, read through the
// general evaluation ("(STATUS + '')"): a comparison of a field with a literal is tested
// on the record's bytes, and must select what the general evaluation selects. Nothing when
// the text has a bracket string (whose end cannot be told from here) or no such field.
std::optional<std::string> throughGeneralEvaluation(std::string_view text) {
    static const std::string_view kFields[] = {"STATUS", "WHATSAPP"};
    if (text.find('[') != std::string_view::npos) return std::nullopt;
    std::string general;
    bool changed = false;
    char quote = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (quote == 0 && (c == '\'' || c == '"')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (quote == 0 && wordStarts(text, at)) {
            const auto field = std::find_if(std::begin(kFields), std::end(kFields), [&](auto f) {
                const std::size_t end = at + f.size();
                return text.substr(at, f.size()) == f &&
                       (end == text.size() || !wordCharacter(text[end]));
            });
            if (field != std::end(kFields)) {
                general += "(" + std::string(*field) + " + '')";
                at += field->size();
                changed = true;
                continue;
            }
        }
        general += c;
        ++at;
    }
    if (!changed) return std::nullopt;
    return general;
}

// The rows both forms are evaluated on: the table's own, one sent, one blank.
std::vector<std::vector<std::uint8_t>> rowsOf(const QueueTable& table) {
    QueueTable sent = table;
    sent.put("STATUS", "E");
    QueueTable blank = table;
    blank.put("STATUS", " ");
    blank.put("WHATSAPP", std::string(20, ' '));
    return {table.record, sent.record, blank.record};
}

// What a compiled filter says of a row: 1 or 0, or -1 when it refused.
int verdict(const store::Filter& filter, const QueueTable& table,
            const std::vector<std::uint8_t>& record) {
    store::FilterRow row;
    row.record = record;
    row.readMemo = &table.readMemo;
    try {
        return filter.matches(row) ? 1 : 0;
    } catch (const store::StoreError&) {
        return -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QueueTable table;
    static const store::CodePage codePage("CP850");
    static const std::vector<std::vector<std::uint8_t>> rows = rowsOf(table);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        store::Filter::checkSyntax(text);
    } catch (const store::StoreError&) {
    }
    std::optional<store::Filter> filter;
    try {
        filter.emplace(store::Filter::compile(text, table.layout, codePage));
    } catch (const store::StoreError&) {
        return 0;
    }
    const std::optional<std::string> general = throughGeneralEvaluation(text);
    std::optional<store::Filter> generalFilter;
    if (general) {
        try {
            generalFilter.emplace(store::Filter::compile(*general, table.layout, codePage));
        } catch (const store::StoreError&) {
        }
    }
    for (const auto& record : rows) {
        const int direct = verdict(*filter, table, record);
        if (generalFilter && verdict(*generalFilter, table, record) != direct) std::abort();
    }
    return 0;
}
