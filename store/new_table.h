// A new, empty dBase III table: the plainest form every xBase engine opens (Clipper,
// FoxPro, Harbour, python3-dbf), for a table this program owns beside the business
// application's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace store {

struct NewField {
    const char* name;  // at most 10 characters, upper case
    char type;         // 'C' text, 'N' number, 'D' date, 'L' logical
    std::uint8_t length;
    std::uint8_t decimals = 0;
};

// Writes the table under a temporary name and renames it into place, so an engine that
// opens it at the same moment sees no table or a whole one. The header's language driver
// byte names `codePage` ("CP850", "CP437", "CP1252", ...) when it is one dBase knows.
// Throws StoreError when the fields are not sound or the file cannot be written; an
// existing file is left as it is (false).
bool createTable(const std::filesystem::path& path, std::span<const NewField> fields,
                 const std::string& codePage);

}  // namespace store
