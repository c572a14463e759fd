// One open table file: its layout, its records read in large sequential chunks, its memo
// file, and the in-place writes (changed fields, appended records) under xBase locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/codepage.h"
#include "store/dbf_format.h"
#include "store/lock.h"
#include "store/memo.h"
#include "store/path_text.h"
#include "store/system_file.h"

namespace store {

// The file named `name` in `folder`; when that exact name is missing, the single file
// whose name matches it without regard to case. Throws StoreError otherwise.
std::filesystem::path findFileIgnoringCase(const std::filesystem::path& folder,
                                           const std::string& name);

struct TableLook;

// The look of the table file at `path` (see Table::look); nothing when it cannot be read.
std::optional<TableLook> lookAt(const std::filesystem::path& path);

// The locks that keep an append to ourselves: the header, and the record it will add, which
// also lies inside every scheme's whole-file lock.
struct AppendLock {
    RangeLock header;
    RangeLock record;
};

class TableFile {
public:
    // Throws LockedError while another program holds the table opened exclusively.
    TableFile(const std::filesystem::path& path, const std::string& codePage,
              LockScheme lockScheme = LockScheme::All);

    const TableLayout& layout() const { return layout_; }
    const CodePage& codePage() const { return codePage_; }
    const std::filesystem::path& path() const { return file_.path(); }
    std::string displayName() const { return utf8Of(path().filename()); }

    // Records on disk now: re-reads the count another process may have raised, and never
    // counts a record the file does not fully hold yet, nor, while another program is still
    // appending, a record past the count we knew.
    std::uint32_t refreshRecordCount();
    std::uint32_t recordCount() const { return layout_.recordCount; }

    // The bytes of record `recNo` (1-based) and of the records after it that the read-ahead
    // chunk holds, reading the next chunk when needed; empty when the file ends before it.
    // Valid until the next call.
    std::span<const std::uint8_t> bufferedRecords(std::uint32_t recNo);
    void dropBuffer() { chunkCount_ = 0; }
    // Reads one record straight from disk; false when the file does not hold it.
    bool readRecord(std::uint32_t recNo, std::vector<std::uint8_t>& out) const;

    // Stored bytes of the memo text at `block`; throws naming `field` when the memo file
    // is missing.
    std::string readMemo(const FieldDef& field, std::uint32_t block);
    // Stores memo text and returns its block; the caller holds the header lock.
    std::uint32_t appendMemo(const FieldDef& field, std::string_view stored);

    // Writes the fields whose bytes differ between `before` and `after` of record `recNo`,
    // over the row as it stands, in one write.
    void writeChangedFields(std::uint32_t recNo, std::span<const std::uint8_t> before,
                            std::span<const std::uint8_t> after) const;
    // Appends `record` after the last record (the caller holds the header lock), moves the
    // end-of-file mark, updates the record count and the last-update date; returns the recNo.
    std::uint32_t appendRecord(std::span<const std::uint8_t> record);

    // Lock record `recNo` in every scheme in force; throw LockedError when they stay taken.
    RangeLock lockRecord(std::uint32_t recNo) const;
    // The header lock, which serialises memo block allocation.
    RangeLock lockHeader() const;
    // Taken before appendRecord().
    AppendLock lockForAppend() const;

    FileHandle fd() const { return file_.fd(); }
    bool writable() const { return file_.writable(); }

private:
    void openMemo();
    std::uint32_t completeRecordCount() const;

    SystemFile file_;
    LockScheme lockScheme_;
    CodePage codePage_;
    TableLayout layout_;
    std::optional<MemoFile> memo_;
    std::string memoProblem_;  // why there is no memo file, for the error on first use

    std::vector<std::uint8_t> chunk_;
    std::uint32_t chunkFirst_ = 0;  // recNo of the chunk's first record
    std::uint32_t chunkCount_ = 0;
};

}  // namespace store
