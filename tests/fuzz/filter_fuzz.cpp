// Filter expressions: any text compiles against a queue-like table or fails with a
// StoreError; a compiled filter evaluates on a row without crashing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and constant, so no input can influence the next one.
    static const QueueTable table;
    static const store::CodePage codePage("CP850");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        store::Filter::checkSyntax(text);
    } catch (const store::StoreError&) {
    }
    // A separate try, so text refused by checkSyntax still goes through compile.
    try {
        const store::Filter filter = store::Filter::compile(text, table.layout, codePage);
        store::FilterRow row;
        row.record = table.record;
        row.readMemo = &table.readMemo;
        (void)filter.matches(row);
    } catch (const store::StoreError&) {
    }
    return 0;
}
