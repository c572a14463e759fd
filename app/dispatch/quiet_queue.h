// Whether a dispatch tick must read the queue, or may trust a glance at it.
//
// Scanning a queue of a few hundred thousand handled rows reads the whole file; on a file
// server, every few seconds, from every desk. A tick that finds nothing to send therefore
// remembers how the table looked (TableLook: a stat and its header), and the next ticks
// scan again only when that look has changed, or when a full scan is due anyway: metadata
// can miss a change (one made within the file system's time granularity, or hidden by a
// share's cached attributes), so a full scan runs at least every `fullScanEvery`.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "store/table.h"

namespace app {

// The two clocks the decision reads; the real ones unless a test sets its own.
struct QuietClocks {
    // For the time since the last full scan.
    std::function<std::chrono::steady_clock::time_point()> elapsed = [] {
        return std::chrono::steady_clock::now();
    };
    // Compared with the file's modification time.
    std::function<std::chrono::system_clock::time_point()> wall = [] {
        return std::chrono::system_clock::now();
    };
};

class QuietQueue {
public:
    // A look whose file was written less than this long before it was taken may be followed
    // by a change the modification time cannot show (coarse time stamps: 2 s on FAT), so
    // it is not trusted. Covers clocks that disagree by as much in either direction.
    static constexpr std::chrono::seconds kSettleTime{2};

    // `fullScanEvery` zero: every tick scans.
    QuietQueue(const store::Table& queue, std::chrono::milliseconds fullScanEvery,
               QuietClocks clocks = {});

    // Takes a look at the table; false when it is the one remembered from the last scan
    // that found nothing, and no full scan is due: then nothing needs reading. True on the
    // first tick, after any change, when the file cannot be looked at, and when a full
    // scan is due; the caller then reopens and scans, and tells scanned() what it found.
    bool mustScan();
    // After the scan mustScan() asked for. Only a scan that found nothing pending makes
    // the look taken before it the quiet one; a row found (and sent, or left locked)
    // means the next tick scans again. Rows that only wait for a retry do not count as
    // found: `wakeIn` (when the first of them falls due) makes a tick scan again then,
    // however quiet the table looks.
    void scanned(bool foundPending, std::optional<std::chrono::milliseconds> wakeIn = std::nullopt);

private:
    bool settled(const store::TableLook& look, std::chrono::system_clock::time_point at) const;

    const store::Table& queue_;
    std::chrono::milliseconds fullScanEvery_;
    QuietClocks clocks_;

    std::optional<store::TableLook> quiet_;  // how the table looked when found with nothing pending
    std::optional<std::chrono::steady_clock::time_point> lastFullScan_;
    std::optional<std::chrono::steady_clock::time_point> wakeAt_;
    std::optional<store::TableLook> beforeScan_;  // taken before the scan in progress
    std::chrono::system_clock::time_point beforeScanAt_;
};

}  // namespace app
