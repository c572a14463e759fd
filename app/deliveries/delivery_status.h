// The statuses a sent message goes through, as the server writes them, and what the desk
// reads for each. A status only moves forward: a late or repeated answer never takes a
// message back.
#pragma once

#include <string_view>

namespace app {

struct StatusWord {
    const char* word;   // the server's own word, kept as it writes it
    int rank;           // how far the message got; a lower rank never replaces a higher one
    const char* words;  // in Portuguese, for the desk
    const char* ticks;  // as WhatsApp draws them
    bool lastStep;      // nothing follows it: the message is no longer asked about
};

inline constexpr StatusWord kStatusWords[] = {
    {"PENDING", 0, "pendente", "🕓", false},
    {"SERVER_ACK", 1, "enviada", "✓", false},
    // An error is news only while the phone has not confirmed the message.
    {"ERROR", 2, "erro na entrega", "⚠", false},
    {"DELIVERY_ACK", 3, "entregue", "✓✓", false},
    {"READ", 4, "lida", "✓✓", true},
    {"PLAYED", 5, "ouvida", "✓✓", true},
};

// What the desk reads for a row the server refused, and for a sent message whose phone
// has not confirmed it in time.
inline constexpr char kRefusedWords[] = "recusada";
inline constexpr char kNotDeliveredWords[] = "não entregue";

// nullptr for a word the server line does not use.
const StatusWord* statusWord(std::string_view word);
// True when `next` is a known status further along than `current` (empty: none yet).
bool movesForward(std::string_view current, std::string_view next);
// True once the phone has confirmed the message (delivered, read or played).
bool delivered(std::string_view word);

}  // namespace app
