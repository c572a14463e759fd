// The record's file as it lies on disk, read without a lock and without changing anything:
// what it is (the record, the program's record under its old name, a table of someone
// else, no table at all) and its whole rows. A header that counts more rows than the file
// holds is an append in progress (or one a power cut stopped): the whole rows are read and
// the rest is left for a later look. Readers and the writer both start from here; only the
// writer (delivery_record.h) ever acts on what it finds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/dbf_format.h"
#include "store/table_create.h"

namespace app {

inline constexpr char kDeliveryRecordFile[] = "VXENTREG.dbf";
// The name of the program's record before it had one of its own ("deliveries" is also a
// name business applications give their own tables): taken over only when the file holds
// exactly the program's fields of that time.
inline constexpr char kOldRecordFile[] = "ENTREGAS.dbf";

// The record's fields in their order; the business application's programmers read them.
std::span<const store::FieldSpec> recordFields();
// The fields of the record kept as ENTREGAS.dbf: the first twelve of the record.
std::span<const store::FieldSpec> oldRecordFields();

enum class RecordShape {
    Absent,      // no such file (or out of reach now)
    Record,      // a table with every field of `fields`
    Foreign,     // a table, without those fields: someone else's
    Unreadable,  // no table at all: too short, or a header that does not parse
};

struct RecordFile {
    RecordShape shape = RecordShape::Absent;
    std::string why;                  // for Foreign and Unreadable, in words
    store::TableLayout layout;        // Record: recordCount is the whole rows read
    std::uint32_t announced = 0;      // the header's own count (more than the whole rows while
                                      // an append is going on)
    std::vector<std::uint8_t> bytes;  // Record: the header and the whole rows
};

// Reads `path` and judges it against `fields`; `exactly`: the table must hold those fields
// and no other, each of the same type and length.
RecordFile readRecordFile(const std::filesystem::path& path,
                          std::span<const store::FieldSpec> fields, bool exactly);

// Row `recNo` (1-based) of a file read as a Record.
std::span<const std::uint8_t> recordBytes(const RecordFile& file, std::uint32_t recNo);

}  // namespace app
