/*
 * Looks words up in kStatusWords and judges them by rank, so that table alone decides the order.
 */
#include "delivery_status.h"

namespace app {

const StatusWord* statusWord(std::string_view word) {
    for (const StatusWord& s : kStatusWords) {
        if (word == s.word) return &s;
    }
    return nullptr;
}

bool movesForward(std::string_view current, std::string_view next) {
    const StatusWord* to = statusWord(next);
    if (!to) return false;
    const StatusWord* from = statusWord(current);
    // An empty or unknown current word yields to any known one; an equal rank does not.
    return !from || to->rank > from->rank;
}

bool delivered(std::string_view word) {
    const StatusWord* s = statusWord(word);
    return s && s->rank >= statusWord("DELIVERY_ACK")->rank;
}

}  // namespace app
