#include "day_counts.h"

#include "delivery_status.h"

namespace app {

DayCounts countsOf(const std::vector<DeliveryRow>& rows, const std::string& day) {
    DayCounts counts{day};
    const auto on = [&](const std::string& time) { return time.compare(0, 10, day) == 0; };
    for (const DeliveryRow& row : rows) {
        if (on(row.handledAt)) (row.refused() ? counts.refused : counts.sent) += 1;
        if (on(row.deliveredAt)) counts.delivered += 1;
        if (on(row.readAt)) counts.read += 1;
        if (row.words == kNotDeliveredWords) counts.notDelivered += 1;
    }
    return counts;
}

void countEvent(DayCounts& counts, const std::string& time, const LogEvent& event) {
    const bool ours = event.kind == "row" || event.kind == "receipt" || event.kind == "undelivered";
    if (!ours) return;
    const std::string day = time.substr(0, 10);
    if (day != counts.day) counts = DayCounts{day};
    if (event.kind == "row") {
        (event.value("id") ? counts.sent : counts.refused) += 1;
        return;
    }
    if (event.kind == "undelivered") {
        counts.notDelivered += 1;
        return;
    }
    const std::string from = event.value("from").value_or("");
    const std::string to = event.value("status").value_or("");
    if (delivered(to) && !delivered(from)) {
        counts.delivered += 1;
        // A late message that arrives after all is no longer "não entregue".
        if (event.value("late") == "yes" && counts.notDelivered > 0) counts.notDelivered -= 1;
    }
    const StatusWord* s = statusWord(to);
    const StatusWord* was = statusWord(from);
    if (s && s->lastStep && !(was && was->lastStep)) counts.read += 1;
}

}  // namespace app
