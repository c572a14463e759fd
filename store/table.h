// Table access for the business application's xBase files (DOCENV, DADOS2).
//
// The business application owns these files and keeps writing them while we run,
// so every change here is made in place, touches only the bytes it must, and is
// taken under the same byte-range locks other xBase engines use.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/file_stamp.h"
#include "store/lock.h"

namespace store {

// Every failure of the table layer: missing folder or file, alias with no folder,
// locked row, bad filter, malformed table, text a field cannot hold.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row or the header is locked by another process and stayed locked.
class LockedError : public StoreError {
public:
    using StoreError::StoreError;
};

// A new table or memo file was asked for where a file of that name already is.
class AlreadyExistsError : public StoreError {
public:
    using StoreError::StoreError;
};

// Folder registrations (aliases) and engine-wide settings.
class Environment {
public:
    // Alias names match without regard to case.
    void registerAlias(const std::string& alias, const std::filesystem::path& folder);
    // Throws StoreError when the alias is unknown or has no folder.
    std::filesystem::path folderOf(const std::string& alias) const;

    // OEM code page of the stored text, as iconv names it ("CP850" unless set).
    void setOemCodePage(const std::string& codePage) { oemCodePage_ = codePage; }
    const std::string& oemCodePage() const { return oemCodePage_; }

    // Rows marked deleted are hidden from every operation (SET DELETED ON).
    void setDeletedHidden(bool hidden) { deletedHidden_ = hidden; }
    bool deletedHidden() const { return deletedHidden_; }

    // Two-digit years fall in the century starting with this year.
    void setEpoch(int year) { epoch_ = year; }
    int epoch() const { return epoch_; }

    // Whose record and header locks we take (every engine's unless set).
    void setLockScheme(LockScheme scheme) { lockScheme_ = scheme; }
    LockScheme lockScheme() const { return lockScheme_; }

private:
    std::map<std::string, std::filesystem::path> folders_;  // key: alias in upper case
    std::string oemCodePage_ = "CP850";
    bool deletedHidden_ = true;
    int epoch_ = 2000;
    LockScheme lockScheme_ = LockScheme::All;
};

// What a table shows without reading a record: its file's stamp, the record count and
// last-update date of its header, and its memo file's stamp. Another engine that appends
// or rewrites rows changes at least one of them, unless the change falls within the
// file system's time granularity or behind a share's cached attributes.
struct TableLook {
    FileStamp table;
    std::uint32_t recordCount = 0;
    std::array<std::uint8_t, 3> updated{};  // YY MM DD as the header holds it
    std::optional<FileStamp> memo;          // for tables of a version that keeps one

    bool operator==(const TableLook&) const = default;
};

class TableFile;  // the open file: header, fields, records, memo, locks
struct FieldDef;

// One table component: alias + file name, an optional filter, a current row.
class Table {
public:
    Table(const Environment& env, std::string alias, std::string fileName);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Opens shared and moves to the first visible row. Opening an open table does nothing.
    void open();
    // Closing a closed table does nothing.
    void close();
    bool isOpen() const;

    // A look at the file as it is now, open or not: a stat, 32 bytes of header and the
    // memo file's stat. Nothing when the file cannot be found or read (opening it would
    // fail and say why).
    std::optional<TableLook> look() const;

    // The filter text is an xBase expression; it takes effect while the filter is on.
    void setFilter(const std::string& expression);
    const std::string& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // Moving while a change is pending is refused: post or cancel it first.
    void first();
    void next();                  // to the next visible row in natural record order
    bool eof() const;             // moved past the last visible row
    bool isEmpty() const;         // no row visible
    std::uint32_t recNo() const;  // 1-based physical record number of the current row, 0 if none

    // Re-reads the current row from disk (another process may have changed it).
    void refresh();
    // Makes row `recNo` current when it exists and is not hidden as deleted (the filter is
    // not asked); false, nothing moved, otherwise. A reader that kept record numbers goes
    // back to a row without a scan.
    bool goTo(std::uint32_t recNo);

    // Text of a field of the current row, converted to UTF-8, trailing blanks removed.
    // Dates read as stored, "YYYYMMDD" (empty when blank); logicals as "T" or "F";
    // numbers as stored without their padding; memo fields give their text.
    // While editing, the edited values are read.
    std::string fieldText(std::string_view fieldName) const;
    // Whether the open table has a field of that name (without regard to case).
    bool hasField(std::string_view fieldName) const;

    // Edit mode on the current row, or a new row when no row is visible.
    void edit();
    // Edit mode on a new row, whatever row is current: post() appends it.
    void append();
    // In edit mode: marks the row deleted (DELETE), or not (RECALL); post() stores it.
    void setDeleted(bool deleted);
    // Converts to the OEM code page and pads; refuses (StoreError naming the field, nothing
    // changed) text that is too long or that the code page cannot store. Dates are taken
    // as "YYYYMMDD", "YYYY-MM-DD", "dd/mm/yyyy" or "dd/mm/yy" (the century from the epoch).
    void setFieldText(std::string_view fieldName, std::string_view utf8);
    // Stores the edited row (only the changed fields, under the record lock; a new row is
    // appended under the header lock); the same row stays current even if it no longer
    // passes the filter. Throws LockedError, writing nothing, when the lock stays taken.
    void post();
    void cancel();

    // Holds the record lock of the current row until unlockRecord() or close();
    // throws LockedError when another process holds it.
    void lockRecord();
    void unlockRecord();

private:
    void requireOpen() const;
    void requireBrowsing() const;
    void requireWritable() const;
    // The first record of `run` (whole records back to back) that is visible; the number of
    // records when none is.
    std::size_t firstVisible(std::span<const std::uint8_t> run) const;
    bool seekVisible(std::uint32_t from);
    const FieldDef& fieldNamed(std::string_view fieldName) const;
    void storeMemos();

    const Environment& env_;
    std::string alias_;
    std::string fileName_;
    std::string filterText_;
    bool filtered_ = false;
    std::unique_ptr<TableFile> file_;
    struct Cursor;
    std::unique_ptr<Cursor> cursor_;
};

}  // namespace store
