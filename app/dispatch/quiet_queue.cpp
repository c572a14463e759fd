#include "quiet_queue.h"

namespace app {

QuietQueue::QuietQueue(const store::Table& queue, std::chrono::milliseconds fullScanEvery,
                       QuietClocks clocks)
    : queue_(queue), fullScanEvery_(fullScanEvery), clocks_(std::move(clocks)) {}

bool QuietQueue::mustScan() {
    // Looking before the scan, not after it: a change made while the scan runs then shows
    // as a difference at the next tick instead of being taken for part of a quiet table.
    std::optional<store::TableLook> look = queue_.look();
    const auto now = clocks_.elapsed();
    const bool fullScanDue = !lastFullScan_ || now - *lastFullScan_ >= fullScanEvery_;
    const bool retryDue = wakeAt_ && now >= *wakeAt_;
    if (look && quiet_ && *look == *quiet_ && !fullScanDue && !retryDue) return false;
    // Until this scan ends with nothing pending, no look is trusted: a scan that fails
    // leaves the next tick to scan again.
    quiet_.reset();
    beforeScan_ = std::move(look);
    beforeScanAt_ = clocks_.wall();
    lastFullScan_ = now;
    return true;
}

void QuietQueue::scanned(bool foundPending, std::optional<std::chrono::milliseconds> wakeIn) {
    wakeAt_.reset();
    if (wakeIn) wakeAt_ = clocks_.elapsed() + *wakeIn;
    if (!foundPending && beforeScan_ && settled(*beforeScan_, beforeScanAt_)) {
        quiet_ = std::move(beforeScan_);
    }
    beforeScan_.reset();
}

bool QuietQueue::settled(const store::TableLook& look,
                         std::chrono::system_clock::time_point at) const {
    const auto settledFile = [&](const store::FileStamp& file) {
        const std::chrono::system_clock::time_point written{
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(file.modifiedNs))};
        const auto age = at - written;
        return age >= kSettleTime || age <= -kSettleTime;
    };
    return settledFile(look.table) && (!look.memo || settledFile(*look.memo));
}

}  // namespace app
