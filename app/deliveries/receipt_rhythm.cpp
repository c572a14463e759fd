/*
 * Computes when looks fall due and how long following lasts, scaling the table by firstLookS.
 */
#include "receipt_rhythm.h"

#include <iterator>

namespace app {
namespace {

constexpr int kLooks = static_cast<int>(std::size(kLookAfterS));

}  // namespace

std::optional<std::int64_t> ReceiptRhythm::nextLookS(std::int64_t sentS, int looksDone) const {
    if (looksDone < 0 || looksDone >= kLooks) return std::nullopt;
    // Multiplied before dividing: with firstLookS 2 the fourth look gives 1800 * 2 / 60 = 60,
    // while 2 / 60 would be 0.
    return sentS + kLookAfterS[looksDone] * firstLookS / kLookAfterS[0];
}

std::int64_t ReceiptRhythm::followForS() const {
    return kLookAfterS[kLooks - 1] * firstLookS / kLookAfterS[0];
}

}  // namespace app
