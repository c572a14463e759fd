// Today's handled rows as the tray counts them, from the log's events as they are written:
// sent, delivered, read, refused and not delivered. A new day starts the counts afresh.
#pragma once

#include <string>
#include <vector>

#include "app/log/log_line.h"
#include "delivery_row.h"

namespace app {

struct DayCounts {
    std::string day;  // "2027-01-02", the day of the last event counted
    int sent = 0;
    int delivered = 0;
    int read = 0;
    int refused = 0;
    int notDelivered = 0;  // messages said "não entregue" and not delivered since

    bool any() const { return sent + delivered + read + refused + notDelivered > 0; }
};

// The day's counts from the record itself, the same after a restart: rows handled on `day`
// (sent or refused), delivered and read on `day` (ENTREGUE, LIDA), and the messages that
// are "não entregue" now, whatever day they were sent.
DayCounts countsOf(const std::vector<DeliveryRow>& rows, const std::string& day);

// `time` as the log writes it (local ISO 8601, its first ten characters the day).
void countEvent(DayCounts& counts, const std::string& time, const LogEvent& event);

}  // namespace app
