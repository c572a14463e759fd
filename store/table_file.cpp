#include "store/table_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <thread>

#include "store/file_stamp.h"
#include "store/file_texts.h"
#include "store/path_text.h"
#include "store/table.h"

namespace store {

namespace {

// Large enough to make a scan a few big reads, small enough to keep memory flat.
constexpr std::size_t kChunkBytes = 256 * 1024;
// A table being appended by another engine may show a count a moment before its record.
constexpr int kOpenAttempts = 3;
// Three attempts mean two pauses, so a file that is really damaged costs about 40 ms before the
// error.
constexpr auto kOpenRetryPause = std::chrono::milliseconds(20);
// How long a read waits for another program's append to end before going on without it.
constexpr auto kAppendPatience = std::chrono::milliseconds(250);

// Sizes are compared first because std::equal reads as many bytes from b as a has. The comparison
// goes byte by byte, so a letter that takes several bytes in UTF-8 is not folded as a letter.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::span<std::uint8_t> asBytes(std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

TableLayout readLayout(const SystemFile& file) {
    for (int attempt = 1;; ++attempt) {
        try {
            std::array<std::uint8_t, kFixedHeaderSize> fixed{};
            if (file.readAt(0, fixed) != fixed.size()) {
                throw StoreError(kTooShortForATable);
            }
            std::vector<std::uint8_t> header(announcedHeaderLength(fixed));
            if (header.size() < kFixedHeaderSize) {
                throw StoreError("o tamanho do cabeçalho é pequeno demais");
            }
            if (file.readAt(0, asBytes(header)) != header.size()) {
                throw StoreError(kHeaderPastTheFile);
            }
            return parseLayout(header, file.size());
        } catch (const StoreError& e) {
            if (attempt >= kOpenAttempts) {
                throw StoreError(utf8Of(file.path().filename()) +
                                 " não é uma tabela válida: " + e.what());
            }
            std::this_thread::sleep_for(kOpenRetryPause);
        }
    }
}

// "Orders.DBF" with a Dbt memo gives "Orders.dbt"; the lookup ignores case, so "Orders.DBT" is
// found too. Any other kind gives ".fpt", so callers rule out None first.
std::string memoFileName(const std::filesystem::path& table, MemoKind kind) {
    return utf8Of(table.stem()) + (kind == MemoKind::Dbt ? ".dbt" : ".fpt");
}

// Engines append under their header lock and may raise the count before the record is
// complete, so a count read while that lock is held is not to be trusted. False when the
// append is still going on after a short wait.
bool appendsSettled(const SystemFile& file, LockScheme scheme) {
    using Clock = std::chrono::steady_clock;
    const std::vector<ByteRange> header = headerLockRanges(scheme);
    const auto deadline = Clock::now() + kAppendPatience;
    auto pause = std::chrono::milliseconds(2);
    while (lockedElsewhere(file.fd(), header)) {
        // Tested only after a lock was seen, so a free header returns true without sleeping. The
        // last pause can carry the wait up to about 20 ms past the deadline.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        // The pauses run 2, 4, 8, 16 and then 20 ms: a short append is noticed quickly, and a long
        // one is not polled too often.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

// At open there is no earlier count to fall back on: after the wait, the file is read as
// it stands.
TableLayout settledLayout(const SystemFile& file, LockScheme scheme) {
    appendsSettled(file, scheme);
    return readLayout(file);
}

}  // namespace

std::optional<TableLook> lookAt(const std::filesystem::path& path) {
    std::array<std::uint8_t, kFixedHeaderSize> fixed{};
    const std::optional<FileStamp> stamp = stampAndHead(path, fixed);
    if (!stamp) return std::nullopt;
    TableLook look;
    look.table = *stamp;
    // This is the count as announced, not checked against the file size or a running append. It
    // serves to compare two looks, not to bound a scan.
    look.recordCount = announcedRecordCount(fixed);
    std::copy_n(fixed.begin() + kUpdateDateOffset, look.updated.size(), look.updated.begin());
    const MemoKind memo = memoKindOfVersion(fixed[0]);
    if (memo != MemoKind::None) {
        try {
            look.memo = stampOf(findFileIgnoringCase(path.parent_path(), memoFileName(path, memo)));
        } catch (const StoreError&) {
            // No memo file: the look says so by holding none.
        }
    }
    return look;
}

// A folder as its system writes it (backslashes on Windows), for the person who reads it.
std::string shownFolder(const std::filesystem::path& folder) { return shownPath(folder); }

std::filesystem::path findFileIgnoringCase(const std::filesystem::path& folder,
                                           const std::string& name) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw StoreError("A pasta " + shownFolder(folder) +
                         " não existe: confira o número da empresa na linha de comando e se o "
                         "sistema de gestão já criou a pasta da empresa");
    }
    const std::filesystem::path exact = folder / pathFromUtf8(name);
    if (std::filesystem::is_regular_file(exact, error)) return exact;
    std::vector<std::filesystem::path> matches;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (sameIgnoringCase(utf8Of(entry.path().filename()), name)) {
            matches.push_back(entry.path());
        }
    }
    if (matches.empty()) {
        throw StoreError("O arquivo " + name + " não foi encontrado na pasta " +
                         shownFolder(folder) +
                         ": confira se o sistema de gestão já configurou esta empresa");
    }
    if (matches.size() > 1) {
        std::sort(matches.begin(), matches.end());
        std::string names;
        for (const auto& m : matches) names += (names.empty() ? "" : ", ") + utf8Of(m.filename());
        throw StoreError("Há vários arquivos na pasta " + shownFolder(folder) + " com o nome " +
                         name + " (" + names + "): deixe só um deles");
    }
    return matches.front();
}

