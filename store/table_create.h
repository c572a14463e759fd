// New, empty tables in the FoxPro 2 layout the business application's engine keeps, so a
// desk or a test can have the queue and the company table before that application has
// written a row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace store {

struct FieldSpec {
    std::string_view name;  // up to 10 characters, stored in upper case
    char type;              // C, N, D, L or M (a memo in the .fpt beside the table)
    std::uint8_t length;    // C and N only: the others have their fixed length
    std::uint8_t decimals = 0;
};

// Writes `table` with `fields` and no row, its text marked as `oemCodePage` ("CP850"),
// and an empty .fpt beside it when a field is a memo. Never replaces a file: throws
// AlreadyExistsError when the table or its memo file is there already, StoreError when a
// field cannot be stored or a file cannot be written (nothing is left behind then).
void createTable(const std::filesystem::path& table, std::span<const FieldSpec> fields,
                 const std::string& oemCodePage);

// The header's code-page mark for a code page ("CP850" gives 0x02); 0 when the layout has
// none for it, which engines read as "no mark".
std::uint8_t codePageMark(std::string_view codePage);

}  // namespace store
