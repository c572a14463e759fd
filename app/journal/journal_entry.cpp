/*
 * Turns a journal entry into one fixed-width text line and back, and computes the fingerprint that
 * tells one queue row's content from another's. Formatting joins the fields with tabs, appends a
 * CRC over them and pads with spaces to the slot's size. Parsing undoes this from the end: it
 * strips the padding and checks the CRC before it reads any field. Both directions share the state
 * names and the CRC constants, so changing either affects slots that are already on disk.
 */
#include "journal_entry.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "app/log/log_line.h"

namespace app {
namespace {

struct StateName {
    JournalState state;
    const char* name;
};

// These names are stored in the file: after a rename, a slot written with the old name no longer
// parses.
constexpr StateName kStates[] = {
    {JournalState::Free, "free"},     {JournalState::Sending, "sending"},
    {JournalState::Marked, "marked"}, {JournalState::Refused, "refused"},
    {JournalState::Retry, "retry"},
};

constexpr std::string_view kCrcField = "\tcrc=";
constexpr std::size_t kCrcDigits = 8;

// The usual reflected CRC-32, worked bit by bit without a table; a slot is short enough for that.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string hex(std::uint64_t value, int digits) {
    // Sixteen hex digits of a 64-bit value, plus the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// The whole text must be the number: "12x", an empty text and a value too large for Number all
// fail.
template <typename Number>
bool parseNumber(std::string_view text, Number& out, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Empty text still gives one empty part, so parseJournalSlot may call front() without a check.
std::vector<std::string_view> splitTabs(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t tab = text.find('\t'); tab != std::string_view::npos;
         tab = text.find('\t', from)) {
        parts.push_back(text.substr(from, tab - from));
        from = tab + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

std::optional<JournalState> stateNamed(std::string_view name) {
    for (const StateName& s : kStates) {
        if (name == s.name) return s.state;
    }
    return std::nullopt;
}

std::string body(const JournalEntry& e, const std::string& path) {
    return std::string(journalStateName(e.state)) + "\trecord=" + std::to_string(e.record) +
           "\tfp=" + hex(e.fingerprint, 16) + "\tat=" + std::to_string(e.atMs) +
           "\ttries=" + std::to_string(e.tries) + "\tsince=" + std::to_string(e.sinceS) +
           "\tdue=" + std::to_string(e.dueS) + "\tlookup=" + (e.lookUp ? "1" : "0") +
           "\tid=" + escapeLogText(e.messageId) + "\tpath=" + escapeLogText(path);
}

// Splits at the first '=', so a value may contain others. An unknown key or a malformed number
// makes the caller refuse the whole slot, while an absent field keeps its default from
// JournalEntry.
bool readField(std::string_view part, JournalEntry& e) {
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = part.substr(0, equals);
    const std::string_view value = part.substr(equals + 1);
    if (key == "record") return parseNumber(value, e.record);
    if (key == "fp") return parseNumber(value, e.fingerprint, 16);
    if (key == "at") return parseNumber(value, e.atMs);
    if (key == "tries") return parseNumber(value, e.tries);
    if (key == "since") return parseNumber(value, e.sinceS);
    if (key == "due") return parseNumber(value, e.dueS);
    if (key == "lookup") {
        e.lookUp = value == "1";
        return value == "0" || value == "1";
    }
    if (key == "id") {
        e.messageId = unescapeLogText(value);
        return true;
    }
    if (key == "path") {
        e.path = unescapeLogText(value);
        return true;
    }
    return false;
}

}  // namespace

std::uint64_t rowFingerprint(std::uint32_t record, std::string_view whatsapp,
                             std::string_view msgdoc, std::string_view pathDoc) {
    // FNV-1a, 64 bits: stable across builds and systems, unlike std::hash.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
        hash ^= 0xFF;  // the separator keeps "ab"+"c" apart from "a"+"bc"
        hash *= 0x100000001b3ull;
    };
    // The number goes in as decimal text, so the machine's byte order does not affect the hash.
    add(std::to_string(record));
    add(whatsapp);
    add(msgdoc);
    add(pathDoc);
    return hash;
}

const char* journalStateName(JournalState state) {
    for (const StateName& s : kStates) {
        if (s.state == state) return s.name;
    }
    return "free";
}

std::string formatJournalSlot(const JournalEntry& entry) {
    // 512 - 1 - 5 - 8 leaves 498 bytes for the fields; the LF, the CRC's key and its digits take
    // the rest.
    const std::size_t room = kJournalSlotBytes - 1 - kCrcField.size() - kCrcDigits;
    std::string text = body(entry, entry.path);
    if (text.size() > room) text = body(entry, {});
    if (text.size() > room) text = body(JournalEntry{}, {});  // an id nobody sends
    // The CRC is computed before its own field is appended, so it covers exactly the text that
    // parseJournalSlot has left after cutting that field off.
    text += std::string(kCrcField) + hex(crc32(text), kCrcDigits);
    text.resize(kJournalSlotBytes - 1, ' ');
    text += '\n';
    return text;
}

std::optional<JournalEntry> parseJournalSlot(std::string_view slot) {
    if (slot.size() != kJournalSlotBytes || slot.back() != '\n') return std::nullopt;
    // Only padding is lost here: a path that ends in spaces still has the CRC field behind it.
    std::string_view text = slot.substr(0, slot.size() - 1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return JournalEntry{};
    // Searched from the end, because the CRC is the last field written.
    const std::size_t crcAt = text.rfind(kCrcField);
    if (crcAt == std::string_view::npos) return std::nullopt;
    std::uint32_t crc = 0;
    if (!parseNumber(text.substr(crcAt + kCrcField.size()), crc, 16)) return std::nullopt;
    text = text.substr(0, crcAt);
    if (crc32(text) != crc) return std::nullopt;
    const std::vector<std::string_view> parts = splitTabs(text);
    const std::optional<JournalState> state = stateNamed(parts.front());
    if (!state) return std::nullopt;
    JournalEntry entry;
    entry.state = *state;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!readField(parts[i], entry)) return std::nullopt;
    }
    return entry;
}

}  // namespace app
