#include "journal.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "app/texts/log_texts.h"
#include "journal_file.h"
#include "store/path_text.h"
#include "store/table.h"

namespace app {
namespace {

// Lock offsets far past the file's end: the whole-journal lock, then one per slot.
constexpr std::uint64_t kLockBase = 0x40000000ull;
// How long a program waits for another to finish its short turn with the whole file.
constexpr auto kTurnWait = std::chrono::milliseconds(2000);
constexpr auto kTurnPoll = std::chrono::milliseconds(2);

std::uint64_t slotOffset(std::size_t index) {
    return Journal::kHeaderBytes + index * kJournalSlotBytes;
}
std::uint64_t slotLock(std::size_t index) { return kLockBase + 1 + index; }
std::uint64_t fileBytes() { return slotOffset(Journal::kSlots); }

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole file to ourselves for one short turn (claiming a slot, mending the file).
class Turn {
public:
    explicit Turn(store::FileHandle fd) : fd_(fd) {
        const auto until = std::chrono::steady_clock::now() + kTurnWait;
        while (!(held_ = store::tryLockBytes(fd_, kLockBase, 1)) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(kTurnPoll);
        }
    }
    ~Turn() {
        if (held_) store::unlockBytes(fd_, kLockBase, 1);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool held() const { return held_; }

private:
    store::FileHandle fd_;
    bool held_ = false;
};

std::string setAsideName(const std::filesystem::path& path) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return path.string() + ".set-aside-" + std::to_string(seconds);
}

}  // namespace

std::string journalHeader() {
    std::string header = "VEXTO-JOURNAL\t1\tslots=" + std::to_string(Journal::kSlots) +
                         "\tslot=" + std::to_string(kJournalSlotBytes);
    header.resize(Journal::kHeaderBytes - 1, ' ');
    return header + '\n';
}

std::vector<JournalSlot> readJournalFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<JournalSlot> slots;
    if (bytes.compare(0, journalHeader().size(), journalHeader()) != 0) return slots;
    for (std::size_t index = 0; slotOffset(index) + kJournalSlotBytes <= bytes.size(); ++index) {
        const std::optional<JournalEntry> entry =
            parseJournalSlot(std::string_view(bytes).substr(slotOffset(index), kJournalSlotBytes));
        if (entry && entry->state != JournalState::Free) slots.push_back({index, *entry, false});
    }
    return slots;
}

Journal::Journal(std::filesystem::path file, std::function<void(const std::string&)> note)
    : path_(std::move(file)), note_(std::move(note)) {}

Journal::~Journal() {
    for (const std::size_t index : held_) store::unlockBytes(file_.fd(), slotLock(index), 1);
}

bool Journal::usable() { return open(); }

bool Journal::open() {
    if (file_.isOpen()) return true;
    if (failed_) return false;
    try {
        // Created if missing, never truncated: another copy may be using it already.
        { std::ofstream create(path_, std::ios::binary | std::ios::app); }
        file_ = store::SystemFile::openShared(path_);
        if (!file_.writable())
            throw store::StoreError(store::shownPath(path_) + texto::kSomenteLeitura);
    } catch (const std::exception& error) {
        failed_ = true;
        file_ = store::SystemFile();
        note_(std::string(texto::kDiarioInutilizavel) + error.what());
        return false;
    }
    // A file that opens but fails its check (a write, a flush or a lock refused) is in use,
    // not off: it is checked again at the next look, and meanwhile no row goes out
    // without its record.
    try {
        checkFile();
    } catch (const std::exception& error) {
        file_ = store::SystemFile();
        if (!checkFailed_) note_(std::string(texto::kDiarioNaoVerificado) + error.what());
        checkFailed_ = true;
        return false;
    }
    checkFailed_ = false;
    return true;
}

std::string Journal::readAll() {
    std::string bytes(fileBytes(), '\0');
    const std::size_t got =
        file_.readAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    bytes.resize(got);
    return bytes;
}

void Journal::setAside(const std::string& why, bool keepUsing) {
    const std::string aside = setAsideName(path_);
    std::error_code error;
    if (keepUsing) {
        std::filesystem::copy_file(path_, aside, error);
    } else {
        file_ = store::SystemFile();
        std::filesystem::rename(path_, aside, error);
        { std::ofstream create(path_, std::ios::binary | std::ios::app); }
        file_ = store::SystemFile::openShared(path_);
    }
    note_(texto::kDiario + why + texto::kGuardadoAParteComo + aside +
          (error ? texto::kFalhou + error.message() + ")" : ""));
}

