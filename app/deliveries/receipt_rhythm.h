// When a sent message is asked about: soon after the send, when news is likely, then more
// and more rarely, for three days at most. Ten looks bound what following costs the
// server (1000 messages a day: at most 10 000 requests a day, one every 9 s).
#pragma once

#include <cstdint>
#include <optional>

namespace app {

// Seconds after the send of each look, with the first look a minute after it.
inline constexpr std::int64_t kLookAfterS[] = {
    60, 180, 600, 1800, 5400, 4 * 3600, 8 * 3600, 16 * 3600, 32 * 3600, 72 * 3600,
};

struct ReceiptRhythm {
    // The whole rhythm scales with the first look ([Deliveries] FirstLookAfterS), so a test
    // can follow a message's three days in seconds.
    std::int64_t firstLookS = 60;

    // When the look after `looksDone` looks falls due; nothing once the looks are spent.
    std::optional<std::int64_t> nextLookS(std::int64_t sentS, int looksDone) const;
    // How long a message is followed at most: until its last look.
    std::int64_t followForS() const;
};

}  // namespace app
