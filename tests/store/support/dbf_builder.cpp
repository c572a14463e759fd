/*
 * Composes a DBF table image in memory: header, field descriptors, records and a closing 0x1A
 * mark. row() checks and encodes each record as it is added, and bytes() assembles the whole image
 * without changing the builder, so more rows can follow. Header and record lengths come from the
 * field list, which is fixed at construction.
 */
#include "support/dbf_builder.h"

#include <stdexcept>

namespace store_test {

DbfBuilder::DbfBuilder(std::uint8_t version, std::vector<FieldSpec> fields)
    : version_(version), fields_(std::move(fields)) {}

std::size_t DbfBuilder::headerLength() const {
    const bool vfp = version_ >= 0x30 && version_ <= 0x32;
    // Four fields in version 0x03 give 32 + 4 * 32 + 1 = 161; the 1 is the 0x0D that ends the
    // descriptors.
    return 32 + 32 * fields_.size() + 1 + (vfp ? 263 : 0);
}

std::size_t DbfBuilder::recordLength() const {
    // Starts at 1 for the deletion flag that precedes the fields.
    std::size_t length = 1;
    for (const auto& f : fields_) length += f.length;
    return length;
}

DbfBuilder& DbfBuilder::row(const std::vector<std::string>& values, bool deleted) {
    if (values.size() != fields_.size()) throw std::invalid_argument("one value per field");
    std::vector<std::uint8_t> record(1, deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string value = values[i];
        if (value.size() > fields_[i].length) throw std::invalid_argument("value too long");
        value.resize(fields_[i].length, ' ');
        record.insert(record.end(), value.begin(), value.end());
    }
    rows_.push_back(std::move(record));
    return *this;
}

std::vector<std::uint8_t> DbfBuilder::bytes() const {
    std::vector<std::uint8_t> out(32, 0);
    out[0] = version_;
    out[1] = 124, out[2] = 3, out[3] = 15;
    const std::string count = le32(static_cast<std::uint32_t>(rows_.size()));
    std::copy(count.begin(), count.end(), out.begin() + 4);
    // Low byte first: a length of 161 is stored as 0xA1, 0x00.
    out[8] = static_cast<std::uint8_t>(headerLength()), out[9] = headerLength() >> 8;
    out[10] = static_cast<std::uint8_t>(recordLength()), out[11] = recordLength() >> 8;
    out[29] = 0x02;  // cp850
    // Field offsets count from the start of the record, so the first field sits at 1, after the
    // deletion flag.
    std::uint32_t offset = 1;
    for (const auto& f : fields_) {
        std::vector<std::uint8_t> d(32, 0);
        std::copy(f.name.begin(), f.name.end(), d.begin());
        d[11] = static_cast<std::uint8_t>(f.type);
        const std::string displacement = le32(offset);
        std::copy(displacement.begin(), displacement.end(), d.begin() + 12);
        d[16] = f.length;
        d[17] = f.decimals;
        d[18] = f.flags;
        offset += f.length;
        out.insert(out.end(), d.begin(), d.end());
    }
    out.push_back(0x0D);
    // Adds zeros only for the versions with the extra 263 bytes; otherwise the size already
    // matches.
    out.resize(headerLength(), 0);
    for (const auto& r : rows_) out.insert(out.end(), r.begin(), r.end());
    out.push_back(0x1A);
    return out;
}

std::string le32(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string le64(std::uint64_t value) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

}  // namespace store_test
