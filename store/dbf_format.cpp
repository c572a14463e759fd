#include "store/dbf_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "store/field_text.h"
#include "store/table.h"

namespace store {

namespace {

constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kDescriptorEnd = 0x0D;
constexpr std::uint8_t kFieldFlagSystem = 0x01;
constexpr std::uint8_t kFieldFlagNullable = 0x02;

struct VersionInfo {
    std::uint8_t version;
    bool visualFoxPro;
    MemoKind memo;  // what the version byte alone says; refined by the field list
};

// The version bytes of the engines whose tables we read.
constexpr VersionInfo kVersions[] = {
    {0x03, false, MemoKind::None},  // dBase III / FoxPro 2.x without memo
    {0x83, false, MemoKind::Dbt},   // dBase III with a .dbt memo
    {0xF5, false, MemoKind::Fpt},   // FoxPro 2.x with a .fpt memo
    {0x30, true, MemoKind::Fpt},    // Visual FoxPro
    {0x31, true, MemoKind::Fpt},    // Visual FoxPro with autoincrement
    {0x32, true, MemoKind::Fpt},    // Visual FoxPro with varchar/varbinary
};

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The letter alone does not decide: 'B' is a memo in dBase but a double kept inside the record in
// Visual FoxPro, and 'W' counts only in Visual FoxPro.
bool isMemoType(char type, bool visualFoxPro) {
    return type == 'M' || type == 'G' || type == 'P' || (type == 'B' && !visualFoxPro) ||
           (type == 'W' && visualFoxPro);
}

// The name ends at the first zero byte or after 11 bytes. Storing it in upper case means
// TableLayout::find has to fold only the name it is given.
std::string fieldName(const std::uint8_t* descriptor) {
    std::string name;
    for (std::size_t i = 0; i < 11 && descriptor[i] != 0; ++i) {
        name += static_cast<char>(std::toupper(descriptor[i]));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

bool plausibleName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

FieldDef parseDescriptor(const std::uint8_t* d, bool visualFoxPro, std::size_t index) {
    FieldDef field;
    field.name = fieldName(d);
    field.type = static_cast<char>(std::toupper(d[11]));
    field.length = d[16];
    field.decimals = d[17];
    field.flags = visualFoxPro ? d[18] : 0;
    // Clipper and Harbour keep the high byte of long text fields' width in the decimals.
    if (field.type == 'C' && !visualFoxPro && field.decimals != 0) {
        field.length += 256u * field.decimals;
        field.decimals = 0;
    }
    if (!plausibleName(field.name)) {
        throw StoreError("o campo " + std::to_string(index + 1) + " não tem um nome válido");
    }
    if (field.length == 0) {
        throw StoreError("o campo " + field.name + " tem tamanho 0");
    }
    field.hidden = field.type == '0' || (field.flags & kFieldFlagSystem) != 0;
    return field;
}

// Null and varlength bits, numbered across the fields in order; a V/Q field's varlength
// bit comes first and its null bit follows.
void assignNullBits(TableLayout& layout) {
    int bit = 0;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        FieldDef& field = layout.fields[i];
        if (field.type == '0') {
            layout.nullFlagsField = static_cast<int>(i);
            continue;
        }
        if (field.type == 'V' || field.type == 'Q') field.varLengthBit = bit++;
        if (field.flags & kFieldFlagNullable) field.nullBit = bit++;
    }
    if (bit == 0) return;
    if (layout.nullFlagsField < 0 ||
        std::uint64_t(layout.fields[layout.nullFlagsField].length) * 8 < std::uint64_t(bit)) {
        throw StoreError("falta à tabela o campo das marcas de nulo, ou ele é curto demais");
    }
}

}  // namespace

// Ignores case, and the first match wins if a name occurs twice. The pointer leads into fields, so
// it is good only while that vector is neither changed nor destroyed.
const FieldDef* TableLayout::find(std::string_view name) const {
    for (const FieldDef& field : fields) {
        if (field.hidden || field.name.size() != name.size()) continue;
        if (std::equal(name.begin(), name.end(), field.name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            })) {
            return &field;
        }
    }
    return nullptr;
}

// Building the value from single bytes makes it independent of the machine's byte order and of the
// pointer's alignment.
std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void writeLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t announcedHeaderLength(std::span<const std::uint8_t> fixedHeader) {
    if (fixedHeader.size() < kFixedHeaderSize) throw StoreError(kTooShortForATable);
    return std::uint32_t(fixedHeader[8]) | std::uint32_t(fixedHeader[9]) << 8;
}

std::uint32_t announcedRecordCount(std::span<const std::uint8_t> fixedHeader) {
    if (fixedHeader.size() < kFixedHeaderSize) throw StoreError(kTooShortForATable);
    return readLe32(fixedHeader.data() + kRecordCountOffset);
}

// An unknown version gives None here, whereas parseLayout throws for it.
MemoKind memoKindOfVersion(std::uint8_t version) {
    const auto* info = std::find_if(std::begin(kVersions), std::end(kVersions),
                                    [&](const VersionInfo& v) { return v.version == version; });
    return info == std::end(kVersions) ? MemoKind::None : info->memo;
}

TableLayout parseLayout(std::span<const std::uint8_t> header, std::uint64_t fileSize) {
    if (header.size() < kFixedHeaderSize || fileSize < kFixedHeaderSize) {
        throw StoreError(kTooShortForATable);
    }
    TableLayout layout;
    layout.version = header[0];
    const auto* info = std::find_if(std::begin(kVersions), std::end(kVersions),
                                    [&](const VersionInfo& v) { return v.version == header[0]; });
    if (info == std::end(kVersions)) {
        throw StoreError("não é uma tabela dBase ou FoxPro (byte de versão " + hexByte(header[0]) +
                         ")");
    }
    layout.visualFoxPro = info->visualFoxPro;
    layout.recordCount = announcedRecordCount(header);
    layout.headerLength = announcedHeaderLength(header);
    layout.recordLength = std::uint32_t(header[10]) | std::uint32_t(header[11]) << 8;

    if (layout.headerLength < kFixedHeaderSize + 1 || layout.headerLength > fileSize) {
        throw StoreError("o tamanho do cabeçalho, " + std::to_string(layout.headerLength) +
                         ", não cabe no arquivo");
    }
    if (header.size() < layout.headerLength) throw StoreError("o cabeçalho está cortado");

    std::uint32_t offset = 1;  // byte 0 holds the deleted mark
    std::size_t pos = kFixedHeaderSize;
    for (;;) {
        if (pos >= layout.headerLength) {
            throw StoreError("a lista de campos não tem a marca de fim");
        }
        if (header[pos] == kDescriptorEnd) break;
        if (pos + kDescriptorSize > layout.headerLength) {
            throw StoreError("a lista de campos passa do fim do cabeçalho");
        }
        FieldDef field =
            parseDescriptor(header.data() + pos, layout.visualFoxPro, layout.fields.size());
        field.offset = offset;
        offset += field.length;
        layout.fields.push_back(std::move(field));
        pos += kDescriptorSize;
    }
    if (layout.fields.empty()) throw StoreError("a tabela não tem campos");
    if (offset != layout.recordLength) {
        throw StoreError("o tamanho do registro, " + std::to_string(layout.recordLength) +
                         ", não confere com o dos seus campos (" + std::to_string(offset) + ")");
    }
    if (layout.visualFoxPro) assignNullBits(layout);

    const bool hasMemoField =
        std::any_of(layout.fields.begin(), layout.fields.end(),
                    [&](const FieldDef& f) { return isMemoType(f.type, layout.visualFoxPro); });
    layout.memo = MemoKind::None;
    if (hasMemoField) {
        // FoxPro 2.x may carry 0x03 with memo fields written by other tools; the .fpt wins
        // unless the version byte says dBase III memo.
        layout.memo = info->memo == MemoKind::Dbt ? MemoKind::Dbt : MemoKind::Fpt;
        if (info->memo == MemoKind::None && header[0] == 0x03) layout.memo = MemoKind::Fpt;
    }

    const std::uint64_t dataEnd =
        layout.headerLength + std::uint64_t(layout.recordCount) * layout.recordLength;
    if (dataEnd > fileSize) {
        throw StoreError("o cabeçalho anuncia " + std::to_string(layout.recordCount) +
                         " registros, mais do que o arquivo contém");
    }
    return layout;
}

void validateTableImage(std::span<const std::uint8_t> image) {
    const std::uint32_t headerLength = announcedHeaderLength(image);
    if (headerLength > image.size()) throw StoreError(kHeaderPastTheFile);
    const TableLayout layout = parseLayout(image.first(headerLength), image.size());
    for (std::uint32_t recNo = 1; recNo <= layout.recordCount; ++recNo) {
        const auto record = image.subspan(layout.recordOffset(recNo), layout.recordLength);
        for (const FieldDef& field : layout.fields) {
            if (field.hidden) continue;
            try {
                (void)rawFieldText(layout, field, record);
            } catch (const StoreError&) {
                // A field type that cannot be read as text is reported on use, not here.
            }
        }
    }
}

std::vector<std::uint8_t> blankRecord(const TableLayout& layout) {
    std::vector<std::uint8_t> record(layout.recordLength, ' ');
    for (const FieldDef& field : layout.fields) {
        // Binary fields are blank as zero bytes, since spaces would read as a value. Byte 0 keeps
        // its space, the mark of a record that is not deleted.
        if (isBinaryStorage(layout, field)) {
            std::fill_n(record.begin() + field.offset, field.length, 0);
        }
    }
    return record;
}

void stampUpdateDate(std::span<std::uint8_t, 3> out, int year, int month, int day) {
    // The year takes one byte counted from 1900: 2024 is stored as 124, and years before 1900 or
    // after 2155 are held at 0 or 255. Month and day are stored as given.
    out[0] = static_cast<std::uint8_t>(std::clamp(year - 1900, 0, 255));
    out[1] = static_cast<std::uint8_t>(month);
    out[2] = static_cast<std::uint8_t>(day);
}

}  // namespace store
