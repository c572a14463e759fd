// xBase filter expressions, as business applications write them: field names, literals,
// comparisons, .AND./.OR./.NOT., string concatenation and a few string functions.
//
// Text is compared as stored (code-page bytes, fields with their trailing blanks), and
// "=" follows SET EXACT OFF: the left side is compared up to the length of the right.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "store/codepage.h"
#include "store/dbf_format.h"

namespace store {

// What a compiled filter reads of one record.
struct FilterRow {
    std::span<const std::uint8_t> record;
    // Stored bytes of a memo block; only called when the filter names a memo field.
    const std::function<std::string(const FieldDef&, std::uint32_t)>* readMemo = nullptr;
};

class Filter {
public:
    Filter();
    ~Filter();
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;

    // Checks the syntax only (fields are not known yet). Throws StoreError saying what is
    // wrong and at which column (1-based) of `text`.
    static void checkSyntax(std::string_view text);
    // Parses and binds to a table: unknown fields and type mismatches are errors too.
    // A text of blanks only gives a filter that lets every row through.
    static Filter compile(std::string_view text, const TableLayout& layout,
                          const CodePage& codePage);

    bool matchesAll() const { return root_ == nullptr; }
    bool matches(const FilterRow& row) const;
    // The first of the records laid back to back in `records` (`recordLength` bytes each)
    // that the filter lets through, passing over those marked deleted when `skipDeleted`;
    // the number of records when there is none. `readMemo` as in FilterRow.
    std::size_t firstMatch(
        std::span<const std::uint8_t> records, std::uint32_t recordLength, bool skipDeleted,
        const std::function<std::string(const FieldDef&, std::uint32_t)>* readMemo = nullptr) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
    const Node* direct_ = nullptr;  // root_, when it compares a character field with a literal
};

}  // namespace store