// A new file gets its header and empty slots; a foreign one is renamed away; a truncated
// or torn one is copied away and its unreadable slots emptied. Nothing of it is sent.
void Journal::checkFile() {
    Turn turn(file_.fd());
    if (!turn.held()) return;  // another copy is mending it right now
    std::string bytes = readAll();
    const std::string header = journalHeader();
    if (!bytes.empty() && bytes.compare(0, header.size(), header) != 0) {
        setAside(texto::kDiarioAlheio, false);
        return checkFile();
    }
    bool copied = false;
    const auto copyOnce = [&](const std::string& why) {
        if (!copied) setAside(why, true);
        copied = true;
    };
    if (!bytes.empty() && bytes.size() < fileBytes()) copyOnce(texto::kDiarioTruncado);
    std::string mended = header;
    for (std::size_t index = 0; index < kSlots; ++index) {
        const std::uint64_t at = slotOffset(index);
        const std::string_view slot = at + kJournalSlotBytes <= bytes.size()
                                          ? std::string_view(bytes).substr(at, kJournalSlotBytes)
                                          : std::string_view();
        std::optional<JournalEntry> entry = parseJournalSlot(slot);
        if (!entry && !slot.empty() && bytes.size() >= fileBytes())
            copyOnce(texto::kDiarioPosicaoDanificada);
        mended += formatJournalSlot(entry.value_or(JournalEntry{}));
    }
    if (mended != bytes) {
        file_.writeAt(0, bytesOf(mended));
        flushToDisk(file_.fd());
    }
}

std::vector<JournalSlot> Journal::entries() {
    std::vector<JournalSlot> slots;
    if (!open()) return slots;
    std::string bytes;
    try {
        bytes = readAll();
        readFailing_ = false;
    } catch (const std::exception& error) {
        // Said once while it lasts (a network drive that dropped fails every look).
        if (!readFailing_) note_(std::string(texto::kDiarioNaoLido) + error.what());
        readFailing_ = true;
        return slots;
    }
    for (std::size_t index = 0; index < kSlots; ++index) {
        const std::uint64_t at = slotOffset(index);
        if (at + kJournalSlotBytes > bytes.size()) break;
        const std::optional<JournalEntry> entry =
            parseJournalSlot(std::string_view(bytes).substr(at, kJournalSlotBytes));
        // A slot torn by a write in progress elsewhere is read again at the next look.
        if (!entry || entry->state == JournalState::Free) continue;
        const bool elsewhere =
            !heldByUs(index) && store::bytesLockedElsewhere(file_.fd(), slotLock(index), 1);
        slots.push_back({index, *entry, elsewhere});
    }
    return slots;
}

std::optional<std::size_t> Journal::claim(std::uint32_t record, std::uint64_t fingerprint) {
    if (!open()) return std::nullopt;
    try {
        Turn turn(file_.fd());
        if (!turn.held()) return std::nullopt;
        std::optional<std::size_t> freeSlot;
        for (const JournalSlot& slot : entries()) {
            if (slot.entry.record != record || slot.entry.fingerprint != fingerprint) continue;
            if (slot.heldElsewhere) return std::nullopt;
            if (!heldByUs(slot.index) && !adopt(slot.index)) return std::nullopt;
            return slot.index;
        }
        std::set<std::size_t> used;
        for (const JournalSlot& slot : entries()) used.insert(slot.index);
        for (std::size_t index = 0; index < kSlots && !freeSlot; ++index) {
            if (used.count(index) == 0 && !heldByUs(index) && adopt(index)) freeSlot = index;
        }
        return freeSlot;
    } catch (const std::exception& error) {
        note_(std::string(texto::kDiarioFalha) + error.what());
        return std::nullopt;
    }
}

bool Journal::adopt(std::size_t index) {
    if (!open() || index >= kSlots) return false;
    if (heldByUs(index)) return true;
    if (!store::tryLockBytes(file_.fd(), slotLock(index), 1)) return false;
    held_.insert(index);
    return true;
}

bool Journal::write(std::size_t index, const JournalEntry& entry, bool durable) {
    if (!open() || !heldByUs(index)) return false;
    try {
        file_.writeAt(slotOffset(index), bytesOf(formatJournalSlot(entry)));
    } catch (const std::exception& error) {
        return writeFailed(std::string(texto::kDiarioNaoGravado) + error.what());
    }
    if (durable && !flushToDisk(file_.fd())) {
        return writeFailed(texto::kDiarioNaoGravadoNoDisco + store::utf8Of(path_));
    }
    writeFailing_ = false;
    return true;
}

// A disk that stays full fails every tick's write: said once, and again only after a write
// that went through.
bool Journal::writeFailed(const std::string& why) {
    if (!writeFailing_) note_(why);
    writeFailing_ = true;
    return false;
}

void Journal::release(std::size_t index, bool free) {
    if (!heldByUs(index)) return;
    if (free) write(index, JournalEntry{}, false);
    store::unlockBytes(file_.fd(), slotLock(index), 1);
    held_.erase(index);
}

}  // namespace app
