// The .dbf layout: header, field descriptors and records of dBase III, FoxPro 2.x and
// Visual FoxPro tables. Everything here works on byte buffers and checks every bound,
// because the files come from other programs and may be damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum class MemoKind { None, Dbt, Fpt };

struct FieldDef {
    std::string name;  // upper case, as stored
    char type = 'C';
    std::uint32_t offset = 0;  // from the start of the record (byte 0 is the deleted mark)
    std::uint32_t length = 0;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;
    int nullBit = -1;       // bit in the null flags field when the field may hold NULL
    int varLengthBit = -1;  // bit telling that a V field holds its length in its last byte
    bool hidden = false;    // system field such as _NullFlags
};

struct TableLayout {
    std::uint8_t version = 0;
    bool visualFoxPro = false;
    MemoKind memo = MemoKind::None;
    std::uint32_t recordCount = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
    std::vector<FieldDef> fields;
    int nullFlagsField = -1;  // index in `fields`, or -1

    // Field by name without regard to case; nullptr when there is none (hidden fields too).
    const FieldDef* find(std::string_view name) const;
    std::uint64_t recordOffset(std::uint32_t recNo) const {
        return headerLength + std::uint64_t(recNo - 1) * recordLength;
    }
};

inline constexpr std::size_t kFixedHeaderSize = 32;
inline constexpr std::uint8_t kDeletedMark = '*';
inline constexpr std::uint8_t kEndOfFile = 0x1A;

// Why a file is no table, said in the words the person reads after the file's name.
inline constexpr char kTooShortForATable[] = "o arquivo é curto demais para uma tabela";
inline constexpr char kHeaderPastTheFile[] = "o cabeçalho passa do fim do arquivo";

// Offsets of the fixed header's members.
inline constexpr std::size_t kUpdateDateOffset = 1;   // YY MM DD
inline constexpr std::size_t kRecordCountOffset = 4;  // uint32 little-endian

// Header length announced by the first 32 bytes (to know how much more to read).
std::uint32_t announcedHeaderLength(std::span<const std::uint8_t> fixedHeader);
std::uint32_t announcedRecordCount(std::span<const std::uint8_t> fixedHeader);
// The memo file a table of this version byte keeps beside it (None for unknown versions).
MemoKind memoKindOfVersion(std::uint8_t version);

// Parses the whole header (all of the bytes the header length announces) of a file of
// `fileSize` bytes. Throws StoreError on anything that is not a sound table.
TableLayout parseLayout(std::span<const std::uint8_t> header, std::uint64_t fileSize);

// Checks a whole file image: its header and that every field of every record can be
// decoded without leaving the buffer. Throws StoreError on the first fault.
void validateTableImage(std::span<const std::uint8_t> image);

// The bytes of an empty record: blanks for text-like fields, zeros for binary ones.
std::vector<std::uint8_t> blankRecord(const TableLayout& layout);

// Last-update date bytes as dBase writes them (year - 1900).
void stampUpdateDate(std::span<std::uint8_t, 3> out, int year, int month, int day);

std::uint32_t readLe32(const std::uint8_t* p);
void writeLe32(std::uint8_t* p, std::uint32_t value);

}  // namespace store
