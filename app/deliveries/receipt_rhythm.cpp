#include "receipt_rhythm.h"

#include <iterator>

namespace app {

std::optional<std::int64_t> nextLookS(std::int64_t sentS, int looksDone) {
    if (looksDone < 0 || looksDone >= static_cast<int>(std::size(kLookAfterS))) return std::nullopt;
    return sentS + kLookAfterS[looksDone];
}

}  // namespace app
