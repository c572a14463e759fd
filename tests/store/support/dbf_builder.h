// Builds small table images byte by byte, so format tests can state exactly what is on disk
// (and damage it on purpose) without any outside tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store_test {

struct FieldSpec {
    std::string name;
    char type;
    std::uint8_t length;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;
};

class DbfBuilder {
public:
    // Visual FoxPro versions (0x30..0x32) get the 263-byte backlink area.
    DbfBuilder(std::uint8_t version, std::vector<FieldSpec> fields);

    // One value per field: text is blank-padded to the field's width, and values that are
    // exactly as long as the field (binary ones) are taken as they are.
    DbfBuilder& row(const std::vector<std::string>& values, bool deleted = false);

    std::vector<std::uint8_t> bytes() const;
    std::size_t headerLength() const;
    std::size_t recordLength() const;

private:
    std::uint8_t version_;
    std::vector<FieldSpec> fields_;
    std::vector<std::vector<std::uint8_t>> rows_;
};

std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

}  // namespace store_test