// layout_ is read through file_, so file_ must stay declared before it: members are initialised in
// declaration order, whatever the order of this list.
TableFile::TableFile(const std::filesystem::path& path, const std::string& codePage,
                     LockScheme lockScheme)
    : file_(SystemFile::openShared(path)),
      lockScheme_(lockScheme),
      codePage_(codePage),
      layout_(settledLayout(file_, lockScheme)) {
    openMemo();
    file_.adviseSequential();
}

void TableFile::openMemo() {
    if (layout_.memo == MemoKind::None) return;
    // LockedError derives from StoreError, so it has to be caught first; otherwise a memo file in
    // use would be recorded as a memo problem.
    try {
        memo_.emplace(SystemFile::openShared(findFileIgnoringCase(
                          path().parent_path(), memoFileName(path(), layout_.memo))),
                      layout_.memo);
    } catch (const LockedError&) {
        throw;  // the table is in exclusive use, not damaged
    } catch (const StoreError& e) {
        // Kept instead of thrown, so the table still opens for its other fields; readMemo and
        // appendMemo report it when a memo is needed.
        memoProblem_ = e.what();
    }
}

std::uint32_t TableFile::completeRecordCount() const {
    std::array<std::uint8_t, kFixedHeaderSize> fixed{};
    if (file_.readAt(0, fixed) != fixed.size()) {
        throw StoreError(displayName() + " foi encurtado por outro programa");
    }
    const std::uint64_t size = file_.size();
    const std::uint64_t complete =
        size > layout_.headerLength ? (size - layout_.headerLength) / layout_.recordLength : 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(announcedRecordCount(fixed), complete));
}

std::uint32_t TableFile::refreshRecordCount() {
    std::uint32_t count = completeRecordCount();
    // An equal or lower count is taken at once; only growth may show a record still being written.
    // If 10 were known and 11 is announced, the result stays 10 while the append runs on.
    if (count > layout_.recordCount) {
        // The new records are left for a later look while their append is going on.
        if (!appendsSettled(file_, lockScheme_)) return layout_.recordCount;
        // Read again because the first count may date from the middle of the append.
        count = completeRecordCount();
    }
    layout_.recordCount = count;
    return count;
}

std::span<const std::uint8_t> TableFile::bufferedRecords(std::uint32_t recNo) {
    if (recNo == 0) return {};
    // After dropBuffer() the chunk counts no records, so this test holds for any recNo and forces
    // a read.
    if (recNo < chunkFirst_ || recNo >= chunkFirst_ + chunkCount_) {
        // Records of 100 bytes give 2621 per chunk; a record longer than the chunk size would give
        // 0, hence the minimum of 1.
        const std::uint32_t perChunk = static_cast<std::uint32_t>(
            std::max<std::size_t>(1, kChunkBytes / layout_.recordLength));
        // With 50 records known, recNo 41 asks for 10. A recNo past the count asks for 1, as the
        // max keeps the subtraction from wrapping.
        const std::uint32_t wanted =
            std::min<std::uint32_t>(perChunk, std::max(layout_.recordCount, recNo) - recNo + 1);
        // Grown as needed: a small table (or one open for a single row) stays small.
        if (chunk_.size() < std::size_t(wanted) * layout_.recordLength) {
            chunk_.resize(std::size_t(wanted) * layout_.recordLength);
        }
        const std::size_t got =
            file_.readAt(layout_.recordOffset(recNo),
                         {chunk_.data(), std::size_t(wanted) * layout_.recordLength});
        chunkFirst_ = recNo;
        // The division drops a record that was read only in part. A count of 0 makes the next call
        // read again.
        chunkCount_ = static_cast<std::uint32_t>(got / layout_.recordLength);
        if (chunkCount_ == 0) return {};
    }
    // In a chunk that starts at record 1 and holds 50, recNo 41 skips 40 records and returns the
    // last 10.
    const std::size_t skip = std::size_t(recNo - chunkFirst_) * layout_.recordLength;
    return {chunk_.data() + skip, std::size_t(chunkCount_) * layout_.recordLength - skip};
}

