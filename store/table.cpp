/*
 * Gives one row at a time from a shared table file, hides rows the filter or the deleted setting
 * excludes, and buffers an edit until it is stored. Environment supplies the folder, code page,
 * lock scheme and other settings; TableFile does the disk work; Cursor holds the current row, the
 * pending edit, the compiled filter and a held lock. The scanning moves, first() and next(), go
 * through seekVisible(). A change starts with edit() or append(), is built up by setFieldText()
 * and setDeleted(), and ends in post() or cancel(). Moves are refused until then.
 */
#include "store/table.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <vector>

#include "store/field_text.h"
#include "store/filter.h"
#include "store/lock.h"
#include "store/table_file.h"

namespace store {

namespace {

std::string upperAscii(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // signed char gives for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Only the tail is cut: "AB", a blank and a NUL give "AB", while blanks inside the text stay. Text
// of nothing but blanks becomes empty.
std::string trimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// A change asked for while the row is only being read (no edit() or append() first).
std::string notEditing(const std::string& fileName) {
    return "a tabela " + fileName + " não está em edição";
}

}  // namespace

// --- Environment ---------------------------------------------------------------------

void Environment::registerAlias(const std::string& alias, const std::filesystem::path& folder) {
    // Registering an alias again, in whatever case, replaces its folder: "docenv" and "DOCENV"
    // share one key.
    folders_[upperAscii(alias)] = folder;
}

std::filesystem::path Environment::folderOf(const std::string& alias) const {
    const auto found = folders_.find(upperAscii(alias));
    if (found == folders_.end()) throw StoreError("o alias " + alias + " não foi registrado");
    if (found->second.empty()) throw StoreError("o alias " + alias + " não tem pasta");
    return found->second;
}

// --- Table -----------------------------------------------------------------------------

struct Table::Cursor {
    // In Edit both original and edited are filled; in Insert original stays empty because there is
    // no row on disk to compare with.
    enum class Mode { Browse, Edit, Insert };

    std::uint32_t recNo = 0;  // current row, 0 when none
    bool eof = true;
    std::vector<std::uint8_t> row;  // bytes of the current row

    Mode mode = Mode::Browse;
    std::vector<std::uint8_t> original;  // the row as it was on disk when the edit began
    // Working copy that takes the changes. row keeps the old bytes until post() moves this over
    // it, so cancel() has nothing to restore there.
    std::vector<std::uint8_t> edited;
    // Memo text waits here until post(), because its block is allocated only under the header
    // lock. The pointers refer to field definitions of the open file's layout and must not outlive
    // it.
    std::vector<std::pair<const FieldDef*, std::string>> memoEdits;  // stored bytes

