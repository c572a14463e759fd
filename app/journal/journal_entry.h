// One slot of the dispatch journal as text: a fixed-width line that support can read with
// any pager, and that the program can tell apart from a torn or foreign one (its CRC).
//
//   STATE <TAB> record=N <TAB> fp=HEX <TAB> at=MS <TAB> tries=N <TAB> since=S <TAB> due=S
//         <TAB> lookup=0|1 <TAB> id=TEXT <TAB> path=TEXT <TAB> crc=HEX8   (spaces)  LF
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Where a row stands in its way out. Each step is written before the next one starts.
enum class JournalState {
    Free,     // nothing in hand
    Sending,  // the request is about to leave: its outcome is unknown until the next step
    Marked,   // the server gave the message id: the row is (being) marked "E" and its
              // document is still to be deleted; never sent again
    Refused,  // a final refusal: the row is to be marked "E", its document kept
    Retry,    // a passing failure: the row stays pending until `dueS`
};

struct JournalEntry {
    JournalState state = JournalState::Free;
    std::uint32_t record = 0;
    std::uint64_t fingerprint = 0;  // of the row's record number and its three fields
    std::int64_t atMs = 0;          // wall clock when the step was written
    int tries = 0;                  // failed tries so far
    std::int64_t sinceS = 0;        // first failure (wall clock, seconds)
    std::int64_t dueS = 0;          // next try not before (wall clock, seconds)
    bool lookUp = false;            // ask the server before sending again
    std::string messageId;
    std::string path;  // the row's document, for finishing its deletion

    bool operator==(const JournalEntry&) const = default;
};

inline constexpr std::size_t kJournalSlotBytes = 512;

// The same three fields in the same record give the same fingerprint; a row the business
// application rewrote or reused gives another.
std::uint64_t rowFingerprint(std::uint32_t record, std::string_view whatsapp,
                             std::string_view msgdoc, std::string_view pathDoc);

const char* journalStateName(JournalState state);

// Exactly kJournalSlotBytes bytes ending in LF. A path too long for the slot is left out.
std::string formatJournalSlot(const JournalEntry& entry);
// nullopt for a slot that is torn, damaged or not ours. A blank slot is Free.
std::optional<JournalEntry> parseJournalSlot(std::string_view slot);

}  // namespace app
