// The dispatch journal: a small file beside the queue that says which row is in hand and
// how far it got, so that a program started after a crash finishes what the last one left
// instead of sending a row twice or leaving a sent row's document behind. It also keeps the
// rows waiting for a retry, so a restart honours their pause.
//
// A fixed number of fixed-width slots (journal_entry.h): the file never grows with the
// queue. Each step is one write of one slot, flushed to the disk. A program holds a lock on
// each slot it works on, so two copies on one queue never take the same slot and each can
// see a slot whose program is gone (its lock went with it). Locks lie past the end of the
// file, so on Windows they never stop anyone reading it.
//
// A damaged, truncated or foreign journal is set aside (copied or renamed, with a note)
// and started afresh; a journal that cannot be used at all leaves dispatch as it was
// without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "journal_entry.h"
#include "store/system_file.h"

namespace app {

inline constexpr char kJournalFileName[] = "vexto-whatsapp.journal";

struct JournalSlot {
    std::size_t index = 0;
    JournalEntry entry;
    bool heldElsewhere = false;  // another running program works on it
};

class Journal {
public:
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kHeaderBytes = 64;

    // `note` receives what support should read in the log (a journal set aside).
    Journal(std::filesystem::path file, std::function<void(const std::string&)> note);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // False once the file could not be opened or created (noted once), and while it
    // fails its check.
    bool usable();
    // The file cannot be opened or written at all: dispatch goes on as without a journal.
    bool off() const { return failed_; }

    // The slots in use, as the file holds them now.
    std::vector<JournalSlot> entries();
    // Takes the slot of this row, or a free one; nullopt when another program holds the
    // row's slot, when none is free, or when the journal cannot be used.
    std::optional<std::size_t> claim(std::uint32_t record, std::uint64_t fingerprint);
    // Takes a slot another program left (it is gone); false when it is still held.
    bool adopt(std::size_t index);
    // One step, flushed to the disk unless `durable` is false; false when it could not be
    // written (noted).
    bool write(std::size_t index, const JournalEntry& entry, bool durable = true);
    // Lets go of a slot taken by claim() or adopt(); with `free`, it is emptied first. The
    // emptying is not flushed: lost in a crash, it leaves a finished entry that the next look
    // drops (a step of its own would cost every row another flush).
    void release(std::size_t index, bool free);

private:
    bool open();
    void checkFile();
    void setAside(const std::string& why, bool keepUsing);
    std::string readAll();
    bool heldByUs(std::size_t index) const { return held_.count(index) != 0; }
    bool writeFailed(const std::string& why);

    std::filesystem::path path_;
    std::function<void(const std::string&)> note_;
    store::SystemFile file_;
    bool failed_ = false;
    bool checkFailed_ = false;   // noted; said again only after a check that passed
    bool writeFailing_ = false;  // likewise for a step's write or flush
    bool readFailing_ = false;   // a read failed and was said; said again after one passes
    std::set<std::size_t> held_;
};

// The first bytes of every journal: what a reader checks before trusting the rest.
std::string journalHeader();

// For support: the slots in use as the file at `path` holds them, read without a lock and
// without changing anything (heldElsewhere is not known there). Nothing when there is no
// journal or it is not one; a damaged slot is left out.
std::vector<JournalSlot> readJournalFile(const std::filesystem::path& path);

}  // namespace app