    Filter filter;       // compiled against the open file while the filter is on
    RangeLock heldLock;  // lockRecord()
    // Kept apart from recNo because the cursor may move on while the lock stays on the earlier
    // row.
    std::uint32_t heldRecNo = 0;
    std::function<std::string(const FieldDef&, std::uint32_t)> memoForFilter;
};

Table::Table(const Environment& env, std::string alias, std::string fileName)
    : env_(env),
      alias_(std::move(alias)),
      fileName_(std::move(fileName)),
      cursor_(std::make_unique<Cursor>()) {}

// Defaulted here, where Cursor and TableFile are complete types, as unique_ptr needs. cursor_ is
// declared after file_, so it is destroyed first and its lock goes before the file does.
Table::~Table() = default;

void Table::open() {
    if (file_) return;
    const std::filesystem::path folder = env_.folderOf(alias_);
    auto file = std::make_unique<TableFile>(findFileIgnoringCase(folder, fileName_),
                                            env_.oemCodePage(), env_.lockScheme());
    Filter filter;
    // Compiled before file_ is assigned: a filter that does not fit this layout throws and leaves
    // the table closed.
    if (filtered_) filter = Filter::compile(filterText_, file->layout(), file->codePage());
    file_ = std::move(file);
    *cursor_ = Cursor();
    cursor_->filter = std::move(filter);
    try {
        first();
    } catch (...) {
        // A failed first scan closes the table again, so open() either ends on a positioned cursor
        // or leaves nothing open.
        close();
        throw;
    }
}

void Table::close() {
    if (!file_) return;
    *cursor_ = Cursor();  // drops a pending edit and any held lock
    file_.reset();
}

bool Table::isOpen() const { return file_ != nullptr; }

std::optional<TableLook> Table::look() const {
    try {
        return lookAt(findFileIgnoringCase(env_.folderOf(alias_), fileName_));
    } catch (const StoreError&) {
        // Only StoreError turns into an empty result; other exceptions reach the caller.
        return std::nullopt;
    }
}

void Table::setFilter(const std::string& expression) {
    if (file_ && filtered_) {
        requireBrowsing();
        // Compiling comes before the text is stored, so a bad expression throws with the old
        // filter and its text still in force.
        cursor_->filter = Filter::compile(expression, file_->layout(), file_->codePage());
        filterText_ = expression;
        first();
        return;
    }
    // With no compiled filter in use only the syntax is checked. Field names are matched to a
    // layout later, when open() or setFiltered() compiles the text.
    Filter::checkSyntax(expression);
    filterText_ = expression;
}

void Table::setFiltered(bool on) {
    if (file_) {
        requireBrowsing();
        cursor_->filter =
            on ? Filter::compile(filterText_, file_->layout(), file_->codePage()) : Filter();
        // Set after compiling, so a filter that fails to compile leaves the switch as it was.
        filtered_ = on;
        first();
        return;
    }
    filtered_ = on;
}

void Table::requireOpen() const {
    if (!file_) throw StoreError("a tabela " + fileName_ + " não está aberta");
}

// Asked by post() and lockRecord(), not by edit(): a read-only table accepts an edit and refuses
// it when it is stored.
void Table::requireWritable() const {
    requireOpen();
    if (!file_->writable()) {
        throw StoreError("A tabela " + fileName_ +
                         " só pode ser lida por este usuário: peça ao suporte permissão de "
                         "gravação na pasta dela");
    }
}

void Table::requireBrowsing() const {
    requireOpen();
    if (cursor_->mode != Cursor::Mode::Browse) {
        throw StoreError("a tabela " + fileName_ +
                         " tem uma alteração que não foi gravada nem cancelada");
    }
}

std::size_t Table::firstVisible(std::span<const std::uint8_t> run) const {
    // Built once per Cursor and then reused. It looks up file_ through this when called, which
    // works because a Table cannot be copied or moved.
    if (!cursor_->memoForFilter) {
        cursor_->memoForFilter = [this](const FieldDef& field, std::uint32_t block) {
            return file_->readMemo(field, block);
        };
    }
    return cursor_->filter.firstMatch(run, file_->layout().recordLength, env_.deletedHidden(),
                                      &cursor_->memoForFilter);
}

bool Table::seekVisible(std::uint32_t from) {
    Cursor& c = *cursor_;
    const std::uint32_t length = file_->layout().recordLength;
    bool refreshed = false;
    std::uint32_t recNo = from;
    // Record numbers start at 1, so 0 means nothing to scan; it also stops the loop if the number
    // wraps around.
    while (recNo != 0) {
        if (recNo > file_->recordCount()) {
            // Rows another process appended while we scan are part of the table too.
            if (refreshed || recNo > file_->refreshRecordCount()) break;
            // The count is refreshed at most once per scan, so a process that keeps appending
            // cannot hold the scan here forever.
            refreshed = true;
        }
        const auto run = file_->bufferedRecords(recNo);
        if (run.empty()) break;
        // With 50-byte records, a 500-byte run starting at record 11 holds 10 records. A match at
        // index 3 makes record 14 current; no match returns 10 and the scan goes on at 21.
        const std::size_t count = run.size() / length;
        const std::size_t found = firstVisible(run);
        if (found < count) {
            const auto record = run.subspan(found * length, length);
            c.recNo = recNo + static_cast<std::uint32_t>(found);
            c.row.assign(record.begin(), record.end());
            c.eof = false;
            return true;
        }
        recNo += static_cast<std::uint32_t>(count);
    }
    // recNo and row are left alone; first() clears them itself when nothing is visible, while
    // next() relies on them staying.
    c.eof = true;
    return false;
}

void Table::first() {
    requireBrowsing();
    // Without dropping the buffer the scan could show rows as they were before another process
    // changed them.
    file_->dropBuffer();
    file_->refreshRecordCount();
    if (!seekVisible(1)) {
        cursor_->recNo = 0;
        cursor_->row.clear();
    }
}

// Calling this again at the end scans once more from the row after the current one, so rows
// appended since then can still be found.
void Table::next() {
    requireBrowsing();
    if (cursor_->recNo == 0) {
        cursor_->eof = true;
        return;
    }
    // At the end the last visible row stays current, with eof() set.
    seekVisible(cursor_->recNo + 1);
}

bool Table::eof() const { return !file_ || cursor_->eof; }

// Differs from eof(): after the last row eof() is true, but that row is still current and this
// stays false.
bool Table::isEmpty() const { return !file_ || cursor_->recNo == 0; }

std::uint32_t Table::recNo() const { return file_ ? cursor_->recNo : 0; }

void Table::refresh() {
    requireBrowsing();
    Cursor& c = *cursor_;
    if (c.recNo == 0) return;
    // Neither the filter nor the deleted mark is checked again, so a row that has become hidden
    // stays current. A row that can no longer be read leaves no current row.
    if (!file_->readRecord(c.recNo, c.row)) {
        c.recNo = 0;
        c.row.clear();
        c.eof = true;
    }
}

const FieldDef& Table::fieldNamed(std::string_view fieldName) const {
    requireOpen();
    const FieldDef* field = file_->layout().find(fieldName);
    if (!field) {
        throw StoreError("a tabela " + fileName_ + " não tem o campo " + std::string(fieldName));
    }
    return *field;
}

bool Table::hasField(std::string_view fieldName) const {
    requireOpen();
    return file_->layout().find(fieldName) != nullptr;
}

std::string Table::fieldText(std::string_view fieldName) const {
    const FieldDef& field = fieldNamed(fieldName);
    const Cursor& c = *cursor_;
    const bool editing = c.mode != Cursor::Mode::Browse;
    if (editing) {
        // A pending memo is found by the address of its field definition; its text is not in the
        // row bytes yet. Memos not changed in this edit are read through the block number in
        // edited.
        for (const auto& [memoField, stored] : c.memoEdits) {
            if (memoField == &field) return file_->codePage().toUtf8(trimRight(stored));
        }
    }
    const std::vector<std::uint8_t>& bytes = editing ? c.edited : c.row;
    // No current row while browsing: the field reads as empty text instead of raising an error.
    if (bytes.empty()) return {};
    FieldValue value = decodeField(file_->layout(), field, bytes);
    std::string stored =
        value.inMemo ? file_->readMemo(field, value.memoBlock) : std::move(value.stored);
    return file_->codePage().toUtf8(trimRight(std::move(stored)));
}

bool Table::goTo(std::uint32_t recNo) {
    requireBrowsing();
    Cursor& c = *cursor_;
    // Read into a local buffer, so returning false leaves the current row untouched.
    std::vector<std::uint8_t> row;
    if (recNo == 0 || !file_->readRecord(recNo, row)) return false;
    if (env_.deletedHidden() && !row.empty() && row[0] == kDeletedMark) return false;
    c.recNo = recNo;
    c.row = std::move(row);
    c.eof = false;
    return true;
}

void Table::append() {
    requireBrowsing();
    Cursor& c = *cursor_;
    // recNo still names the earlier row until post() assigns the new number, so cancel() goes back
    // to that row.
    c.original.clear();
    c.edited = blankRecord(file_->layout());
    c.mode = Cursor::Mode::Insert;
    c.memoEdits.clear();
}

void Table::setDeleted(bool deleted) {
    Cursor& c = *cursor_;
    if (c.mode == Cursor::Mode::Browse) {
        throw StoreError(notEditing(fileName_));
    }
    // Byte 0 of a record is its deleted mark. Only the edited copy changes here.
    c.edited[0] = deleted ? kDeletedMark : std::uint8_t(' ');
}

void Table::edit() {
    requireBrowsing();
    Cursor& c = *cursor_;
    if (c.recNo == 0) {
        append();
        return;
    }
    // Start from what is on disk now, so only our own changes count as changes.
    if (!file_->readRecord(c.recNo, c.original)) {
        throw StoreError("o registro " + std::to_string(c.recNo) + " de " + fileName_ +
                         " não existe mais");
    }
    c.edited = c.original;
    // The mode changes only after the read has succeeded, so a vanished row leaves the table
    // browsing.
    c.mode = Cursor::Mode::Edit;
    c.memoEdits.clear();
}

void Table::setFieldText(std::string_view fieldName, std::string_view utf8) {
    const FieldDef& field = fieldNamed(fieldName);
    Cursor& c = *cursor_;
    if (c.mode == Cursor::Mode::Browse) {
        throw StoreError(notEditing(fileName_));
    }
    if (utf8.find('\0') != std::string_view::npos) {
        throw StoreError("o campo " + field.name + " não aceita o caractere nulo");
    }
    std::optional<std::string> stored = file_->codePage().fromUtf8(utf8);
    if (!stored) {
        // Said to the person who typed the text: which field, and what to do about it.
        throw StoreError("o campo " + field.name + " tem caracteres que a página de código " +
                         file_->codePage().name() +
                         " não grava (um travessão, aspas curvas ou um emoji, por exemplo): "
                         "troque-os por caracteres simples");
    }
    if (isMemoField(file_->layout(), field)) {
        if (field.type != 'M') {
            throw StoreError("o campo " + field.name + " guarda dados binários, não texto");
        }
        // A later text for the same memo replaces the earlier one, so post() stores a single block
        // for the field.
        std::erase_if(c.memoEdits, [&](const auto& e) { return e.first == &field; });
        c.memoEdits.emplace_back(&field, std::move(*stored));
        return;
    }
    // Encoded into a copy, so a value that encodeField() refuses leaves the pending edit as it
    // was.
    std::vector<std::uint8_t> changed = c.edited;
    encodeField(file_->layout(), field, *stored, env_.epoch(), changed);
    c.edited = std::move(changed);
}

// The caller holds the header lock, which serialises memo block allocation.
void Table::storeMemos() {
    Cursor& c = *cursor_;
    for (const auto& [field, stored] : c.memoEdits) {
        // Puts the new block number into edited, so this must run before the row itself is
        // written.
        encodeMemoPointer(file_->layout(), *field, file_->appendMemo(*field, stored), c.edited);
    }
}

void Table::post() {
    requireWritable();
    Cursor& c = *cursor_;
    if (c.mode == Cursor::Mode::Browse) {
        throw StoreError(notEditing(fileName_));
    }
    if (c.mode == Cursor::Mode::Insert) {
        // One lock covers both the memo blocks and the new row, and is held until the end of this
        // branch.
        const AppendLock appending = file_->lockForAppend();
        storeMemos();
        c.recNo = file_->appendRecord(c.edited);
    } else {
        // Memo edits are tested separately because their pointers reach edited only in
        // storeMemos(). An edit that changed nothing takes no lock and writes nothing.
        const bool changed = c.original != c.edited || !c.memoEdits.empty();
        if (changed) {
            RangeLock recordLock;
            // A lock already held through lockRecord() on this same row is used as it is;
            // otherwise one is taken just for this write.
            if (c.heldRecNo != c.recNo || !c.heldLock.held()) {
                recordLock = file_->lockRecord(c.recNo);
            }
            if (!c.memoEdits.empty()) {
                // The header is locked only while memo blocks are allocated, but the record lock
                // lasts until the fields are written.
                const RangeLock header = file_->lockHeader();
                storeMemos();
            }
            file_->writeChangedFields(c.recNo, c.original, c.edited);
        }
    }
    c.row = std::move(c.edited);
    c.eof = false;
    // Reached only on success: an exception above leaves the edit pending, and the caller must
    // post or cancel it.
    cancel();
}

void Table::cancel() {
    Cursor& c = *cursor_;
    c.mode = Cursor::Mode::Browse;
    c.original.clear();
    c.edited.clear();
    c.memoEdits.clear();
}

void Table::lockRecord() {
    requireWritable();
    Cursor& c = *cursor_;
    if (c.recNo == 0) {
        throw StoreError("a tabela " + fileName_ + " não tem registro atual para travar");
    }
    if (c.heldLock.held() && c.heldRecNo == c.recNo) return;
    // The new lock is taken before the old one is replaced, so if it fails the earlier row stays
    // locked and heldRecNo still matches.
    c.heldLock = file_->lockRecord(c.recNo);
    c.heldRecNo = c.recNo;
}

void Table::unlockRecord() {
    cursor_->heldLock.release();
    cursor_->heldRecNo = 0;
}

}  // namespace store
