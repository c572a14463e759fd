// Asking the server's message store whether a message went out: after a send whose answer
// never came, the message may be out or not, and sending it again blindly could double it.
#pragma once

#include <cstdint>
#include <string>

namespace evolution {

class TApiVaVovazo;

enum class LookupAnswer {
    Found,       // the store holds it: it went out
    NotFound,    // the store answers and does not hold it
    CannotTell,  // the store holds nothing at all (a 1.x server without a database)
};

struct SentLookup {
    LookupAnswer answer = LookupAnswer::CannotTell;
    std::string messageId;  // of the message found
};

// Looks for a message of this instance to `number` (normalised like a send, and under the JID
// the servers store many Brazilian numbers under, without the ninth digit) whose text or
// caption is `text` (any audio message when `text` is empty), stamped no earlier than
// `notBeforeS` (Unix seconds; the server's clock may be a little off ours, so a margin is
// allowed). POST "/chat/findMessages/{instance}"; throws the client's failure kinds.
SentLookup findSentMessage(const TApiVaVovazo& client, const std::string& number,
                           const std::string& text, std::int64_t notBeforeS);

// How far the server's clock may be behind ours before a message is missed.
inline constexpr std::int64_t kClockMarginS = 120;

}  // namespace evolution
