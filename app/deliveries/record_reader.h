// The one way to read the record for everyone but its writer: the deliveries window, the
// support tool and any other copy of the program. A reader never creates, renames, sets
// aside or repairs anything; what it cannot read it says in words and reads again later.
// Before the program's first write under the record's own name, the record kept under the
// old name is read in its place.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "delivery_row.h"
#include "record_file.h"

namespace store {
class CodePage;
}

namespace app {

struct RecordView {
    std::filesystem::path path;  // the file read (or that would be read)
    RecordShape shape = RecordShape::Absent;
    std::string why;                // Foreign and Unreadable, in words
    std::vector<DeliveryRow> rows;  // oldest first, rows marked deleted left out
};

class RecordReader {
public:
    // The record in `folder`, its text in `oemCodePage` (the tables' code page).
    RecordReader(std::filesystem::path folder, std::string oemCodePage);

    RecordView read() const;
    // The rows of read() for which `keep` is true; none unless the record could be read.
    std::vector<DeliveryRow> rows(const std::function<bool(const DeliveryRow&)>& keep) const;

private:
    std::filesystem::path folder_;
    std::string oemCodePage_;
};

// The row stored at `recNo` of a file read as a Record.
DeliveryRow rowOf(const RecordFile& file, std::uint32_t recNo, const store::CodePage& codePage);

}  // namespace app