bool TableFile::readRecord(std::uint32_t recNo, std::vector<std::uint8_t>& out) const {
    // Resized even when the read fails, so the contents of out mean nothing after false.
    out.resize(layout_.recordLength);
    return recNo != 0 && file_.readAt(layout_.recordOffset(recNo), asBytes(out)) == out.size();
}

std::string TableFile::readMemo(const FieldDef& field, std::uint32_t block) {
    if (block == 0) return {};
    if (!memo_) throw StoreError("campo " + field.name + ": " + memoProblem_);
    try {
        return memo_->read(block);
    } catch (const StoreError& e) {
        throw StoreError("campo " + field.name + ": " + e.what());
    }
}

std::uint32_t TableFile::appendMemo(const FieldDef& field, std::string_view stored) {
    if (!memo_) throw StoreError("campo " + field.name + ": " + memoProblem_);
    return memo_->append(stored);
}

void TableFile::writeChangedFields(std::uint32_t recNo, std::span<const std::uint8_t> before,
                                   std::span<const std::uint8_t> after) const {
    // Our changed fields over the row as it is on the disk now (read under the record lock:
    // fields another program changed since stay its own), written back in one write, so
    // that a write refused halfway (a network drive that drops) never leaves a row with
    // some of our fields and not the others.
    const std::uint64_t base = layout_.recordOffset(recNo);
    std::vector<std::uint8_t> row(layout_.recordLength);
    file_.readExactly(base, row);
    bool changed = false;
    if (before[0] != after[0]) {
        row[0] = after[0];
        changed = true;
    }
    for (const FieldDef& field : layout_.fields) {
        const auto old = before.subspan(field.offset, field.length);
        const auto now = after.subspan(field.offset, field.length);
        if (!std::equal(old.begin(), old.end(), now.begin())) {
            std::copy(now.begin(), now.end(), row.begin() + field.offset);
            changed = true;
        }
    }
    if (changed) file_.writeAt(base, row);
}

RangeLock TableFile::lockRecord(std::uint32_t recNo) const {
    return RangeLock(fd(), recordLockRanges(lockScheme_, layout_, recNo),
                     "o registro " + std::to_string(recNo) + " de " + displayName());
}

RangeLock TableFile::lockHeader() const {
    return RangeLock(fd(), headerLockRanges(lockScheme_), "o cabeçalho de " + displayName());
}

AppendLock TableFile::lockForAppend() const {
    AppendLock lock;
    lock.header = lockHeader();
    std::array<std::uint8_t, kFixedHeaderSize> fixed{};
    file_.readExactly(0, fixed);
    const std::uint32_t count = announcedRecordCount(fixed);
    if (count == UINT32_MAX) throw StoreError(fileFull(displayName()));
    lock.record = lockRecord(count + 1);
    return lock;
}

std::uint32_t TableFile::appendRecord(std::span<const std::uint8_t> record) {
    std::array<std::uint8_t, kFixedHeaderSize> fixed{};
    file_.readExactly(0, fixed);
    const std::uint32_t count = announcedRecordCount(fixed);
    const std::uint64_t end = layout_.headerLength + std::uint64_t(count) * layout_.recordLength;
    if (end > file_.size()) {
        throw StoreError(displayName() +
                         ": o cabeçalho conta mais registros do que o arquivo contém");
    }
    if (count == UINT32_MAX) throw StoreError(fileFull(displayName()));

    // The record and its end mark go first, so a reader that follows the count never
    // sees a record that is not there yet.
    std::vector<std::uint8_t> bytes(record.begin(), record.end());
    bytes.push_back(kEndOfFile);
    file_.writeAt(end, bytes);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<std::uint8_t, 7> stamp{};  // date YY MM DD, then the record count
    stampUpdateDate(std::span<std::uint8_t, 3>(stamp.data(), 3), local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday);
    writeLe32(stamp.data() + 3, count + 1);
    file_.writeAt(kUpdateDateOffset, stamp);
    layout_.recordCount = count + 1;
    return count + 1;
}

}  // namespace store
