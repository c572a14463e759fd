// Field values as text: how each field type's bytes read as text, and how text is
// stored back. Code-page conversion and memo files are the caller's; this works on the
// record's bytes only and never reads outside the field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/dbf_format.h"

namespace store {

// What a filter expression sees of a field.
enum class ValueType { Text, Number, Logical };

struct FieldValue {
    bool inMemo = false;          // the text lives in the memo file at `memoBlock`
    std::uint32_t memoBlock = 0;  // 0: no memo text
    std::string stored;           // inline text in stored bytes (code page not applied)
};

bool isMemoField(const TableLayout& layout, const FieldDef& field);
// Fields whose empty value is all zero bytes rather than blanks.
bool isBinaryStorage(const TableLayout& layout, const FieldDef& field);
bool isNull(const TableLayout& layout, const FieldDef& field, std::span<const std::uint8_t> record);

// The field of `record` as text, trailing blanks removed; a memo field gives its block.
// Dates read as "YYYYMMDD", date-times as "YYYYMMDDhhmmss", logicals as "T"/"F", numbers
// as stored without padding. Throws StoreError naming the field for binary types.
FieldValue decodeField(const TableLayout& layout, const FieldDef& field,
                       std::span<const std::uint8_t> record);
// Shorthand for inline fields (memo fields give their block number as text).
std::string rawFieldText(const TableLayout& layout, const FieldDef& field,
                         std::span<const std::uint8_t> record);

// Stores `text` (already in the code page for text fields) into the field's bytes of
// `record`, padded the way the type is stored, and clears the field's null bit.
// Two-digit years in dates fall in the century starting with `epoch`.
// Throws StoreError naming the field when the text does not fit or is not a valid value.
void encodeField(const TableLayout& layout, const FieldDef& field, std::string_view text, int epoch,
                 std::span<std::uint8_t> record);
// Stores a memo block number (0 for none) in a memo field.
void encodeMemoPointer(const TableLayout& layout, const FieldDef& field, std::uint32_t block,
                       std::span<std::uint8_t> record);

// Filter view of a field; throws StoreError naming the field when it has none.
ValueType valueTypeOf(const TableLayout& layout, const FieldDef& field);
// Numeric and logical fields for filters (blank reads as 0 / false).
double numberOf(const TableLayout& layout, const FieldDef& field,
                std::span<const std::uint8_t> record);
bool logicalOf(const FieldDef& field, std::span<const std::uint8_t> record);

}  // namespace store
